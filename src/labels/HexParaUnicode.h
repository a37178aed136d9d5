#pragma once

#include <string>

namespace morva::labels {

// Hex digit pairs read as bytes, the bytes as UTF-16 little-endian code units: "41004200"
// gives "AB". A non-hex character stops the decoding; an odd last byte is ignored. Never
// raises.
std::string HexParaUnicode(const std::string& hex);

}  // namespace morva::labels
