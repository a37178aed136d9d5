#pragma once

#include <string>
#include <string_view>

namespace morva {

// Text helpers of the integration; UTF-8 in and out, characters counted as UTF-16 code units
// as the service's peers count them.
class TFMXUtils {
 public:
  // Each code unit in upper-case hex, at least two digits: "é" -> "E9", "€" -> "20AC".
  static std::string StringToHex(std::string_view text);
  // Two hex digits at a time to the character of that code, then drops the first character
  // and keeps at most 100. Raises MorvaError on a pair that is not hex.
  static std::string HexToString(std::string_view hex);
  // Every "\uXXXX" back to its character through HexToString (codes up to 255 exactly).
  static std::string ReplaceHexToString(std::string_view text);
  // Removes every double quote.
  static std::string ReplaceCommaText(std::string_view aLista);
  // To US-ASCII and back: accents dropped, other characters "?".
  static std::string RemoveAcento(std::string_view aInputString);
};

}  // namespace morva
