#pragma once

#include <memory>
#include <string>

#include "platform/db/SchemaDialect.h"

namespace morva::hostdb {

// The host's schema as the database layer is told it when a session opens: its schemas,
// routines (run in the process on SQLite), sequence storage and session set-up (SQLite: the
// session's private scratch list; PostgreSQL, where the routines live in the database:
// clearing what a dead session with the same process id left in the scratch list).
std::shared_ptr<const db::SchemaDialect> HostDialect();
// The same without the session set-up, for sessions that create or load the schema itself.
std::shared_ptr<const db::SchemaDialect> HostDialectForLoading();

// Salted SHA-256 of a password, as hex, for the role table.
std::string PasswordHash(const std::string& salt, const std::string& password);
// The answer to the database's challenge for the role ("salt:nonce"): HMAC-SHA256 of the nonce
// keyed by the salted hash of the password, as hex. Raises DatabaseError for a challenge
// without a salt.
std::string RoleAnswer(const std::string& challenge, const std::string& password);

}  // namespace morva::hostdb
