#pragma once

#include "platform/forms/TControl.h"

namespace morva::forms {

// A bar showing how far a long step has come: position between min and max.
class TProgressBar : public TControl {
 public:
  TProgressBar(TControl* parent, std::string name) : TControl(Kind::ProgressBar, parent, std::move(name)) {}
  int min = 0, max = 100, position = 0;
};

}  // namespace morva::forms
