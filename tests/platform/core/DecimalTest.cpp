/*
 * Checks that decimals pass between text, integers and doubles without losing digits. Two rounding
 * rules exist side by side: ToInt64 takes a half to the even neighbour, ToFixed takes it away from
 * zero. Unreadable text gives an empty result, while infinity, NaN and values too large for an
 * integer throw.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/core/Decimal.h"
#include "platform/core/MorvaError.h"

namespace morva {
namespace {

TEST(Decimal, ParsesAndWritesCanonicalText) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0"},         {"-0", "0"},       {"007", "7"},          {"12.500", "12.5"},
      {"-0.050", "-0.05"}, {".5", "0.5"},    {"+3", "3"},
      {"123456789012345678901234567890", "123456789012345678901234567890"}};
  // Written text has no plus sign, no needless zeros and no minus on zero, and has a 0 before a
  // bare point.
  for (const auto& [in, out] : cases) {
    auto d = Decimal::Parse(in);
    ASSERT_TRUE(d) << in;
    EXPECT_EQ(d->ToString(), out);
  }
  // Exponents and blanks are refused, not skipped.
  for (const char* bad : {"", "-", "1.2.3", "1e5", "12a", " 1"})
    EXPECT_FALSE(Decimal::Parse(bad)) << bad;
  EXPECT_EQ(Decimal::Parse("1,5", ',')->ToString(','), "1,5");
}

TEST(Decimal, RoundsHalfToEvenIntoInt64) {
  const std::pair<const char*, int64_t> cases[] = {
      {"2.5", 2}, {"3.5", 4}, {"2.51", 3}, {"-2.5", -2}, {"-2.6", -3},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}};
  // 2.5 is midway and goes to the even 2, 3.5 to 4; 2.51 is past the middle and becomes 3.
  for (const auto& [in, out] : cases) EXPECT_EQ(Decimal::Parse(in)->ToInt64(), out) << in;
  EXPECT_THROW(Decimal::Parse("9223372036854775808")->ToInt64(), MorvaError);
}

TEST(Decimal, FromDoubleKeepsEveryDigitAtAnyMagnitude) {
  // The text has the fewest digits that read back as the same double, filled with zeros up to the
  // point: 0.1 shows no binary tail, and 1e22 is a 1 with 22 zeros.
  const std::pair<double, std::string> cases[] = {
      {0.1, "0.1"},
      {-123.456, "-123.456"},
      {1e64, "1" + std::string(64, '0')},
      {1e-70, "0." + std::string(69, '0') + "1"},
      {-2.5e-5, "-0.000025"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {1e22, "1" + std::string(22, '0')},
      {123456789012345678.0, "123456789012345680"},
      {-0.0, "0"}};
  for (const auto& [value, text] : cases) {
    const Decimal d = Decimal::FromDouble(value);
    EXPECT_EQ(d.ToString(), text) << value;
    // Negative zero passes too, although its text drops the sign, because == treats both zeros as
    // equal.
    EXPECT_EQ(d.ToDouble(), value) << value;  // reads back as the same double
  }
  const Decimal max = Decimal::FromDouble(std::numeric_limits<double>::max());
  // The largest double is about 1.8e308, which takes 309 digits before the point.
  EXPECT_EQ(max.ToString().size(), 309u);
  EXPECT_EQ(max.ToDouble(), std::numeric_limits<double>::max());
  EXPECT_THROW(max.ToInt64(), MorvaError);
  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(Decimal::FromDouble(bad), MorvaError);
}

TEST(Decimal, FixedPlacesRoundHalfAwayFromZero) {
  struct Case { const char* in; int places; const char* out; };
  const Case cases[] = {{"2.675", 2, "2.68"},   {"-1.005", 2, "-1.01"}, {"9.995", 2, "10.00"},
                        {"-0.004", 2, "0.00"},  {"0.5", 0, "1"},        {"-0.4", 0, "0"},
                        {"12", 3, "12.000"},    {"999.96", 1, "1000.0"}, {"0.00001", 4, "0.0000"}};
  // Rounding works on the decimal digits: 2.675 becomes 2.68, although the nearest double lies
  // slightly below it. A carry may add a digit, as from 9.995 to 10.00, and a result of zero loses
  // its minus.
  for (const Case& c : cases) EXPECT_EQ(Decimal::Parse(c.in)->ToFixed(c.places), c.out) << c.in;
  EXPECT_EQ(Decimal::Parse("1234.5")->ToFixed(2, ','), "1234,50");
}

TEST(Decimal, ComparesByValue) {
  auto d = [](const char* t) { return *Decimal::Parse(t); };
  EXPECT_LT(d("-10").Compare(d("-9")), 0);
  // Compared as text, 10 would come before 9.99.
  EXPECT_GT(d("10").Compare(d("9.99")), 0);
  EXPECT_EQ(d("1.50").Compare(d("1.5")), 0);
  EXPECT_LT(d("1.5").Compare(d("1.51")), 0);
  EXPECT_EQ(Decimal::FromDouble(0.1).ToString(), "0.1");
  // INT64_MIN has no positive counterpart in 64 bits, so its digits cannot be had by simply
  // negating it.
  EXPECT_EQ(Decimal::FromInt64(INT64_MIN).ToString(), "-9223372036854775808");
}

}  // namespace
}  // namespace morva
