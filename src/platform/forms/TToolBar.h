#pragma once

#include "platform/forms/TControl.h"

namespace morva::forms {

// A strip of buttons and separators, laid out by their left position.
class TToolBar : public TControl {
 public:
  TToolBar(TControl* parent, std::string name) : TControl(Kind::ToolBar, parent, std::move(name)) {
    color = colors::White;
  }
  bool flat = true;
};

}  // namespace morva::forms
