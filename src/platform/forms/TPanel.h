#pragma once

#include "platform/forms/TControl.h"

namespace morva::forms {

// A rectangle that holds controls; it may show a caption.
class TPanel : public TControl {
 public:
  TPanel(TControl* parent, std::string name) : TControl(Kind::Panel, parent, std::move(name)) {}
  std::string caption;
  Align alignment = Align::Center;
  bool border = false;
};

}  // namespace morva::forms
