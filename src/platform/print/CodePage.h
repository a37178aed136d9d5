#pragma once

#include <string>

namespace morva::print {

// The workstation's 8-bit code page for printers: $MORVA_PRINTER_CODEPAGE, else WINDOWS-1252.
std::string PrinterCodePage();

// UTF-8 text in that code page (iconv); characters it lacks become "?". Raises MorvaError for
// a code page iconv does not know.
std::string ToCodePage(const std::string& utf8, const std::string& codePage);

}  // namespace morva::print
