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
// anything else, and for a URI holding a password ("postgresql://user:PW@..." or
// "?password=PW"): passwords travel apart from the address. `target` receives the path or
// the URI.
Backend BackendOf(const std::string& server, std::string* target = nullptr);

// The server name as it may be shown: any password written in it replaced by "***".
std::string ServerForDisplay(const std::string& server);

}  // namespace morva::db
