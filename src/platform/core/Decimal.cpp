#include "platform/core/Decimal.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/MorvaError.h"

namespace morva {

Decimal Decimal::FromInt64(int64_t value) {
  Decimal d;
  d.negative_ = value < 0;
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
  if (!std::isfinite(value)) throw MorvaError("Valor de ponto flutuante inválido");
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return *Parse(std::string_view(buf, res.ptr - buf));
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
  if (i != text.size() || (integer.empty() && fraction.empty())) return std::nullopt;
  Decimal d;
  const size_t nz = integer.find_first_not_of('0');
  d.integer_ = nz == std::string::npos ? "0" : integer.substr(nz);
  const size_t last = fraction.find_last_not_of('0');
  d.fraction_ = last == std::string::npos ? "" : fraction.substr(0, last + 1);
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
    if (first > '5' || (first == '5' && fraction_.size() > 1)) {
      up = true;
    } else if (first == '5') {
      up = ((digits.back() - '0') % 2) == 1;
    }
  }
  unsigned __int128 magnitude = 0;
  for (char c : digits) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > (static_cast<unsigned __int128>(1) << 64)) break;
  }
  if (up) magnitude += 1;
  const unsigned __int128 limit =
      static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (negative_ ? 1 : 0);
  if (magnitude > limit) throw MorvaError("Valor fora do intervalo de um inteiro: " + ToString());
  if (negative_) return static_cast<int64_t>(0 - static_cast<uint64_t>(magnitude));
  return static_cast<int64_t>(magnitude);
}

int Decimal::Compare(const Decimal& other) const {
  if (negative_ != other.negative_) return negative_ ? -1 : 1;
  int magnitude;
  if (integer_.size() != other.integer_.size()) {
    magnitude = integer_.size() < other.integer_.size() ? -1 : 1;
  } else if (int c = integer_.compare(other.integer_); c != 0) {
    magnitude = c < 0 ? -1 : 1;
  } else {
    const int f = fraction_.compare(other.fraction_);
    magnitude = f == 0 ? 0 : (f < 0 ? -1 : 1);
  }
  return negative_ ? -magnitude : magnitude;
}

}  // namespace morva
