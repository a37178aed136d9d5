#pragma once

#include <vector>

#include "platform/db/SqlTokenizer.h"

namespace morva::db {

// The host's arithmetic, written as calls the backends define alike: a + b, a - b, a * b and
// a / b become ORA_SOMA(a, b), ORA_SUBTRAI(a, b), ORA_VEZES(a, b), ORA_DIVIDE(a, b), with the
// host's precedence (* and / before + and -, all from left to right; || beside + and -).
// Unary signs, SELECT *, COUNT(*) and alias.* stay; so does a chain the rewriting does not
// understand (an operator without an operand after it, INTERVAL literals). Literals, quoted
// names and comments are untouched. Never fails.
std::vector<SqlToken> RewriteArithmetic(const std::vector<SqlToken>& tokens);

// CREATE [TEMP] TABLE on SQLite: each column declared with a host type (NUMBER[(p[,s])],
// VARCHAR2(n), NVARCHAR2(n), CLOB, NCLOB, DATE) gets a CHECK that calls the backend's check of
// that type (ORA_CHECK_NUMBER, ORA_CHECK_TEXT, ORA_CHECK_DATE) with its precision, scale or
// length and its name. Other statements and columns are left as they are.
void AddColumnChecks(std::vector<SqlToken>& tokens);

// CREATE [TEMP] TABLE on PostgreSQL: each NUMBER column refuses NaN and the infinities, each
// DATE column the years outside 1 to 9999, as the host (and SQLite's checks) refuse them.
void AddPostgresColumnChecks(std::vector<SqlToken>& tokens);

}  // namespace morva::db
