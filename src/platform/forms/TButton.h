#pragma once

#include <string>

#include "platform/forms/TControl.h"

namespace morva::forms {

class TButton : public TControl {
 public:
  TButton(TControl* parent, std::string name) : TControl(Kind::Button, parent, std::move(name)) {}
  std::string caption;  // "&" marks the access key, as on the desktop
  bool flat = false;
  bool showHint = true;
  int modalResult = 0;  // closes a modal form with this result when clicked

  void Click() override;
};

}  // namespace morva::forms
