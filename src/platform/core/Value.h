#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/DateTime.h"
#include "platform/core/Decimal.h"

namespace morva {

// Width and signedness of a whole number, as the host's type mapping delivers it.
enum class IntWidth : uint8_t { S8, S16, S32, S64, U8, U16, U32, U64 };

// A nullable database value. A value never assigned reads as 0 or empty text; a null value is
// absent: two nulls are equal, a null differs from every non-null value, and converting a null
// to a number raises.
class Value {
 public:
  enum class Kind : uint8_t {
    Unassigned, Null, Integer, Float, Decimal, Currency, Boolean, Text, DateTime
  };

  Value() = default;  // unassigned
  Value(bool) = delete;  // say Value::Boolean(b): a flag is no number
  Value(int v) : Value(Integer(v, IntWidth::S32)) {}
  Value(int64_t v) : Value(Integer(v, IntWidth::S64)) {}
  Value(double v) : data_(v) {}
  Value(const char* v) : data_(std::string(v)) {}
  Value(std::string v) : data_(std::move(v)) {}
  Value(std::string_view v) : data_(std::string(v)) {}
  Value(morva::Decimal v) : data_(std::move(v)) {}
  Value(morva::DateTime v) : data_(v) {}

  static Value Null();
  static Value Integer(int64_t v, IntWidth width = IntWidth::S32);
  static Value Unsigned(uint64_t v, IntWidth width = IntWidth::U64);
  static Value Boolean(bool v);
  // Currency keeps four decimals exactly; the argument is the amount times 10000.
  static Value CurrencyScaled(int64_t tenThousandths);

  Kind kind() const;
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsUnassigned() const { return kind() == Kind::Unassigned; }
  // Integer, float, decimal or currency.
  bool IsNumeric() const;
  IntWidth intWidth() const;  // S32 for anything that is not an integer

  // Each raises MorvaError for a null value or a text that is no number.
  int64_t ToInt64() const;  // fractions rounded half to even
  int32_t ToInt32() const;  // raises beyond 32 bits
  double ToDouble() const;
  morva::Decimal ToDecimal() const;
  // False for unassigned and null; text: first character one of S s Y y T t 1.
  bool ToBool() const;
  // Null and unassigned read as empty text; numbers and dates in the regional text form.
  std::string ToText() const;
  // Raises for null and for a text that is not a date.
  morva::DateTime ToDateTime() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  struct Int {
    uint64_t bits;  // two's complement for signed widths
    IntWidth width;
  };
  struct Money {
    int64_t scaled;
  };
  using Data = std::variant<std::monostate, NullTag, Int, double, morva::Decimal, Money, bool,
                            std::string, morva::DateTime>;
  explicit Value(Data d) : data_(std::move(d)) {}

  Data data_;
};

}  // namespace morva
