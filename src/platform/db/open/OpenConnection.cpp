/*
 * Picks the backend from the server name, builds its connection and runs the schema's set-up on it
 * before handing it to the caller.
 */
#include "platform/db/open/OpenConnection.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/db/postgres/PostgresConnection.h"
#include "platform/db/sqlite/SqliteConnection.h"

namespace morva::db {
namespace {

std::string SystemUser() {
  // Null when the effective user has no passwd entry.
  if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
  return "morva";
}

}  // namespace

std::unique_ptr<Connection> OpenConnection(const ConnectionParams& params, bool create,
                                           std::shared_ptr<const SchemaDialect> schema) {
  std::string target;
  std::unique_ptr<Connection> c;
  if (BackendOf(params.server, &target) == Backend::Sqlite)
    c = std::make_unique<SqliteConnection>(target, params.user.empty() ? SystemUser() : params.user, create,
                                           schema);
  else
    c = std::make_unique<PostgresConnection>(target, params, schema);
  // If the set-up raises, c is destroyed and no session reaches the caller.
  if (c->schema().sessionSetUp) c->schema().sessionSetUp(*c);
  return c;
}

}  // namespace morva::db
