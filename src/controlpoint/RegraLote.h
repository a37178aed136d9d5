#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DataSet.h"
#include "platform/core/Value.h"

namespace morva::controlpoint {

// The lot is full when its records reached its heads. A lot whose counts were not read is
// not. The one rule for the reading, the Confirma button, the confirmation and the panel.
bool LoteCompleto(int64_t abatidos, int64_t cabecas);
bool LoteCompleto(const Value& abatidos, const Value& cabecas);

// A lot id that names a lot (present, not 0).
bool LoteEscolhido(const Value& idLoteAbate);

// A lot and its room, as TConsultasLote::ColunasVagaLote() reads them.
struct TVagaLote {
  Value idLoteAbate, numeroLote, sequenciaLote;
  int64_t cabecas = 0, abatidos = 0;

  bool Completo() const { return LoteCompleto(abatidos, cabecas); }
  // Heads the lot still waits for.
  int64_t Aguarda() const { return Completo() ? 0 : cabecas - abatidos; }
  // Row `linha` of a read with the lot rule's columns.
  static TVagaLote De(const DataSet& q, int linha = 0);
  // Every row of such a read.
  static std::vector<TVagaLote> Todas(const DataSet& q);
};

// Which lot takes an animal now, and why not.
struct TLoteDoAnimal {
  enum class Caso {
    Recebe,        // `lote` takes it
    SemLote,       // no lot takes animals
    Completo,      // `lote`, the lot taking animals, is full
    DocumentoDeLoteCompleto,  // its document belongs to `documento`, which is full
    DocumentoDeLoteSeguinte,  // ... to `documento`, later in the schedule: `lote` still waits
    DocumentoDeOutroLote,     // ... to `documento`, another lot than `lote`
  };
  Caso caso = Caso::SemLote;
  TVagaLote lote;       // the lot taking animals
  TVagaLote documento;  // the lot of the animal's document, when that decided

  bool Recebe() const { return caso == Caso::Recebe; }
  // The refusal of a document of another lot, red on the message line; "" otherwise.
  std::string MensagemDocumento() const;
};

// The lot rule. `atual`: the lot taking animals now (none: nullopt); `lotesDoDocumento`: the
// lots of the date the animal's document belongs to, in schedule order (empty: an animal
// without document, or a number no lot's document has); `escala`: the lot follows the
// slaughter schedule. A document goes only into a lot it belongs to.
TLoteDoAnimal LoteQueRecebe(const std::optional<TVagaLote>& atual, const std::vector<TVagaLote>& lotesDoDocumento,
                            bool escala);

}  // namespace morva::controlpoint
