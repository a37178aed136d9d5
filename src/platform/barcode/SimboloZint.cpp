/*
 * Encodes text as a bar code through libzint and copies the result into a plain SimboloZint. The
 * library's symbol lives only inside CodificaSimbolo, so callers never handle its memory or its
 * bit layout.
 */
#include "platform/barcode/SimboloZint.h"

#include <zint.h>

#include <memory>

#include "platform/core/MorvaError.h"

namespace morva::barcode {
namespace {

// Lets unique_ptr release the symbol with libzint's own function, also when an exception leaves
// CodificaSimbolo.
struct LiberaSimbolo {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

int CodigoZint(Simbologia tipo) {
  switch (tipo) {
    case Simbologia::Code128: return BARCODE_CODE128;
    case Simbologia::Ean13: return BARCODE_EANX;
    case Simbologia::Code39: return BARCODE_CODE39;
    case Simbologia::Qr: return BARCODE_QRCODE;
  }
  return BARCODE_CODE128;
}

// Anything but 'L', 'M' or 'H' gives level 3, which covers 'Q' and also lower-case letters.
int NivelQr(char nivel) {
  switch (nivel) {
    case 'L': return 1;
    case 'M': return 2;
    case 'H': return 4;
    default: return 3;
  }
}

}  // namespace

SimboloZint CodificaSimbolo(Simbologia tipo, const std::string& dados, const OpcoesSimbolo& opcoes) {
  std::unique_ptr<zint_symbol, LiberaSimbolo> s(ZBarcode_Create());
  if (!s) throw MorvaError("Sem memória para o código de barras");
  s->symbology = CodigoZint(tipo);
  s->input_mode = UNICODE_MODE;
  if (tipo == Simbologia::Code39 && opcoes.digitoCode39) s->option_2 = 1;
  if (tipo == Simbologia::Qr) s->option_1 = NivelQr(opcoes.correcaoQr);
  const int erro = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(dados.data()),
                                   static_cast<int>(dados.size()));
  // Codes below ZINT_ERROR are warnings, and the symbol is still used. The message copies errtxt
  // before the symbol is released.
  if (erro >= ZINT_ERROR) throw MorvaError("Código de barras \"" + dados + "\" inválido: " + s->errtxt);
  SimboloZint r;
  r.largura = s->width;
  r.linhas = s->rows;
  // Row y, column x is stored at y * largura + x: in a symbol 21 wide, row 2, column 3 is element
  // 45.
  r.modulos.resize(static_cast<size_t>(r.largura) * r.linhas);
  // libzint keeps each row as a bit set, module x at bit (x mod 8) of byte x / 8.
  for (int y = 0; y < r.linhas; ++y)
    for (int x = 0; x < r.largura; ++x)
      r.modulos[static_cast<size_t>(y) * r.largura + x] = (s->encoded_data[y][x >> 3] >> (x & 7)) & 1;
  if (tipo != Simbologia::Qr) r.legivel = reinterpret_cast<const char*>(s->text);
  return r;
}

}  // namespace morva::barcode
