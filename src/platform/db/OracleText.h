#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/core/Value.h"

namespace morva::db {

// Oracle's text functions, for backends that lack them. Null in, null out; Oracle's empty
// text is null too.

// RPAD/LPAD: pads with `pad` (default a blank) or cuts to `length` characters.
Value OracleRpad(const Value& text, const Value& length, const Value& pad, bool left);
// TO_CHAR of a number with a format model (9 0 . , D G FM), or of a date with a date model
// (DD MM YYYY YY HH24 HH MI SS and literals); `nls` as in 'NLS_NUMERIC_CHARACTERS='',.'''.
// Raises MorvaError for a model it does not know.
Value OracleToChar(const Value& value, const Value& format, const Value& nls,
                   std::string_view sessionNumericChars);
// MONTHS_BETWEEN(d1, d2) with Oracle's 31-day rule for the fraction.
double OracleMonthsBetween(const DateTime& d1, const DateTime& d2);
DateTime OracleAddMonths(const DateTime& d, int months);

}  // namespace morva::db
