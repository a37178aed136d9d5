#pragma once

namespace morva::db {

class SqliteConnection;

// Registers the host functions the module's SQL uses and SQLite lacks, under their Oracle
// names (TRUNC, MONTHS_BETWEEN, RPAD, LPAD, TO_CHAR, ADD_MONTHS) and the names the adaptation
// writes (ORA_SYSDATE, ORA_USER, ORA_NEXTVAL, ORA_CURRVAL).
void RegisterOracleFunctions(SqliteConnection& connection);

}  // namespace morva::db
