#pragma once

#include <cmath>

namespace morva::qt {

// A length of the designed layout at the window's scale.
inline int Scaled(int v, double scale) { return static_cast<int>(std::lround(v * scale)); }

}  // namespace morva::qt
