#pragma once

#include <string>

#include "tools/cups-captura/CupsdCaptura.h"

namespace morva::linesim {

// The label printers of the line: a cupsd of the simulator's own on a Unix socket, with one
// raw queue per station whose jobs land byte for byte in a file. Each station's host process
// gets CUPS_SERVER and LPDEST, so its "TSPRN" (the default printer) is its own queue.
class ImpressoraCaptura {
 public:
  // False where a private cupsd cannot run (it needs root, Debian's cups and the lp user).
  static bool Disponivel() { return cupscaptura::CupsdCaptura::Disponivel(); }
  // Starts the server with `estacoes` queues; raises MorvaError when it does not come up.
  explicit ImpressoraCaptura(int estacoes);

  const std::string& socket() const { return servidor_.socket(); }
  static std::string Fila(int estacao);
  // The bytes the station's queue has printed so far.
  std::string Capturado(int estacao) const;

 private:
  cupscaptura::CupsdCaptura servidor_;
};

}  // namespace morva::linesim
