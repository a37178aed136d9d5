/*
 * Hides the values of secret names in JSON and query strings by copying the raw text and replacing
 * only those values, so spacing, order and malformed parts stay as received. MaskJsonSecrets moves
 * an index along the text, with StringEnd and ValueEnd finding where a literal or a whole value
 * stops. Names are first decoded, by LiteralText or PercentDecoded, so that an escaped spelling is
 * still recognised by IsSecretName.
 */
#include "tools/morva-ecotrace-sim/Masking.h"

#include <cctype>
#include <cstdlib>

namespace morva::sim {
namespace {

// Keep these in lower case: IsSecretName lowers only the name it is given.
constexpr std::string_view kSecretNames[] = {"password", "senha", "authorization", "x-access-token"};
// Longer names cannot be secret ones: they are not decoded at all.
constexpr size_t kLongestName = 64;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t SkipSpace(std::string_view t, size_t i) {
  while (i < t.size() && IsSpace(t[i])) ++i;
  return i;
}

// Index just after the string literal that opens at `i` (the end of the text when it is cut).
size_t StringEnd(std::string_view t, size_t i) {
  for (++i; i < t.size(); ++i) {
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    if (t[i] == '\\')
      ++i;
    else if (t[i] == '"')
      return i + 1;
  }
  return t.size();
}

// Index just after the JSON value that starts at `i`.
size_t ValueEnd(std::string_view t, size_t i) {
  if (t[i] == '"') return StringEnd(t, i);
  if (t[i] == '{' || t[i] == '[') {
    // Strings are skipped whole, so a bracket inside one does not change the depth. Both kinds of
    // bracket share one counter, and a text cut short ends the value at its end.
    size_t depth = 0;
    while (i < t.size()) {
      const char c = t[i];
      if (c == '"') {
        i = StringEnd(t, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return i + 1;
      ++i;
    }
    return i;
  }
  while (i < t.size() && !IsSpace(t[i]) && t[i] != ',' && t[i] != '}' && t[i] != ']') ++i;
  return i;
}

// The text of a short string literal (quotes included) with its escapes resolved; ASCII
// \u escapes only, which is all a secret name can hold.
std::string LiteralText(std::string_view literal) {
  std::string out;
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    if (literal[i] != '\\' || i + 2 >= literal.size()) {
      out.push_back(literal[i]);
      continue;
    }
    const char e = literal[++i];
    if (e == 'u' && i + 4 < literal.size()) {
      const std::string hex(literal.substr(i + 1, 4));
      out.push_back(static_cast<char>(std::strtol(hex.c_str(), nullptr, 16) & 0x7F));
      i += 4;
    } else {
      out.push_back(e);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%73enha" becomes "senha" (7 * 16 + 3 = 115, the letter s). A percent sign without two hex
// digits after it is kept as it is.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

bool IsSecretName(std::string_view name) {
  if (name.size() > kLongestName) return false;
  for (std::string_view secret : kSecretNames) {
    if (secret.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < name.size(); ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == secret[i];
    if (same) return true;
  }
  return false;
}

std::string MaskJsonSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out.push_back(text[i++]);
      continue;
    }
    const size_t end = StringEnd(text, i);
    const std::string_view literal = text.substr(i, end - i);
    out.append(literal);
    i = end;
    // A string followed by a colon is a member name.
    const size_t colon = SkipSpace(text, i);
    // The 2 allows for the quotes, which are part of the literal but not of the name.
    if (colon >= text.size() || text[colon] != ':' || literal.size() > kLongestName + 2 ||
        !IsSecretName(LiteralText(literal)))
      continue;
    const size_t value = SkipSpace(text, colon + 1);
    if (value >= text.size()) continue;
    // Copies the colon and the spaces around it unchanged: {"senha" : 12} becomes {"senha" :
    // "***"}.
    out.append(text.substr(i, value - i));
    out += "\"***\"";
    // Jumps over the whole value, so nothing inside a secret object or array is copied out.
    i = ValueEnd(text, value);
  }
  return out;
}

std::string MaskQuerySecrets(std::string_view query) {
  std::string out;
  out.reserve(query.size());
  size_t from = 0;
  // The equality lets an empty part after a last "&" go through the loop, so "a=1&" comes back as
  // "a=1&".
  while (from <= query.size()) {
    size_t amp = query.find('&', from);
    if (amp == std::string_view::npos) amp = query.size();
    const std::string_view part = query.substr(from, amp - from);
    const size_t eq = part.find('=');
    if (eq != std::string_view::npos && IsSecretName(PercentDecoded(part.substr(0, eq)))) {
      // The name is written as it was received, escapes included; only the comparison uses the
      // decoded form.
      out.append(part.substr(0, eq + 1));
      out += "***";
    } else {
      out.append(part);
    }
    if (amp == query.size()) break;
    out.push_back('&');
    from = amp + 1;
  }
  return out;
}

}  // namespace morva::sim
