#pragma once

#include "platform/forms/TControl.h"

namespace morva::forms {

// The connection lamp of a reader: lit while the port is open.
class TLamp : public TControl {
 public:
  TLamp(TControl* parent, std::string name) : TControl(Kind::Lamp, parent, std::move(name)) {
    width = height = 16;
  }
  bool lit = false;
  Color onColor = colors::Lime, offColor = colors::Gray;
};

}  // namespace morva::forms
