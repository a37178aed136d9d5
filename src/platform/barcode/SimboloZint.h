#pragma once

#include <string>
#include <vector>

namespace morva::barcode {

enum class Simbologia { Code128, Ean13, Code39, Qr };

// One encoded symbol as its grid of modules (a linear code has one row), without quiet zones.
struct SimboloZint {
  int largura = 0;  // modules per row
  int linhas = 0;   // rows
  std::vector<bool> modulos;  // row by row, true = dark
  // The text a person reads under the symbol (EAN-13 with its check digit, Code 39 as
  // written); empty for QR.
  std::string legivel;

  bool Escuro(int linha, int coluna) const { return modulos[static_cast<size_t>(linha) * largura + coluna]; }
};

// Options beyond the data: Code 39 mod-43 check digit; QR error correction "L", "M", "Q" or "H".
struct OpcoesSimbolo {
  bool digitoCode39 = false;
  char correcaoQr = 'Q';
};

// Encodes UTF-8 data with libzint. EAN-13 takes 12 digits (13: the last must be the check
// digit). Raises MorvaError with libzint's reason when the data cannot be encoded.
SimboloZint CodificaSimbolo(Simbologia tipo, const std::string& dados, const OpcoesSimbolo& opcoes = {});

}  // namespace morva::barcode
