#pragma once

#include <string>

#include "devices/TParametrizacaoPeriferico.h"

namespace morva::db {
class Connection;
}

namespace morva::devices {

// The station's row for the company, or the reset record (Parametrizado false) without one.
// Database errors reach the caller.
TParametrizacaoPeriferico CarregarParametrizacaoPeriferico(db::Connection& c, int32_t codigoEmpresa,
                                                           const std::string& nomeEstacao);

}  // namespace morva::devices
