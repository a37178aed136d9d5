#pragma once

#include <functional>

#include "platform/forms/TEdit.h"

namespace morva::ui {

// An edit for numbers: typing rules for digits, sign and the decimal separator, a range check
// when the focus leaves, and thousands separators while it is not focused.
class TNumEdit : public forms::TEdit {
 public:
  TNumEdit(forms::TControl* parent, std::string name);

  // The number the text holds: its digits and first decimal separator, negative when it
  // begins with "-"; anything else is ignored, an empty text is 0.
  double Value() const;
  // Rewrites the text in fixed notation with Decimals places, no separators.
  void SetValue(double value);
  int Decimals() const { return decimals_; }
  void SetDecimals(int decimals);
  bool showSeparator = true;
  double minValue = 0, maxValue = 0;  // no check while both are 0
  std::function<void(forms::TControl&)> OnOutOfRange;

  // The text shown: with the focus the editable text, without it the formatted value.
  std::string DisplayText() override;
  void DefaultKeyPress(char32_t& key) override;
  void DoEnter() override;
  // A value outside the range keeps the focus here (OnOutOfRange or a beep, all selected).
  void DoExit() override;

  // Fixed notation with `decimals` places and the workstation's separators.
  static std::string Format(double value, int decimals, bool thousands);

 private:
  char32_t DecimalSeparator() const;
  int decimals_ = 2;
};

}  // namespace morva::ui
