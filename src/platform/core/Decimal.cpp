/*
 * Keeps a number as a sign and two strings of decimal digits, so that printing, rounding and
 * comparing work on the digits without binary error. Parse sets the form the rest relies on: no
 * leading zeros but a lone 0, no trailing zeros in the fraction and no sign on zero. FromDouble
 * passes through Parse to get it, and the integer factories produce it directly. Compare and
 * ToInt64 would answer wrongly on digits in another form.
 */
#include "platform/core/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/MorvaError.h"

namespace morva {

Decimal Decimal::FromInt64(int64_t value) {
  Decimal d;
  d.negative_ = value < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart; it gives
  // 9223372036854775808.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
  d.integer_ = std::to_string(magnitude);
  return d;
}

Decimal Decimal::FromUInt64(uint64_t value) {
  Decimal d;
  d.integer_ = std::to_string(value);
  return d;
}

Decimal Decimal::FromDouble(double value) {
  if (!std::isfinite(value)) throw MorvaError("Valor de ponto flutuante inválido (infinito ou NaN)");
  // The shortest round-trip digits in scientific form fit a small buffer at any magnitude;
  // the plain notation is laid out from them, so 1e308 and 5e-324 keep all their digits.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (res.ec != std::errc()) throw MorvaError("Valor de ponto flutuante inválido");
  const std::string_view text(buf, res.ptr - buf);
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits.push_back(c);
  int exponent = 0;
  // from_chars does not accept a plus sign, so the one in "1.5e+02" is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // The decimal point stands after `point` digits of `digits`.
  const long point = static_cast<long>(exponent) + 1;
  std::string plain = value < 0 ? "-" : "";
  // For 1.5e-03 the digits are "15" and point is -2, which gives "0." + "00" + "15".
  if (point <= 0) {
    plain += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // For 1.5e+02 point is 3 with two digits, so one zero is added: "150".
    plain += digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    plain += digits.substr(0, point) + "." + digits.substr(point);
  }
  return *Parse(plain);
}

std::optional<Decimal> Decimal::Parse(std::string_view text, char sep) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string integer, fraction;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') integer.push_back(text[i++]);
  if (i < text.size() && text[i] == sep) {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction.push_back(text[i++]);
  }
  // One side of the separator may be empty, as in ".5" or "5.", but not both, and anything left
  // over refuses the text.
  if (i != text.size() || (integer.empty() && fraction.empty())) return std::nullopt;
  Decimal d;
  const size_t nz = integer.find_first_not_of('0');
  d.integer_ = nz == std::string::npos ? "0" : integer.substr(nz);
  const size_t last = fraction.find_last_not_of('0');
  d.fraction_ = last == std::string::npos ? "" : fraction.substr(0, last + 1);
  // A zero drops its sign, since Compare looks at signs first and would otherwise put -0.00 below
  // 0.
  d.negative_ = negative && !d.IsZero();
  return d;
}

std::string Decimal::ToString(char sep) const {
  std::string out = negative_ ? "-" : "";
  out += integer_;
  if (!fraction_.empty()) {
    out.push_back(sep);
    out += fraction_;
  }
  return out;
}

std::string Decimal::ToFixed(int decimals, char sep) const {
  const size_t places = decimals > 0 ? static_cast<size_t>(decimals) : 0;
  // Integer and kept fraction form one run of digits, so a carry can cross the decimal point; a
  // negative count of decimals counts as 0.
  std::string digits = integer_ + fraction_.substr(0, std::min(places, fraction_.size()));
  digits.append(places - std::min(places, fraction_.size()), '0');
  // The first dropped digit decides, with halves going away from zero: 2.345 to two places is
  // 2.35, and -2.345 is -2.35.
  if (fraction_.size() > places && fraction_[places] >= '5') {
    // Nines turn to zeros until a digit can take the carry: 9.996 to two places goes from "999" to
    // "000" to "1000", printed as 10.00.
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i - 1];
  }
  // A value rounded down to nothing loses its minus: -0.004 to two places is 0.00.
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string out = negative_ && !zero ? "-" : "";
  out += digits.substr(0, digits.size() - places);
  if (places > 0) {
    out.push_back(sep);
    out += digits.substr(digits.size() - places);
  }
  return out;
}

double Decimal::ToDouble() const {
  const std::string text = ToString('.');
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

int64_t Decimal::ToInt64() const {
  // Round half to even on the digits themselves.
  std::string digits = integer_;
  bool up = false;
  if (!fraction_.empty()) {
    const char first = fraction_[0];
    // The fraction has no trailing zeros, so a digit after the 5 means more than half: 2.51 gives
    // 3, while 2.5 gives 2 and 3.5 gives 4.
    if (first > '5' || (first == '5' && fraction_.size() > 1)) {
      up = true;
    } else if (first == '5') {
      up = ((digits.back() - '0') % 2) == 1;
    }
  }
  unsigned __int128 magnitude = 0;
  for (char c : digits) {
    magnitude = magnitude * 10 + (c - '0');
    // Stopping past 2^64 keeps a long number from overflowing 128 bits; the value is already
    // beyond the limit and raises below.
    if (magnitude > (static_cast<unsigned __int128>(1) << 64)) break;
  }
  if (up) magnitude += 1;
  // The negative side reaches one further, to -2^63.
  const unsigned __int128 limit =
      static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (negative_ ? 1 : 0);
  if (magnitude > limit) throw MorvaError("Valor fora do intervalo de um inteiro: " + ToString());
  if (negative_) return static_cast<int64_t>(0 - static_cast<uint64_t>(magnitude));
  return static_cast<int64_t>(magnitude);
}

int Decimal::Compare(const Decimal& other) const {
  if (negative_ != other.negative_) return negative_ ? -1 : 1;
  int magnitude;
  // Without leading zeros, the longer integer part is the larger.
  if (integer_.size() != other.integer_.size()) {
    magnitude = integer_.size() < other.integer_.size() ? -1 : 1;
  } else if (int c = integer_.compare(other.integer_); c != 0) {
    magnitude = c < 0 ? -1 : 1;
  } else {
    // Fractions compare as text from the left: "5" is above "45", and "5" is below "51".
    const int f = fraction_.compare(other.fraction_);
    magnitude = f == 0 ? 0 : (f < 0 ? -1 : 1);
  }
  return negative_ ? -magnitude : magnitude;
}

}  // namespace morva
