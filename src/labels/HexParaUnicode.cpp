/*
 * Decodes hex text in two passes, digits to bytes and then byte pairs to UTF-16 units, before
 * converting the units to UTF-8.
 */
#include "labels/HexParaUnicode.h"

#include <vector>

#include "platform/core/Hex.h"
#include "platform/core/Utf8.h"

namespace morva::labels {
std::string HexParaUnicode(const std::string& hex) {
  try {
    std::vector<unsigned char> bytes;
    const size_t pairs = hex.size() / 2;
    for (size_t i = 0; i < pairs; ++i) {
      const int hi = ValorHex(static_cast<unsigned char>(hex[2 * i]));
      const int lo = ValorHex(static_cast<unsigned char>(hex[2 * i + 1]));
      if (hi < 0 || lo < 0) break;
      bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    std::u16string units;
    // The low byte comes first: 0x41, 0x00 gives 0x41 | (0x00 << 8) = 0x0041, the letter A.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return utf8::FromUtf16(units);
  } catch (...) {
    return {};
  }
}

}  // namespace morva::labels
