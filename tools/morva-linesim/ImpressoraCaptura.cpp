/*
 * Sets up one capture queue per station, numbered from 1, on a private print server and reads back
 * what a station printed by that number.
 */
#include "tools/morva-linesim/ImpressoraCaptura.h"

#include "platform/core/MorvaError.h"

namespace morva::linesim {

namespace {

using cupscaptura::CupsdCaptura;

// A run prints many labels: no ceiling on jobs and no history kept.
CupsdCaptura::Opcoes OpcoesDaLinha() {
  if (!CupsdCaptura::Disponivel())
    throw MorvaError("as etiquetas precisam de um cupsd próprio: rode como root com o pacote cups instalado");
  return {"morva-linesim-cups", true};
}

// The constructor and Capturado both take the name from here, so station 2 is written to and read
// from linesim2.zpl.
std::string Arquivo(int estacao) { return ImpressoraCaptura::Fila(estacao) + ".zpl"; }

}  // namespace

std::string ImpressoraCaptura::Fila(int estacao) { return "linesim" + std::to_string(estacao); }

ImpressoraCaptura::ImpressoraCaptura(int estacoes) : servidor_(OpcoesDaLinha()) {
  for (int e = 1; e <= estacoes; ++e) servidor_.AdicionaFila(Fila(e), Arquivo(e));
}

std::string ImpressoraCaptura::Capturado(int estacao) const { return servidor_.Capturado(Arquivo(estacao)); }

}  // namespace morva::linesim
