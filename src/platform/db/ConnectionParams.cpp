#include "platform/db/ConnectionParams.h"

#include "platform/core/MorvaError.h"

namespace morva::db {

Backend BackendOf(const std::string& server, std::string* target) {
  auto starts = [&](const char* p) { return server.rfind(p, 0) == 0; };
  if (starts("sqlite:")) {
    if (target) *target = server.substr(7);
    if (server.size() > 7) return Backend::Sqlite;
  } else if (server.size() > 3 && server.compare(server.size() - 3, 3, ".db") == 0) {
    if (target) *target = server;
    return Backend::Sqlite;
  } else if (starts("postgresql://") || starts("postgres://")) {
    if (target) *target = server;
    return Backend::Postgres;
  }
  throw MorvaError("Servidor de banco de dados não suportado: \"" + server +
                   "\". Use sqlite:CAMINHO, um caminho terminado em .db ou "
                   "postgresql://[usuario@]servidor[:porta]/banco");
}

}  // namespace morva::db
