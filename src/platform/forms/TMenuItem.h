#pragma once

#include <functional>
#include <string>

#include "platform/forms/Keys.h"

namespace morva::forms {

// An entry of a screen's context menu, with an optional shortcut (key 0: none).
struct TMenuItem {
  std::string name;
  std::string caption;
  int shortcutKey = 0;
  Shift shortcutShift;
  std::function<void()> OnClick;
};

}  // namespace morva::forms
