#pragma once

#include <string>
#include <string_view>

namespace morva {

// "Trimmed": blanks and control characters (every byte up to 0x20) removed at both ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Letters a-z only; every other byte unchanged.
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

// Upper/lower case with the workstation's rules on UTF-8 text: Latin letters with accents
// (ç, á, í, õ ...) included. Invalid bytes become U+FFFD.
std::string UpperLocale(std::string_view text);
std::string LowerLocale(std::string_view text);

// Equal without regard to ASCII letter case (names of fields, members, parameters).
bool SameText(std::string_view a, std::string_view b);

// True when the text holds a character other than "0".."9"; false for the empty text.
bool ContemNaoNumerico(std::string_view text);

// Every occurrence of `what` in `busca` replaced, at the same places, in `texto` by `por`.
// `busca` is the text itself, or a copy of it of the same length such as its upper-case form
// (then the search ignores letter case).
template <class S>
S SubstituiTodos(const S& texto, const S& busca, const S& what, const S& por) {
  if (what.empty()) return texto;
  S out;
  size_t from = 0;
  for (size_t hit = busca.find(what); hit != S::npos; hit = busca.find(what, from)) {
    out.append(texto, from, hit - from);
    out += por;
    from = hit + what.size();
  }
  out.append(texto, from, S::npos);
  return out;
}

// Accented Latin letters to their base letter, other characters above 127 to "?"
// (the host's US-ASCII round trip).
std::string FoldToAscii(std::string_view text);

}  // namespace morva
