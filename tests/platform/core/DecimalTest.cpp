#include <gtest/gtest.h>

#include "platform/core/Decimal.h"
#include "platform/core/MorvaError.h"

namespace morva {
namespace {

TEST(Decimal, ParsesAndWritesCanonicalText) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0"},         {"-0", "0"},       {"007", "7"},          {"12.500", "12.5"},
      {"-0.050", "-0.05"}, {".5", "0.5"},    {"+3", "3"},
      {"123456789012345678901234567890", "123456789012345678901234567890"}};
  for (const auto& [in, out] : cases) {
    auto d = Decimal::Parse(in);
    ASSERT_TRUE(d) << in;
    EXPECT_EQ(d->ToString(), out);
  }
  for (const char* bad : {"", "-", "1.2.3", "1e5", "12a", " 1"})
    EXPECT_FALSE(Decimal::Parse(bad)) << bad;
  EXPECT_EQ(Decimal::Parse("1,5", ',')->ToString(','), "1,5");
}

TEST(Decimal, RoundsHalfToEvenIntoInt64) {
  const std::pair<const char*, int64_t> cases[] = {
      {"2.5", 2}, {"3.5", 4}, {"2.51", 3}, {"-2.5", -2}, {"-2.6", -3},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}};
  for (const auto& [in, out] : cases) EXPECT_EQ(Decimal::Parse(in)->ToInt64(), out) << in;
  EXPECT_THROW(Decimal::Parse("9223372036854775808")->ToInt64(), MorvaError);
}

TEST(Decimal, ComparesByValue) {
  auto d = [](const char* t) { return *Decimal::Parse(t); };
  EXPECT_LT(d("-10").Compare(d("-9")), 0);
  EXPECT_GT(d("10").Compare(d("9.99")), 0);
  EXPECT_EQ(d("1.50").Compare(d("1.5")), 0);
  EXPECT_LT(d("1.5").Compare(d("1.51")), 0);
  EXPECT_EQ(Decimal::FromDouble(0.1).ToString(), "0.1");
  EXPECT_EQ(Decimal::FromInt64(INT64_MIN).ToString(), "-9223372036854775808");
}

}  // namespace
}  // namespace morva
