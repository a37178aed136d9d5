#pragma once

#include <memory>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionParams.h"

namespace morva::db {

// Opens a session on the backend the server name selects, tells it the application's schema
// and runs the schema's session set-up. Without `create`, a SQLite file that does not exist
// is an error rather than a new empty database. Raises MorvaError for an unsupported server
// name and DatabaseError when the database refuses.
std::unique_ptr<Connection> OpenConnection(const ConnectionParams& params, bool create = false,
                                           std::shared_ptr<const SchemaDialect> schema = nullptr);

}  // namespace morva::db
