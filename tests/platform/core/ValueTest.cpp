#include <gtest/gtest.h>

#include "platform/core/MorvaError.h"
#include "platform/core/Value.h"
#include "tests/support/FormatoTemporario.h"

namespace morva {
namespace {

class ValueTest : public ::testing::Test {
 protected:
  test::FormatoTemporario formato_{',', "."};
};

TEST_F(ValueTest, UnassignedReadsAsZeroOrEmptyAndIsNotNull) {
  const Value v;
  EXPECT_TRUE(v.IsUnassigned());
  EXPECT_FALSE(v.IsNull());
  EXPECT_EQ(v.ToInt64(), 0);
  EXPECT_EQ(v.ToDouble(), 0);
  EXPECT_EQ(v.ToText(), "");
  EXPECT_FALSE(v.ToBool());
}

TEST_F(ValueTest, NullConvertsToTextButNotToNumbers) {
  const Value n = Value::Null();
  EXPECT_EQ(n.ToText(), "");
  EXPECT_FALSE(n.ToBool());
  EXPECT_THROW(n.ToInt64(), MorvaError);
  EXPECT_THROW(n.ToDouble(), MorvaError);
  EXPECT_THROW(n.ToDecimal(), MorvaError);
  EXPECT_THROW(n.ToDateTime(), MorvaError);
}

TEST_F(ValueTest, Equality) {
  struct Case { Value a, b; bool equal; };
  const Case cases[] = {
      {Value::Null(), Value::Null(), true},
      {Value::Null(), Value(0), false},
      {Value::Null(), Value(""), false},
      {Value::Null(), Value(), false},
      {Value(), Value(0), true},
      {Value(), Value(""), true},
      {Value(12), Value(12.0), true},
      {Value(12), Value::Integer(12, IntWidth::S8), true},
      {Value(*Decimal::Parse("1234567890")), Value(int64_t{1234567890}), true},
      {Value(0.5), Value(*Decimal::Parse("0.5")), true},
      {Value("12"), Value(12), true},
      {Value("12,5"), Value(12.5), true},
      {Value("abc"), Value(0), false},
      {Value("M"), Value("M"), true},
      {Value("M"), Value("m"), false},
      {Value::Boolean(true), Value(1), true},
      {Value::CurrencyScaled(15000), Value(1.5), true},
      {Value(DateTime::FromDate(2024, 1, 2)), Value("02/01/2024"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.ToText() << " vs " << c.b.ToText();
    EXPECT_EQ(c.b == c.a, c.equal) << c.b.ToText() << " vs " << c.a.ToText();
  }
}

TEST_F(ValueTest, ConversionsFollowTheRegionalFormat) {
  EXPECT_EQ(Value(450.456).ToText(), "450,456");
  EXPECT_EQ(Value(12.0).ToText(), "12");
  EXPECT_EQ(Value(1e20).ToText(), "1E20");
  EXPECT_EQ(Value(0.00001).ToText(), "1E-5");
  EXPECT_EQ(Value::CurrencyScaled(-12345).ToText(), "-1,2345");
  EXPECT_EQ(Value::Unsigned(UINT64_MAX).ToText(), "18446744073709551615");
  EXPECT_EQ(Value::Integer(-5, IntWidth::S16).ToText(), "-5");
  EXPECT_EQ(Value::Boolean(true).ToText(), "True");
  EXPECT_EQ(Value(DateTime::FromDate(2024, 1, 2)).ToText(), "02/01/2024");
  EXPECT_DOUBLE_EQ(Value(" 3,25 ").ToDouble(), 3.25);
  EXPECT_THROW(Value("3.25").ToDouble(), MorvaError);
  EXPECT_EQ(Value(2.5).ToInt64(), 2);
  EXPECT_EQ(Value(3.5).ToInt64(), 4);
  EXPECT_THROW(Value(int64_t{1} << 40).ToInt32(), MorvaError);
  EXPECT_EQ(Value::Integer(7, IntWidth::U16).intWidth(), IntWidth::U16);
}

TEST_F(ValueTest, TextToBooleanAndDate) {
  for (const char* t : {"S", "sim", "True", "1", "Y"}) EXPECT_TRUE(Value(t).ToBool()) << t;
  for (const char* t : {"N", "False", "0", ""}) EXPECT_FALSE(Value(t).ToBool()) << t;
  EXPECT_EQ(Value("05/06/2024").ToDateTime(), DateTime::FromDate(2024, 6, 5));
  EXPECT_THROW(Value("31/06/2024").ToDateTime(), MorvaError);
}

}  // namespace
}  // namespace morva
