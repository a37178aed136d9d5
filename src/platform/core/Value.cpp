#include "platform/core/Value.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/FormatoRegional.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"

namespace morva {
namespace {

bool IsUnsignedWidth(IntWidth w) {
  return w == IntWidth::U8 || w == IntWidth::U16 || w == IntWidth::U32 || w == IntWidth::U64;
}

// The host's general float text: 15 significant digits, exponent as "E-5".
std::string FloatText(double v, char sep) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = sep;
  // %G signs the exponent and pads it to two digits; the plus and the leading zeros are dropped
  // here, so "1E-05" becomes "1E-5" and "1E+20" becomes "1E20".
  const size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    std::string sign = exponent[0] == '-' ? "-" : "";
    exponent = exponent.substr(1);
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    s = mantissa + "E" + sign + exponent;
  }
  return s;
}

double RoundHalfEven(double v) { return std::nearbyint(v); }

[[noreturn]] void NullToNumber() {
  throw MorvaError("Não é possível converter um valor nulo em número");
}

morva::Decimal ParseNumberText(const std::string& text) {
  const std::string t = Trim(text);
  const char sep = FormatoRegional::Atual().decimalSeparator;
  if (auto d = morva::Decimal::Parse(t, sep)) return *d;
  throw MorvaError("'" + text + "' não é um número válido");
}

}  // namespace

Value Value::Null() { return Value(Data(NullTag{})); }

Value Value::Integer(int64_t v, IntWidth width) {
  // The cast keeps the sign in two's complement, so -1 is stored as 64 one bits whatever the
  // width. The width is only recorded: the value is not cut to it.
  return Value(Data(Int{static_cast<uint64_t>(v), width}));
}

Value Value::Unsigned(uint64_t v, IntWidth width) { return Value(Data(Int{v, width})); }

Value Value::Boolean(bool v) { return Value(Data(v)); }

Value Value::CurrencyScaled(int64_t scaled) { return Value(Data(Money{scaled})); }

// The variant's index is the kind, so the enumerators of Kind must stay in the same order as the
// alternatives of Data.
Value::Kind Value::kind() const { return static_cast<Kind>(data_.index()); }

bool Value::IsNumeric() const {
  const Kind k = kind();
  return k == Kind::Integer || k == Kind::Float || k == Kind::Decimal || k == Kind::Currency;
}

IntWidth Value::intWidth() const {
  if (auto* i = std::get_if<Int>(&data_)) return i->width;
  return IntWidth::S32;
}

morva::Decimal Value::ToDecimal() const {
  switch (kind()) {
    case Kind::Unassigned:
      return {};
    case Kind::Null:
      // NullToNumber does not return, so this case cannot run into the next.
      NullToNumber();
    case Kind::Integer: {
      const Int& i = std::get<Int>(data_);
      return IsUnsignedWidth(i.width) ? morva::Decimal::FromUInt64(i.bits)
                                      : morva::Decimal::FromInt64(static_cast<int64_t>(i.bits));
    }
    case Kind::Float:
      return morva::Decimal::FromDouble(std::get<double>(data_));
    case Kind::Decimal:
      return std::get<morva::Decimal>(data_);
    case Kind::Currency: {
      const int64_t s = std::get<Money>(data_).scaled;
      // Negating as unsigned also works for the lowest int64_t, whose magnitude has no signed
      // form.
      const uint64_t mag = s < 0 ? 0 - static_cast<uint64_t>(s) : s;
      // Adding 10000 and cutting the first digit keeps the zeros of the fraction: -10050 has
      // magnitude 10050, which gives 1 and 50, then "10050" cut to "0050", so the text is
      // "-1.0050". It is built with a point, whatever the regional separator.
      std::string text = (s < 0 ? "-" : "") + std::to_string(mag / 10000) + "." +
                         std::to_string(10000 + mag % 10000).substr(1);
      return *morva::Decimal::Parse(text);
    }
    case Kind::Boolean:
      return morva::Decimal::FromInt64(std::get<bool>(data_) ? 1 : 0);
    case Kind::Text:
      return ParseNumberText(std::get<std::string>(data_));
    case Kind::DateTime:
      return morva::Decimal::FromDouble(std::get<morva::DateTime>(data_).Days());
  }
  return {};
}

int64_t Value::ToInt64() const {
  switch (kind()) {
    case Kind::Unassigned:
      return 0;
    case Kind::Null:
      NullToNumber();
    case Kind::Integer:
      return static_cast<int64_t>(std::get<Int>(data_).bits);
    case Kind::Float: {
      const double v = std::get<double>(data_);
      // Must come before the cast, which is undefined for NaN, infinities and values out of range.
      // The limit is 2^63, and values at either end, +2^63 or -2^63, are refused.
      if (!std::isfinite(v) || std::fabs(v) >= 9.2233720368547758e18)
        throw MorvaError("Valor fora do intervalo de um inteiro: " + FloatText(v, '.'));
      return static_cast<int64_t>(RoundHalfEven(v));
    }
    case Kind::Boolean:
      return std::get<bool>(data_) ? 1 : 0;
    default:
      // Decimal, currency, text and date values get here; a text that is no number raises inside
      // ToDecimal.
      return ToDecimal().ToInt64();
  }
}

int32_t Value::ToInt32() const {
  const int64_t v = ToInt64();
  // Checked on the 64-bit result, so an unsigned 3000000000 raises instead of turning negative.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw MorvaError("Valor fora do intervalo de um inteiro: " + std::to_string(v));
  return static_cast<int32_t>(v);
}

double Value::ToDouble() const {
  switch (kind()) {
    case Kind::Unassigned:
      return 0;
    case Kind::Null:
      NullToNumber();
    case Kind::Integer: {
      const Int& i = std::get<Int>(data_);
      return IsUnsignedWidth(i.width) ? static_cast<double>(i.bits)
                                      : static_cast<double>(static_cast<int64_t>(i.bits));
    }
    case Kind::Float:
      return std::get<double>(data_);
    case Kind::Currency:
      return static_cast<double>(std::get<Money>(data_).scaled) / 10000.0;
    case Kind::DateTime:
      return std::get<morva::DateTime>(data_).Days();
    case Kind::Boolean:
      return std::get<bool>(data_) ? 1 : 0;
    default:
      return ToDecimal().ToDouble();
  }
}

bool Value::ToBool() const {
  switch (kind()) {
    case Kind::Unassigned:
    case Kind::Null:
      return false;
    case Kind::Boolean:
      return std::get<bool>(data_);
    case Kind::Text: {
      const std::string& s = std::get<std::string>(data_);
      // Only the first character counts and nothing is trimmed: "10" is true, while "2" and " 1"
      // are false.
      return !s.empty() && std::string_view("SsYyTt1").find(s[0]) != std::string_view::npos;
    }
    default:
      return ToDouble() != 0;
  }
}

std::string Value::ToText() const {
  const char sep = FormatoRegional::Atual().decimalSeparator;
  switch (kind()) {
    case Kind::Unassigned:
    case Kind::Null:
      return {};
    case Kind::Integer: {
      const Int& i = std::get<Int>(data_);
      return IsUnsignedWidth(i.width) ? std::to_string(i.bits)
                                      : std::to_string(static_cast<int64_t>(i.bits));
    }
    case Kind::Float:
      return FloatText(std::get<double>(data_), sep);
    case Kind::Decimal:
      return std::get<morva::Decimal>(data_).ToString(sep);
    case Kind::Currency:
      return ToDecimal().ToString(sep);
    case Kind::Boolean:
      return std::get<bool>(data_) ? "True" : "False";
    case Kind::Text:
      return std::get<std::string>(data_);
    case Kind::DateTime:
      return std::get<morva::DateTime>(data_).ToText();
  }
  return {};
}

morva::DateTime Value::ToDateTime() const {
  switch (kind()) {
    case Kind::Null:
      throw MorvaError("Não é possível converter um valor nulo em data");
    case Kind::DateTime:
      return std::get<morva::DateTime>(data_);
    case Kind::Text: {
      const std::string& s = std::get<std::string>(data_);
      if (auto d = morva::DateTime::ParseText(Trim(s))) return *d;
      throw MorvaError("'" + s + "' não é uma data válida");
    }
    default:
      // Numbers are taken as a count of days. An unassigned value also gets here and becomes day 0
      // instead of raising.
      return morva::DateTime(ToDouble());
  }
}

bool operator==(const Value& a, const Value& b) {
  using K = Value::Kind;
  const K ka = a.kind(), kb = b.kind();
  // Comes first because the conversions below raise for a null.
  if (ka == K::Null || kb == K::Null) return ka == kb;
  // An unassigned value equals whatever reads as empty for its kind: another unassigned value,
  // empty text, false, or a zero number or date.
  if (ka == K::Unassigned || kb == K::Unassigned) {
    const Value& other = ka == K::Unassigned ? b : a;
    switch (other.kind()) {
      case K::Unassigned:
        return true;
      case K::Text:
        return other.ToText().empty();
      case K::Boolean:
        return !other.ToBool();
      default:
        return other.ToDouble() == 0;
    }
  }
  if (ka == K::Text && kb == K::Text) return a.ToText() == b.ToText();
  if (ka == K::Text || kb == K::Text) {
    // Text against a number or date compares as numbers when the text reads as one.
    const Value& text = ka == K::Text ? a : b;
    const Value& other = ka == K::Text ? b : a;
    if (other.kind() == K::DateTime) {
      // A text that does not parse as a date makes the two unequal; it raises nothing, unlike
      // ToDateTime.
      auto d = DateTime::ParseText(Trim(text.ToText()));
      return d && *d == other.ToDateTime();
    }
    auto d = morva::Decimal::Parse(Trim(text.ToText()), FormatoRegional::Atual().decimalSeparator);
    if (!d) return false;
    // The text counts as a number here, not by its first letter as in ToBool: "0" equals false,
    // and "5" equals true because IsZero() is false and ToBool() is true.
    if (other.kind() == K::Boolean) return d->IsZero() != other.ToBool();
    return *d == other.ToDecimal();
  }
  if (ka == K::Boolean || kb == K::Boolean) return a.ToBool() == b.ToBool();
  // One floating side brings both to double. The remaining pairs of integer, decimal and currency
  // compare as decimals, so integer 2 equals a currency scaled as 20000.
  if (ka == K::Float || kb == K::Float || ka == K::DateTime || kb == K::DateTime)
    return a.ToDouble() == b.ToDouble();
  return a.ToDecimal() == b.ToDecimal();
}

}  // namespace morva
