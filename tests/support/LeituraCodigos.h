#pragma once

#include <string>
#include <vector>

namespace morva::test {

// One barcode found in a picture: its ZXing format name ("Code128", "EAN-13", "QRCode"...) and
// the text it decodes to.
struct CodigoLido {
  std::string formato;
  std::string texto;
  bool operator<(const CodigoLido& o) const { return formato != o.formato ? formato < o.formato : texto < o.texto; }
  bool operator==(const CodigoLido& o) const { return formato == o.formato && texto == o.texto; }
};

// Every barcode ZXing finds in a PNG (its bytes), as a scanner would read the printed label.
// Each patch of ink is read on its own: `bloco` (pixels) must exceed the widest gap inside a
// symbol and stay below the space between two symbols.
std::vector<CodigoLido> LeCodigosPng(const std::string& png, int bloco);

// Every barcode of every page of a PDF file, rasterised by pdftoppm at `dpi`, page by page.
std::vector<CodigoLido> LeCodigosPdf(const std::string& pdf, int dpi = 200);

// The pages of a PDF rasterised by pdftoppm (PNG bytes each).
std::vector<std::string> PaginasPdf(const std::string& pdf, int dpi);

}  // namespace morva::test
