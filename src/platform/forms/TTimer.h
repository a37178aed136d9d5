#pragma once

#include <functional>

#include "platform/forms/TControl.h"

namespace morva::forms {

// Ticks every `interval` ms while enabled; the renderer (or a test) delivers the ticks.
class TTimer : public TControl {
 public:
  TTimer(TControl* parent, std::string name) : TControl(Kind::Timer, parent, std::move(name)) {
    visible = false;
  }
  int interval = 1000;
  std::function<void(TTimer&)> OnTimer;
};

}  // namespace morva::forms
