/*
 * Turns outside text into a form fit for display or storage. Both display functions share one
 * routine that decodes, chooses where to cut, then escapes character by character; the limit
 * counts input characters, so escapes and the closing note can make the result longer. The storage
 * function cuts nothing and changes only invalid UTF-8 and NULs.
 */
#include "platform/core/TextoExibido.h"

#include <cstdio>

#include "platform/core/Utf8.h"

namespace morva {
namespace {

bool Reorders(char32_t c) {
  return (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x2028 || c == 0x2029;
}

std::string Exibe(std::string_view text, size_t maxChars, bool linhas) {
  const std::u32string chars = utf8::Decode(text);
  std::string out;
  size_t shown = chars.size() < maxChars ? chars.size() : maxChars;
  // A cut text ends at a word's end where one is near: never half a word.
  if (shown < chars.size()) {
    // Looks back from the first character left out: with 300 allowed and the nearest space at 290,
    // the text is cut at 290; with no space or line break from 300 down to 260, it is cut at 300.
    size_t fim = shown;
    while (fim > 0 && fim + 40 > shown && chars[fim] != ' ' && chars[fim] != '\n') --fim;
    if (fim > 0 && (chars[fim] == ' ' || chars[fim] == '\n')) shown = fim;
  }
  for (size_t i = 0; i < shown; ++i) {
    const char32_t c = chars[i];
    char escape[12] = "";
    if (c == '\n')
      out += linhas ? "\n" : "\\n";
    else if (c == '\r')
      out += linhas && i + 1 < chars.size() && chars[i + 1] == '\n' ? "" : "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7F)
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
    else if ((c >= 0x80 && c <= 0x9F) || Reorders(c))
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
    else
      out += utf8::Encode(c);
    // Empty unless one of the snprintf branches filled it.
    out += escape;
  }
  const size_t left = chars.size() - shown;
  if (left) out += "… (mais " + std::to_string(left) + (left == 1 ? " caractere)" : " caracteres)");
  return out;
}

}  // namespace

std::string TextoExibido(std::string_view text, size_t maxChars) { return Exibe(text, maxChars, false); }

std::string TextoExibidoEmLinhas(std::string_view text, size_t maxChars) { return Exibe(text, maxChars, true); }

std::string TextoGuardavel(std::string_view text) {
  std::string out = utf8::IsValid(text) ? std::string(text) : utf8::Encode(utf8::Decode(text));
  // The search resumes past the six characters just written.
  for (size_t at = out.find('\0'); at != std::string::npos; at = out.find('\0', at + 6))
    out.replace(at, 1, "\\u0000");
  return out;
}

}  // namespace morva
