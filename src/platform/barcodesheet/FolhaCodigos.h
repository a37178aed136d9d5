#pragma once

#include <string>
#include <vector>

namespace morva::barcodesheet {

// One barcode of the sheet: the text it encodes and the caption a person reads beside it.
struct CodigoFolha {
  std::string codigo;
  std::string legenda;
};

// A titled group of barcodes.
struct SecaoFolha {
  std::string titulo;
  std::vector<CodigoFolha> codigos;
};

// The sheet: a title and a subtitle at the top of every page, then the sections.
struct FolhaCodigos {
  std::string titulo, subtitulo;
  std::vector<SecaoFolha> secoes;
};

// The sheet as an A4 PDF (the file's bytes): each code as a Code 128 symbol (0.33 mm a module
// where the column allows, 10 mm high, with quiet zones) with its caption (whole: smaller, or
// on more lines, when long) and its text, in three columns (two when a code needs the width),
// sections one after the other, a section's title repeated on each page it goes on to, on
// as many numbered pages as needed. Raises MorvaError when a code cannot be encoded or is too
// long for a column.
std::string FolhaPdf(const FolhaCodigos& folha);

}  // namespace morva::barcodesheet
