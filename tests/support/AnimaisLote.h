#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"

namespace morva::db {
class Connection;
}

namespace morva::test {

// One animal added to a lot: its D.I.A. document and whether it carries a pre-slaughter reason.
struct AnimalNovo {
  int64_t idDia = 0;
  std::string numero;   // the ear tag to read (the whole document number)
  bool historico = false;
};

// Adds `quantidade` steers (male, 20 months, Nelore) to the lot: a new reception of the lot's
// purchase order, its pen in the lot (so the lot's head count and sequence block grow by as
// many), a GTA registered to the lot and one D.I.A. document each, numbered apart from the
// demo's. Every `historicoACada`-th document (0: none) carries the pre-slaughter reason
// "DOC-VENC". One transaction; raises the database's error.
std::vector<AnimalNovo> AdicionaAnimais(db::Connection& c, int64_t idLote, int quantidade, int historicoACada = 0);

// The lot of the company on the date in that schedule order; raises when there is none.
int64_t LoteDaEscala(db::Connection& c, int64_t empresa, const DateTime& data, int sequencia);

}  // namespace morva::test
