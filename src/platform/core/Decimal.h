#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morva {

// An exact decimal number of any size (the host's large whole numbers: identifiers,
// sequences), kept as its digits.
class Decimal {
 public:
  Decimal() = default;  // zero
  static Decimal FromInt64(int64_t value);
  static Decimal FromUInt64(uint64_t value);
  // Shortest text that reads back as the same double, then exact from there.
  static Decimal FromDouble(double value);
  // Accepts [-+]digits[sep digits]; nullopt on anything else.
  static std::optional<Decimal> Parse(std::string_view text, char decimalSeparator = '.');

  bool IsNegative() const { return negative_; }
  bool IsZero() const { return integer_ == "0" && fraction_.empty(); }
  bool IsWhole() const { return fraction_.empty(); }
  // Plain notation, no grouping, no trailing zeros after the separator.
  std::string ToString(char decimalSeparator = '.') const;
  // Fixed notation with exactly `decimals` places, rounded half away from zero ("2.675" with
  // 2 places is "2.68"); no minus sign on a value that rounds to zero.
  std::string ToFixed(int decimals, char decimalSeparator = '.') const;
  double ToDouble() const;
  // Rounded half to even, as the host rounds; raises MorvaError beyond 64 bits.
  int64_t ToInt64() const;
  int Compare(const Decimal& other) const;
  bool operator==(const Decimal& other) const { return Compare(other) == 0; }

 private:
  bool negative_ = false;
  std::string integer_ = "0";  // no leading zeros
  std::string fraction_;       // no trailing zeros
};

}  // namespace morva
