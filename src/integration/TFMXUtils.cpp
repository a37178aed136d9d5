/*
 * Converts text to and from hexadecimal digits and strips quotes and accents. The hex work is done
 * on UTF-16 code units, and both decoding functions go through HexToUnits.
 */
#include "integration/TFMXUtils.h"

#include "platform/core/Hex.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"

namespace morva {
namespace {

// An odd last digit forms a pair of its own, so "004" gives the units 00 and 04.
std::u16string HexToUnits(std::u16string_view hex) {
  std::u16string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const std::u16string_view pair = hex.substr(i, 2);
    int value = 0;
    for (char16_t c : pair) {
      const int d = ValorHex(c);
      if (d < 0) throw MorvaError("'$" + utf8::FromUtf16(pair) + "' is not a valid integer value");
      value = value * 16 + d;
    }
    out.push_back(static_cast<char16_t>(value));
  }
  // On an empty string substr(1) would throw. Dropping the first unit is what makes "00E9" come
  // out as "é": the pairs give 00 and E9, and 00 goes.
  if (out.empty()) return out;
  return out.substr(1, 100);
}

}  // namespace

std::string TFMXUtils::StringToHex(std::string_view text) {
  std::string out;
  for (char16_t u : utf8::ToUtf16(text)) {
    std::string digits;
    // Unit 0 skips this loop and gets both its digits from the padding below.
    for (unsigned v = u; v != 0; v >>= 4) digits.insert(digits.begin(), DigitoHex(v));
    while (digits.size() < 2) digits.insert(digits.begin(), '0');
    out += digits;
  }
  return out;
}

std::string TFMXUtils::HexToString(std::string_view hex) {
  return utf8::FromUtf16(HexToUnits(utf8::ToUtf16(hex)));
}

std::string TFMXUtils::ReplaceHexToString(std::string_view text) {
  std::u16string s = utf8::ToUtf16(text);
  // Each round replaces at least one six-unit escape by at most one unit, so it ends.
  for (size_t at = s.find(u"\\u"); at != std::u16string::npos; at = s.find(u"\\u")) {
    const std::u16string escape = s.substr(at, 6);
    const std::u16string by = HexToUnits(std::u16string_view(escape).substr(2));
    s = SubstituiTodos(s, s, escape, by);
  }
  return utf8::FromUtf16(s);
}

std::string TFMXUtils::ReplaceCommaText(std::string_view aLista) {
  std::string out;
  for (char c : aLista)
    if (c != '"') out.push_back(c);
  return out;
}

std::string TFMXUtils::RemoveAcento(std::string_view aInputString) {
  return FoldToAscii(aInputString);
}

}  // namespace morva
