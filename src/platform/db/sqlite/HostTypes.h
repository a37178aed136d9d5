#pragma once

struct sqlite3;

namespace morva::db {

// Registers on a session what makes SQLite keep the host's types:
// - ORA_CHECK_NUMBER(v, precision, scale, 'TABLE.COLUMN'), ORA_CHECK_TEXT(v, length, 'TABLE.COLUMN')
//   and ORA_CHECK_DATE(v, 'TABLE.COLUMN'), which the CHECK constraints of a CREATE TABLE call
//   (precision and length -1 when not declared): 1 for a value the host would store, else an
//   error with the host's ORA- code naming the column;
// - ORA_SOMA, ORA_SUBTRAI, ORA_VEZES, ORA_DIVIDE, which the adaptation writes for + - * /:
//   the host's arithmetic of numbers and dates (date ± days, date − date in days), an error
//   with the host's code for anything else (text that is not a number, date + date ...).
// Raises DatabaseError when SQLite refuses a registration.
void RegisterHostTypes(sqlite3* db);

}  // namespace morva::db
