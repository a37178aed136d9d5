#pragma once

#include "integration/TMapaJSON.h"

namespace morva {

// The eight maps shared with the service, built together on first use and never changed.
const TMapaJSON& MapaEscalaAbate();
const TMapaJSON& MapaNotaFiscal();
const TMapaJSON& MapaClassificacaoAbate();
const TMapaJSON& MapaPesoResgate();
const TMapaJSON& MapaAtualizaPeso();
const TMapaJSON& MapaCancelaPeso();
const TMapaJSON& MapaCorrelacionamento();
const TMapaJSON& MapaCodigoBarras();

}  // namespace morva
