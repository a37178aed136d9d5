#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Transaction.h"

namespace morva::db {
class Connection;
}

namespace morva::hostdb {

// Splits a script into statements: each ends at a line holding only ";".
std::vector<std::string> SplitScript(std::string_view script);

// True when the database already holds the host's tables.
bool HasHostSchema(db::Connection& connection);

// Creates every table, view, sequence, index and routine of the substitute host database
// and stores the verifier of the application role's password. With `force`, drops what is
// there first; without it, raises MorvaError on a database that is not empty. All in one
// transaction: a killed run leaves the old database, and a second run at once waits for
// the first (or is refused with a clear message when it waits too long).
void CreateHostDatabase(db::Connection& connection, const std::string& rolePassword, bool force);

// A SQLite database made before its columns kept the host's types is made again with them,
// rows kept, in one transaction (stations opening it at once take turns). Nothing to do on
// PostgreSQL, on an empty file or on a current one. Raises MorvaError naming the column when
// a row holds a value the host refuses; the file is then left as it was.
void UpgradeHostSchema(db::Connection& connection);

// A database made by an older build keeps a salted hash of the role's password that answers
// the role's challenge by itself: replaces it, and on PostgreSQL the role's routines, with the
// verifier of `rolePassword`, every other row kept, in one load transaction. False (nothing
// done) on a current database. Raises the database's error.
bool UpgradeRoleVerifier(db::Connection& connection, const std::string& rolePassword);

// Gives a further PostgreSQL login what the module's session needs: use of the host's schemas,
// reading and writing their tables, their sequences and routines, and DUAL. Raises MorvaError
// for a name that is not a plain login name or a SQLite database, and the database's error
// (for a login that does not exist, say).
void GrantLogin(db::Connection& connection, const std::string& login);

// Adds the record's time and station columns and the index of the log's dates where a database
// made by an older build lacks them (a PostgreSQL one, or a SQLite one UpgradeHostSchema has
// already brought to its types). Raises the database's error.
void UpgradeRecordColumns(db::Connection& connection);

// Adds what the "enviar depois" EcoTrace mode needs where a database made by an older build
// lacks it: the company setting MORVA_PEC.PARAMETROS.ENVIAR_ECOTRACE_DEPOIS and the outbox
// MORVA_MAT.ECOTRACE_SAIDA with its sequence and indexes, or the sender's claim columns of an
// older outbox (ENVIANDO_POR, ENVIANDO_ATE) (UpgradeRecordColumns calls it).
// Raises the database's error.
void UpgradeEcoTraceOutbox(db::Connection& connection);

// Opens the one transaction of a load, with the lock that makes loaders take turns.
// Raises MorvaError when another loader holds the database for too long.
db::Transaction BeginLoad(db::Connection& connection);
// CreateHostDatabase's work inside a transaction the caller opened with BeginLoad.
void CreateHostSchema(db::Connection& connection, const std::string& rolePassword, bool force);

}  // namespace morva::hostdb
