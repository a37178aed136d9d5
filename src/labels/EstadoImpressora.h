#pragma once

#include <string>

namespace morva::labels {

// What the print system reports as wrong with the destination a port sends to, in the
// operator's words ("CUPS: impressora zebra parada (paused)", "CUPS: nenhuma impressora
// padrão definida", "CUPS: serviço de impressão indisponível"); empty when it reports nothing
// wrong or does not know the port (device and file ports). Never raises.
std::string EstadoImpressora(const std::string& porta);

}  // namespace morva::labels
