#pragma once

#include <string>

namespace morva::barcodesheet {

// An HTML text in the subset Qt's rich text reads (headings, paragraphs, tables, <b>) as an
// A4 PDF (the file's bytes): 15 mm margins, the text in DejaVu Sans, as many pages as it
// needs, each with "`rodape` - Página N de M" at its foot. Raises MorvaError when the PDF
// cannot be composed.
std::string DocumentoPdf(const std::string& html, const std::string& titulo, const std::string& rodape);

}  // namespace morva::barcodesheet
