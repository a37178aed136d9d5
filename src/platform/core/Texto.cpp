/*
 * Trims, changes case, compares and folds text. The ASCII functions work byte by byte and leave
 * bytes from 0x80 up alone, so UTF-8 passes through them intact. The locale and folding functions
 * decode to code points first, so invalid bytes turn into replacement characters on the way. They
 * map letters up to U+017F, by arithmetic for case and by two tables for base letters.
 */
#include "platform/core/Texto.h"

#include "platform/core/Utf8.h"

namespace morva {
namespace {

// Without the cast, UTF-8 bytes would be negative where char is signed, and accented letters would
// be trimmed as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

char32_t UpperChar(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c == 0xB5) return 0x39C;
  // Leaves out 0xF7, the division sign, which would otherwise turn into 0xD7, the multiplication
  // sign.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return U'I';
    if (c == 0x17F) return U'S';
    // Here the capital is the odd code: 0x17E gives 0x17D. In the pairs handled below it is the
    // even one: 0x101 gives 0x100.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x138 || c == 0x149 || c == 0x178) return c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  return c;
}

char32_t LowerChar(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return U'i';
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    // 0x138 has no partner; the even rule below would turn it into 0x139, another letter.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  return c;
}

template <typename F>
std::string MapChars(std::string_view text, F f) {
  std::u32string cps = utf8::Decode(text);
  for (char32_t& c : cps) c = f(c);
  return utf8::Encode(cps);
}

// Base letters of U+00C0..U+00FF and U+0100..U+017F; "?" where there is none.
constexpr std::string_view kLatin1Base =
    "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y";
constexpr std::string_view kLatinExtABase =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLlLlLlNnNnNn???OoOoOo??RrRrRrSsSsS"
    "sSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz?";
// The ranges span 64 and 128 codes; these sizes keep the indexes in FoldToAscii within bounds.
static_assert(kLatin1Base.size() == 64);
static_assert(kLatinExtABase.size() == 128);

}  // namespace

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string TrimLeft(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && IsBlank(text[b])) ++b;
  return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
  size_t e = text.size();
  while (e > 0 && IsBlank(text[e - 1])) --e;
  return std::string(text.substr(0, e));
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string UpperLocale(std::string_view text) { return MapChars(text, UpperChar); }
std::string LowerLocale(std::string_view text) { return MapChars(text, LowerChar); }

bool SameText(std::string_view a, std::string_view b) {
  // ASCII letter case does not change the byte count, so unequal sizes settle it.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool ContemNaoNumerico(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return true;
  return false;
}

// One byte comes out per code point: "ação" gives "acao", and "ß" gives "?".
std::string FoldToAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : utf8::Decode(text)) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else if (c == 0xA0)
      out.push_back(' ');
    else if (c >= 0xC0 && c <= 0xFF)
      out.push_back(kLatin1Base[c - 0xC0]);
    else if (c >= 0x100 && c <= 0x17F)
      out.push_back(kLatinExtABase[c - 0x100]);
    else
      out.push_back('?');
  }
  return out;
}

}  // namespace morva
