#pragma once

#include <vector>

#include "platform/barcode/SimboloZint.h"

namespace morva::barcode {

// A Code 128 symbol from the symbol values its encoder chose (start code 103, 104 or 105
// first, then values 0..102: characters of the subset in force, subset changes, FNC1...).
// Appends the modulo-103 check value and the stop pattern to `valores` (start code first) and
// returns the symbol's one row of modules, without quiet zones. Raises MorvaError for a list
// that does not open with a start code or holds a value outside 0..102 after it.
SimboloZint SimboloCode128(const std::vector<int>& valores);

}  // namespace morva::barcode
