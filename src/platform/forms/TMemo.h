/*
 * Holds text as separate lines, read-only by default, and adds no key handling of its own.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/forms/TControl.h"

namespace morva::forms {

class TMemo : public TControl {
 public:
  TMemo(TControl* parent, std::string name) : TControl(Kind::Memo, parent, std::move(name)) {
    color = colors::Window;
  }
  std::vector<std::string> lines;
  bool readOnly = true;
};

}  // namespace morva::forms
