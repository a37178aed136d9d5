#pragma once

#include <string>

namespace morva::db {

// The login the host hands over: "SERVER NAME", "USER NAME", "PASSWORD".
struct ConnectionParams {
  std::string server;
  std::string user;
  std::string password;  // never logged or shown
};

enum class Backend { Sqlite, Postgres };

// Which backend a server name selects: "sqlite:PATH" or a path ending in ".db", or a
// "postgresql://" (or "postgres://") URI. Raises MorvaError naming the supported forms for
// anything else. `target` receives the path or the URI.
Backend BackendOf(const std::string& server, std::string* target = nullptr);

}  // namespace morva::db
