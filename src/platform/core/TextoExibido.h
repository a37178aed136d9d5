#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morva {

// Outside text (a server's answer, a database's message) made safe to print on a terminal or
// a log line: control characters, and those that reorder text, written as escapes (\n, \x1B,
// \u202E), invalid UTF-8 as U+FFFD, and at most `maxChars` characters followed by a note of
// how many were left out (a cut ends at a word's end where one is within 40 characters).
std::string TextoExibido(std::string_view text, size_t maxChars = 300);

// Outside text made fit for the host's text columns, whole otherwise: invalid UTF-8 as U+FFFD
// and each NUL, which no column takes, written as the escape \u0000 (seen, never stored raw).
std::string TextoGuardavel(std::string_view text);

// The same for a message printed whole on a terminal (a database's error with its detail and
// hint lines): its line breaks stay line breaks (CR LF as LF), everything else as above.
std::string TextoExibidoEmLinhas(std::string_view text, size_t maxChars = 2000);

}  // namespace morva
