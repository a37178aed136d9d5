/*
 * Flips its mark on a click or a space, with the new state in place before OnChange and then
 * OnClick run.
 */
#pragma once

#include "platform/forms/TControl.h"

namespace morva::forms {

class TCheckBox : public TControl {
 public:
  TCheckBox(TControl* parent, std::string name) : TControl(Kind::CheckBox, parent, std::move(name)) {
    tabStop = true;
  }
  std::string caption;
  bool checked = false;

  // A click toggles the mark, then runs OnClick.
  void Click() override {
    if (!Showing()) return;
    checked = !checked;
    if (OnChange) OnChange(*this);
    // Checks Showing() again, so an OnChange that disables the box suppresses OnClick.
    TControl::Click();
  }
  void DefaultKeyPress(char32_t& key) override {
    if (key == U' ') Click();
  }
};

}  // namespace morva::forms
