#pragma once

#include <string>

#include "platform/forms/TControl.h"

namespace morva::forms {

// A single-line edit: text with a caret and a selection, counted in characters.
class TEdit : public TControl {
 public:
  TEdit(TControl* parent, std::string name);

  size_t maxLength = 0;  // 0: no limit
  bool upperCase = false;
  bool readOnly = false;
  bool border = true;
  Align alignment = Align::Left;
  bool autoSelect = true;  // receiving the focus selects all

  std::string Text() const;
  // Replaces the text (upper-cased when upperCase); the caret goes to the start. Fires
  // OnChange when the text differs.
  void SetText(const std::string& text);
  size_t Length() const { return text_.size(); }
  size_t SelStart() const { return selStart_; }
  size_t SelLength() const { return selLength_; }
  // Clamped to the text.
  void SetSelection(size_t start, size_t length);
  void SelectAll() { SetSelection(0, text_.size()); }
  std::string SelectedText() const;
  // What the control shows: the text; a numeric edit formats it while not focused.
  virtual std::string DisplayText();

  void DefaultKeyDown(int& key, Shift shift) override;
  void DefaultKeyPress(char32_t& key) override;
  void DoEnter() override;

 protected:
  // Inserts at the caret, replacing the selection; false when maxLength forbids it.
  bool InsertText(const std::u32string& s);
  void DeleteSelection();
  void ReplaceText(std::u32string text, size_t caret);
  const std::u32string& Text32() const { return text_; }

 private:
  std::u32string text_;
  size_t selStart_ = 0, selLength_ = 0;
};

}  // namespace morva::forms
