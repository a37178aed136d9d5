#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morva::db {

enum class TokenKind {
  Space,       // blanks and line breaks
  Comment,     // -- ... and /* ... */
  String,      // '...'
  Quoted,      // "..." identifier
  Number,
  Identifier,  // unquoted name or keyword
  Param,       // :name or :1
  Symbol       // operators and punctuation
};

struct SqlToken {
  TokenKind kind;
  std::string text;  // exactly as written
  // Name without quotes for Quoted, without the colon for Param; the text otherwise.
  std::string Name() const;
  bool Is(std::string_view word) const;  // identifier or symbol equal without regard to case
  // Neither space nor comment: what the statement says.
  bool Significant() const { return kind != TokenKind::Space && kind != TokenKind::Comment; }
};

// Splits Oracle SQL into tokens; joining the texts gives back the input. An unterminated
// literal, quoted name or comment runs to the end of the text.
std::vector<SqlToken> Tokenize(std::string_view sql);

}  // namespace morva::db
