/*
 * Pins the results of Oracle-style text, number and date functions against literal expected
 * values. Padding and numeric formats run through case tables, while date formats and month
 * arithmetic are checked one call at a time. Each test builds its own inputs, so order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "platform/core/MorvaError.h"
#include "platform/db/OracleText.h"

namespace morva::db {
namespace {

TEST(OracleText, RpadAndLpad) {
  struct Case { Value text, length, pad; bool left; Value expected; };
  // Length counts characters, not UTF-8 bytes: "ção" takes five bytes yet still gains two stars at
  // length 5. A null pad means blanks, cutting keeps the leftmost characters even when padding
  // left, and empty text or zero length yields null.
  const Case cases[] = {
      {Value("ab"), Value(5), Value(), false, Value("ab   ")},
      {Value("abcdef"), Value(3), Value(), false, Value("abc")},
      {Value("ção"), Value(5), Value("*"), false, Value("ção**")},
      {Value("7"), Value(4), Value("0"), true, Value("0007")},
      {Value("abcdef"), Value(3), Value(), true, Value("abc")},
      {Value("ab"), Value(6), Value("xy"), true, Value("xyxyab")},
      {Value(""), Value(3), Value(), false, Value::Null()},
      {Value::Null(), Value(3), Value(), false, Value::Null()},
      {Value("ab"), Value(0), Value(), false, Value::Null()},
  };
  for (const Case& c : cases) {
    const Value r = OracleRpad(c.text, c.length, c.pad, c.left);
    EXPECT_EQ(r.IsNull(), c.expected.IsNull()) << c.text.ToText();
    EXPECT_EQ(r.ToText(), c.expected.ToText()) << c.text.ToText();
  }
}

TEST(OracleText, ToCharOfNumbers) {
  const Value nlsBr("NLS_NUMERIC_CHARACTERS=',.'");
  struct Case { double v; const char* fmt; bool br; const char* out; };
  // Without FM a place is kept for the sign, so 42 in "9999" is five wide; a number too big for
  // its format becomes all hashes.
  const Case cases[] = {
      {1234567.891, "FM999G999G990D00", true, "1.234.567,89"},
      {1234567.891, "FM999G999G990D00", false, "1,234,567.89"},
      {0.5, "FM990D00", true, "0,50"},
      {-12.345, "FM9990D0", true, "-12,3"},
      {42, "FM0000", false, "0042"},
      {42, "9999", false, "   42"},
      {12345, "FM999", false, "####"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OracleToChar(Value(c.v), Value(c.fmt), c.br ? nlsBr : Value(), ".,").ToText(), c.out)
        << c.fmt << " " << c.v;
  // The last argument gives the default separators, decimal first; the NLS value in the table
  // above overrides it.
  EXPECT_EQ(OracleToChar(Value(12.5), Value(), Value(), ",.").ToText(), "12,5");
  EXPECT_EQ(OracleToChar(Value(0.5), Value(), Value(), ".,").ToText(), ".5");
  EXPECT_THROW(OracleToChar(Value(1.0), Value("XYZ"), Value(), ".,"), MorvaError);
}

TEST(OracleText, ToCharOfDates) {
  DateTime::Parts p;
  p.year = 2026, p.month = 3, p.day = 9, p.hour = 14, p.minute = 5, p.second = 7;
  const Value d(DateTime::FromParts(p));
  EXPECT_EQ(OracleToChar(d, Value("DD/MM/YYYY HH24:MI:SS"), Value(), ".,").ToText(), "09/03/2026 14:05:07");
  EXPECT_EQ(OracleToChar(d, Value("yyyymmdd"), Value(), ".,").ToText(), "20260309");
  // Quoted text is copied as is, and HH is the 12-hour clock, so 14 becomes 02.
  EXPECT_EQ(OracleToChar(d, Value("DD\"h\"HH"), Value(), ".,").ToText(), "09h02");
  EXPECT_EQ(OracleToChar(d, Value(), Value(), ".,").ToText(), "09/03/2026");
}

TEST(OracleText, MonthsBetweenFollowsTheThirtyOneDayRule) {
  auto d = [](int y, int m, int day) { return DateTime::FromDate(y, m, day); };
  EXPECT_DOUBLE_EQ(OracleMonthsBetween(d(2026, 3, 15), d(2024, 3, 15)), 24);
  EXPECT_DOUBLE_EQ(OracleMonthsBetween(d(2026, 2, 28), d(2026, 1, 31)), 1);  // both last days
  // January 15 to March 15 is two whole months; the five days left count as 5/31, whatever the
  // month's length.
  EXPECT_NEAR(OracleMonthsBetween(d(2026, 3, 20), d(2026, 1, 15)), 2 + 5 / 31.0, 1e-12);
  EXPECT_LT(OracleMonthsBetween(d(2024, 1, 1), d(2026, 1, 1)), 0);
  EXPECT_EQ(OracleAddMonths(d(2026, 1, 31), 1), d(2026, 2, 28));
  // A month's last day maps to the last day of the target month, so February 28 gives March 31,
  // not 28.
  EXPECT_EQ(OracleAddMonths(d(2026, 2, 28), 1), d(2026, 3, 31));
  EXPECT_EQ(OracleAddMonths(d(2026, 5, 10), -13), d(2025, 4, 10));
}

}  // namespace
}  // namespace morva::db
