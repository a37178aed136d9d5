#include "platform/core/TextoExibido.h"

#include <cstdio>

#include "platform/core/Utf8.h"

namespace morva {
namespace {

bool Reorders(char32_t c) {
  return (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string TextoExibido(std::string_view text, size_t maxChars) {
  const std::u32string chars = utf8::Decode(text);
  std::string out;
  const size_t shown = chars.size() < maxChars ? chars.size() : maxChars;
  for (size_t i = 0; i < shown; ++i) {
    const char32_t c = chars[i];
    char escape[12] = "";
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7F)
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
    else if ((c >= 0x80 && c <= 0x9F) || Reorders(c))
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
    else
      out += utf8::Encode(c);
    out += escape;
  }
  const size_t left = chars.size() - shown;
  if (left) out += "… (mais " + std::to_string(left) + (left == 1 ? " caractere)" : " caracteres)");
  return out;
}

std::string TextoGuardavel(std::string_view text) {
  std::string out = utf8::IsValid(text) ? std::string(text) : utf8::Encode(utf8::Decode(text));
  for (size_t at = out.find('\0'); at != std::string::npos; at = out.find('\0', at + 6))
    out.replace(at, 1, "\\u0000");
  return out;
}

}  // namespace morva
