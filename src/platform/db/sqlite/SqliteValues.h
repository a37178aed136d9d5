#pragma once

#include "platform/core/Value.h"

struct sqlite3_stmt;

namespace morva::db {

// A value bound as its SQLite storage class: null, integer, real or text (dates as
// "yyyy-mm-dd hh:nn:ss"; whole exact decimals that fit as integers).
void BindSqliteValue(sqlite3_stmt* st, int index, const Value& v);
// A column as its storage class gives it, without a declared type to shape it.
Value ReadSqliteValue(sqlite3_stmt* st, int col);

}  // namespace morva::db
