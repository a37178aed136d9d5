/*
 * Cuts SQL text into tokens in one left-to-right pass. Tokenize looks at the current character and
 * the next, picks a kind, finds the token's end and moves there, so tokens abut and nothing is
 * dropped. The order of the tests matters: comments and literals are taken whole before
 * parameters, numbers and names are looked for, which keeps a :name inside them from becoming a
 * parameter.
 */
#include "platform/db/SqlTokenizer.h"

#include "platform/core/Texto.h"

namespace morva::db {
namespace {

bool IdentStart(unsigned char c) {
  // Bytes from 0x80 up count as letters, so a UTF-8 name with accents stays one token.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool IdentPart(unsigned char c) {
  return IdentStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}
bool Digit(char c) { return c >= '0' && c <= '9'; }

// End of a literal opened by `quote` at i, doubled quotes standing for one.
size_t QuotedEnd(std::string_view s, size_t i, char quote) {
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] == quote) {
      if (j + 1 < s.size() && s[j + 1] == quote) {
        ++j;
        continue;
      }
      return j + 1;
    }
  }
  return s.size();
}

// One past the closing "$" of a dollar-quote tag opened at i ("$$", "$corpo$"), or npos.
size_t DollarTagEnd(std::string_view s, size_t i) {
  // Letters and underscores only, so $1 is not taken for a tag.
  size_t j = i + 1;
  while (j < s.size() && ((s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= 'a' && s[j] <= 'z') || s[j] == '_')) ++j;
  return j < s.size() && s[j] == '$' ? j + 1 : std::string_view::npos;
}

}  // namespace

std::string SqlToken::Name() const {
  if (kind == TokenKind::Quoted) {
    std::string inner = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
      out.push_back(inner[i]);
      // The second of a doubled quote is skipped: "a""b" gives a"b.
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return out;
  }
  if (kind == TokenKind::Param) return text.substr(1);
  return text;
}

bool SqlToken::Is(std::string_view word) const {
  // A quoted name never matches: "SELECT" in quotes is a name, not the keyword.
  return (kind == TokenKind::Identifier || kind == TokenKind::Symbol) && SameText(text, word);
}

std::vector<SqlToken> Tokenize(std::string_view s) {
  std::vector<SqlToken> out;
  size_t i = 0;
  auto push = [&](TokenKind k, size_t end) {
    out.push_back({k, std::string(s.substr(i, end - i))});
    i = end;
  };
  while (i < s.size()) {
    const char c = s[i];
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      size_t j = i;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n' ||
                              s[j] == '\f' || s[j] == '\v'))
        ++j;
      push(TokenKind::Space, j);
    } else if (c == '-' && next == '-') {
      const size_t nl = s.find('\n', i);
      // The line break stays out of the comment and starts the next Space token.
      push(TokenKind::Comment, nl == std::string_view::npos ? s.size() : nl);
    } else if (c == '/' && next == '*') {
      const size_t end = s.find("*/", i + 2);
      push(TokenKind::Comment, end == std::string_view::npos ? s.size() : end + 2);
    } else if (c == '\'') {
      push(TokenKind::String, QuotedEnd(s, i, '\''));
    } else if (c == '$' && DollarTagEnd(s, i) != std::string_view::npos) {
      // A dollar-quoted body ($$ ... $$, $tag$ ... $tag$), one string as PostgreSQL reads it.
      const size_t tagEnd = DollarTagEnd(s, i);
      const std::string_view tag = s.substr(i, tagEnd - i);
      // Searching from tagEnd keeps the opening tag from closing itself; a different tag inside
      // the body, such as $$ within $x$, is plain text.
      const size_t close = s.find(tag, tagEnd);
      push(TokenKind::String, close == std::string_view::npos ? s.size() : close + tag.size());
    } else if (c == '"') {
      push(TokenKind::Quoted, QuotedEnd(s, i, '"'));
    } else if (c == ':' && (IdentStart(static_cast<unsigned char>(next)) || Digit(next)) &&
               !(i > 0 && s[i - 1] == ':')) {
      // A cast such as a::text does not come here: its two colons leave together as one Symbol.
      size_t j = i + 1;
      while (j < s.size() && IdentPart(static_cast<unsigned char>(s[j]))) ++j;
      push(TokenKind::Param, j);
    } else if (Digit(c) || (c == '.' && Digit(next))) {
      size_t j = i;
      while (j < s.size() && Digit(s[j])) ++j;
      // In 1..n the number is just 1, and the dots are left as symbols.
      if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && s[j + 1] == '.')) {
        ++j;
        while (j < s.size() && Digit(s[j])) ++j;
      }
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        // An exponent counts when a digit follows: 1e+5 is one number, 1em is 1 and then em.
        if (k < s.size() && Digit(s[k])) {
          j = k;
          while (j < s.size() && Digit(s[j])) ++j;
        }
      }
      push(TokenKind::Number, j);
    } else if (IdentStart(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < s.size() && IdentPart(static_cast<unsigned char>(s[j]))) ++j;
      push(TokenKind::Identifier, j);
    } else {
      static const char* kTwo[] = {"||", "<=", ">=", "<>", "!=", ":=", "=>", "::"};
      // Any other character is a symbol of its own, so the loop always moves on.
      size_t len = 1;
      for (const char* op : kTwo)
        if (c == op[0] && next == op[1]) len = 2;
      push(TokenKind::Symbol, i + len);
    }
  }
  return out;
}

}  // namespace morva::db
