#pragma once

#include <string>
#include <vector>

namespace morva::db {
class Connection;
}

namespace morva::hostdb {

// Splits a script into statements: each ends at a line holding only ";".
std::vector<std::string> SplitScript(std::string_view script);

// True when the database already holds the host's tables.
bool HasHostSchema(db::Connection& connection);

// Creates every table, view, sequence, index and routine of the substitute host database
// and stores the hash of the application role's password. With `force`, drops what is
// there first; without it, raises MorvaError on a database that is not empty.
void CreateHostDatabase(db::Connection& connection, const std::string& rolePassword, bool force);

}  // namespace morva::hostdb
