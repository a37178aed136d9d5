#pragma once

#include <string>
#include <vector>

namespace morva::zplpreview {

// A barcode the preview drew: its kind ("Code 128", "EAN-13", "Code 39", "QR") and data.
struct CodigoDesenhado {
  std::string tipo;
  std::string dados;
};

// Where a field was drawn, in dots of the picture: its kind ('T' text, 'B' barcode with its
// interpretation line, 'G' graphic box) and the box it takes (a text block: the whole block).
struct CampoDesenhado {
  char tipo = 'T';
  double x = 0, y = 0, largura = 0, altura = 0;
};

// The picture of one label program as the printer would print it, at its resolution.
struct PreviaEtiqueta {
  int dpi = 203;
  int largura = 0, altura = 0;  // dots
  std::string png;              // the picture, a PNG file's bytes
  // Commands outside the drawn subset, each once, in the order first met ("^GF", "~DG"):
  // they are not drawn, and a preview that shows them says so.
  std::vector<std::string> naoDesenhados;
  std::vector<CodigoDesenhado> codigos;
  std::vector<CampoDesenhado> campos;  // in the order drawn
};

// A label stock's size, in millimetres (0: not known).
struct TamanhoEtiqueta {
  double larguraMm = 0, alturaMm = 0;
};

// The station's label stock, from MORVA_ETIQUETA_MM ("100x50": width x height in millimetres);
// nothing when unset. Raises MorvaError for any other text or a side outside 1..1000 mm.
TamanhoEtiqueta TamanhoEtiquetaEstacao();

// Draws a ZPL program (the subset the layouts use: ^XA/^XZ, ^FO/^FT, ^A with any font as a
// scaled sans, ^FD/^FS, ^FB, ^FR, ^GB, ^BC, ^BE, ^B3, ^BQ, ^BY, ^LH, ^PW/^LL, ^CI28) at 203,
// 300 or 600 dpi. The picture is the label stock: ^PW by ^LL dots, the station's `estoque` for
// a side the program does not give, or as large as what is drawn where neither does; several
// formats (^XA...^XZ) stand one below the other. A barcode whose data cannot be encoded is
// drawn as a crossed box and listed. Raises MorvaError for another resolution.
PreviaEtiqueta DesenhaZpl(const std::string& programa, int dpi, const TamanhoEtiqueta& estoque = {});

}  // namespace morva::zplpreview
