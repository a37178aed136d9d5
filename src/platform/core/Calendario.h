#pragma once

#include <cstdint>

// The proleptic Gregorian calendar as day counts, shared by DateTime and the database layer's
// date checks.
namespace morva::calendario {

// Days from 01/01/1970 to the given civil date; never fails (any year).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
// The civil date of a day count from 01/01/1970; never fails.
void CivilFromDays(int64_t z, int& y, int& m, int& d);
// Days in month m (1-12) of year y; m outside 1-12 is undefined.
int DaysInMonth(int y, int m);

}  // namespace morva::calendario
