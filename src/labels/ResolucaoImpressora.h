#pragma once

#include <string>

namespace morva::db {
class Connection;
}

namespace morva::labels {

// The printer resolution code of the station for the session's company
// (RESOLUCAO_IMPRESSORA_ZEBRA as text); "1" when the station has no row. Database errors
// propagate.
std::string CodigoResolucaoEstacao(db::Connection& c, const std::string& estacao);

// The dots per inch of a resolution code: "1" 203, "2" 300, "3" 600; 0 for any other.
int DpiDaResolucao(const std::string& codigo);

}  // namespace morva::labels
