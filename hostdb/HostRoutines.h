#pragma once

#include <string>

namespace morva::db {
class Connection;
}

namespace morva::hostdb {

// Makes the host routines callable on a new session: on SQLite registers them (and the
// session's private scratch list); on PostgreSQL, where they live in the database, clears
// what a dead session with the same process id left in the scratch list.
void InstallHostRoutines(db::Connection& connection);

// Salted SHA-256 of a password, as hex, for the role table.
std::string PasswordHash(const std::string& salt, const std::string& password);

}  // namespace morva::hostdb
