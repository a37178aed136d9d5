/*
 * Pins down the numeric edit under Brazilian separators: which keys it accepts and where the caret
 * lands, how text becomes a number, how the number is displayed, and when the focus may leave. The
 * fixture puts the edit and a plain second edit on one form, so that moving the focus between them
 * triggers the formatting and the range check. Beeps are counted through the scripted services.
 */
#include <gtest/gtest.h>

#include "platform/forms/TForm.h"
#include "tests/support/ScriptedServices.h"
#include "ui/TNumEdit.h"
#include "tests/support/FormatoTemporario.h"

namespace morva::ui {
namespace {

using namespace forms;

// A workstation with Brazilian separators: decimal comma, thousands point.
class TNumEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edit_ = std::make_unique<TNumEdit>(&form_, "edtNumero");
    other_ = std::make_unique<TEdit>(&form_, "outro");
  }
  void TearDown() override {
    edit_.reset();
    other_.reset();
  }
  // Declared first, so the separators are in force before the form and edits are built and are
  // released after them.
  test::FormatoTemporario formato_{',', "."};
  test::ScriptedServices services_;
  TForm form_{"F"};
  std::unique_ptr<TNumEdit> edit_;
  std::unique_ptr<TEdit> other_;
};

TEST_F(TNumEditTest, TypingRules) {
  struct Case {
    const char* what;
    const char* text;
    size_t selStart, selLength;
    int decimals;
    char32_t key;
    const char* result;
    size_t caret;
    bool beep;
  };
  // Two cases traced: a comma after the 1 of "1234" would give "1,234", three decimals, so the
  // text is cut to "1,23". A 7 after the comma of "12,50" would give "12,750", so the last
  // character goes and "12,75" remains. With the caret at the end there is nothing behind it to
  // give up, and the key is refused. A minus sign added or removed shifts the caret by one,
  // keeping it beside the same digit.
  const Case cases[] = {
      {"digit at the end", "12", 2, 0, 2, U'3', "123", 3, false},
      {"point stands for the decimal separator", "12", 2, 0, 2, U'.', "12,", 3, false},
      {"no separator without decimals", "12", 2, 0, 0, U',', "12", 2, true},
      {"no point without decimals", "12", 2, 0, 0, U'.', "12", 2, true},
      {"letters are refused", "12", 2, 0, 2, U'a', "12", 2, true},
      {"a second separator moves the caret behind the first", "12,5", 1, 0, 2, U',', "12,5", 3, false},
      {"the separator cuts what would exceed the decimals", "1234", 1, 0, 2, U',', "1,23", 2, false},
      {"the separator replaces a whole selection", "12", 0, 2, 2, U',', ",", 1, false},
      {"full decimals, caret inside: the last character goes", "12,50", 3, 0, 2, U'7', "12,75", 4, false},
      {"full decimals, caret at the end: refused", "12,50", 5, 0, 2, U'3', "12,50", 5, true},
      {"backspace at the end of full decimals", "12,34", 5, 0, 2, U'\b', "12,3", 4, false},
      {"nothing in front of the minus sign", "-12", 0, 0, 2, U'5', "-12", 0, true},
      {"minus makes a positive value negative", "12", 1, 0, 2, U'-', "-12", 2, false},
      {"minus makes a negative value positive", "-12", 2, 0, 2, U'-', "12", 1, false},
      {"minus leaves zero alone", "0", 1, 0, 2, U'-', "0", 1, false},
      {"minus replaces a whole selection", "12", 0, 2, 2, U'-', "-", 1, false},
      {"backspace", "12", 2, 0, 2, U'\b', "1", 1, false},
  };
  form_.FocusControl(other_.get());
  for (const Case& c : cases) {
    edit_->SetDecimals(c.decimals);
    // The text goes in before the selection, whose positions refer to it.
    edit_->SetText(c.text);
    edit_->SetSelection(c.selStart, c.selLength);
    // The counter runs on through all cases, so each one compares the difference.
    const int beeps = services_.beeps;
    char32_t key = c.key;
    edit_->DefaultKeyPress(key);
    EXPECT_EQ(edit_->Text(), c.result) << c.what;
    EXPECT_EQ(edit_->SelStart() + edit_->SelLength(), c.caret) << c.what;
    EXPECT_EQ(services_.beeps - beeps, c.beep ? 1 : 0) << c.what;
  }
}

TEST_F(TNumEditTest, TextToValue) {
  // Letters and thousands points are skipped, and only the first comma counts as the decimal
  // separator: "1,2,3" reads as 1.23. Text without digits gives 0. For "-0" the sign of the zero
  // does not matter, as EXPECT_DOUBLE_EQ takes 0 and -0 as equal.
  const std::pair<const char*, double> cases[] = {{"-0", 0},       {"abc", 0},        {"1a2", 12},
                                                  {"", 0},         {"1.234,56", 1234.56}, {"-1,5", -1.5},
                                                  {"1,2,3", 1.23}, {"-", 0},          {"  7 ", 7}};
  for (const auto& [text, value] : cases) {
    edit_->SetText(text);
    EXPECT_DOUBLE_EQ(edit_->Value(), value) << text;
  }
}

TEST_F(TNumEditTest, DisplayWithAndWithoutTheFocus) {
  edit_->SetDecimals(0);
  edit_->SetValue(12345);
  EXPECT_EQ(edit_->DisplayText(), "12.345");
  form_.FocusControl(edit_.get());
  EXPECT_EQ(edit_->DisplayText(), "12345");
  EXPECT_EQ(edit_->SelLength(), 5u);  // receiving the focus selects all
  edit_->SetDecimals(2);
  edit_->SetValue(-1234567.891);
  // The value is rounded to the two decimals, and the text being edited carries no thousands
  // points; those appear only in the display without the focus.
  EXPECT_EQ(edit_->Text(), "-1234567,89");
  edit_->showSeparator = false;
  form_.FocusControl(other_.get());
  EXPECT_EQ(edit_->DisplayText(), "-1234567,89");
  edit_->showSeparator = true;
  EXPECT_EQ(edit_->DisplayText(), "-1.234.567,89");
}

TEST_F(TNumEditTest, RangeCheckOnLeaving) {
  form_.FocusControl(edit_.get());
  edit_->SetValue(5);
  EXPECT_TRUE(form_.FocusControl(other_.get()));  // no range while both are 0

  form_.FocusControl(edit_.get());
  // One limit other than 0 switches the check on, and no number is both at least 1 and at most 0.
  edit_->minValue = 1;
  edit_->maxValue = 0;  // every value fails
  int outOfRange = 0;
  edit_->OnOutOfRange = [&](TControl&) { ++outOfRange; };
  EXPECT_FALSE(form_.FocusControl(other_.get()));
  EXPECT_EQ(form_.ActiveControl(), edit_.get());
  EXPECT_EQ(outOfRange, 1);
  // After a refusal the whole text is selected, so typing replaces the bad value.
  EXPECT_EQ(edit_->SelLength(), edit_->Length());

  edit_->OnOutOfRange = nullptr;
  edit_->maxValue = 10;
  edit_->SetValue(11);
  // Without a handler the refusal is signalled by a beep. The limit itself is allowed: 11 is held
  // back, 10 may leave.
  const int beeps = services_.beeps;
  EXPECT_FALSE(form_.FocusControl(other_.get()));
  EXPECT_EQ(services_.beeps, beeps + 1);
  edit_->SetValue(10);
  EXPECT_TRUE(form_.FocusControl(other_.get()));
}

}  // namespace
}  // namespace morva::ui
