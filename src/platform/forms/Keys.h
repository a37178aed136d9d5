#pragma once

namespace morva::forms {

// Virtual-key codes as the screens' rules name them (F1 = 112 ... F12 = 123).
namespace vk {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27,
              Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38,
              Right = 39, Down = 40, Insert = 45, Delete = 46, F1 = 112, F12 = 123;
constexpr int Letter(char upper) { return upper; }  // 'A'..'Z' are their ASCII codes
}  // namespace vk

struct Shift {
  bool shift = false, ctrl = false, alt = false;
  bool operator==(const Shift&) const = default;
};

// Modal results.
namespace mr {
constexpr int None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7;
}

}  // namespace morva::forms
