#pragma once

#include <cstdint>
#include <string>

namespace morva::forms {

// A colour as 0xRRGGBB.
struct Color {
  uint32_t rgb = 0;
  bool operator==(const Color&) const = default;
};

namespace colors {
constexpr Color Black{0x000000}, White{0xFFFFFF}, Red{0xFF0000}, Blue{0x0000FF}, Navy{0x000080},
    Silver{0xC0C0C0}, Gray{0x808080}, Green{0x008000}, Lime{0x00FF00}, Yellow{0xFFFF00},
    Maroon{0x800000}, DarkRed{0xBF0000},
    BtnFace{0xF0F0F0},    // the system's button face
    Window{0xFFFFFF},     // the system's window background
    Highlight{0xF7EAA4};  // the control point's light yellow of the active step (the host's 10808055)
}  // namespace colors

struct Font {
  std::string name = "MS Sans Serif";
  int size = 8;  // points, or pixels when `pixels` is set
  bool pixels = false;
  Color color = colors::Black;
  bool bold = false;
  bool operator==(const Font&) const = default;
};

enum class Align { Left, Right, Center };

}  // namespace morva::forms
