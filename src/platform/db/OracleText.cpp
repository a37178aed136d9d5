/*
 * Computes Oracle's RPAD/LPAD, TO_CHAR, MONTHS_BETWEEN and ADD_MONTHS on the platform's values.
 * OracleToChar settles the separators, answers numbers and texts without a model itself, and
 * passes dates to DateToChar and the rest to NumberToChar. The two month functions share DaysIn,
 * since both treat the last day of a month specially. Nothing is kept between calls, and a model
 * that cannot be read raises MorvaError with Oracle's error number.
 */
#include "platform/db/OracleText.h"

#include <cmath>

#include "platform/core/Decimal.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"

namespace morva::db {
namespace {

bool IsNullish(const Value& v) {
  return v.IsNull() || v.IsUnassigned() || (v.kind() == Value::Kind::Text && v.ToText().empty());
}

// m must be 1 to 12, as it indexes the table. Century years are leap only when divisible by 400:
// 2000 is, 1900 is not.
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::string DateToChar(const DateTime& d, std::string_view fmt) {
  const DateTime::Parts p = d.Decode();
  auto pad = [](int v, int w) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < w) s.insert(s.begin(), '0');
    return s;
  };
  std::string out;
  // Elements are matched on the upper-case copy, while quoted literals are taken from fmt, which
  // keeps their letter case. Both have the same length, so i serves for either.
  const std::string up = UpperAscii(fmt);
  for (size_t i = 0; i < up.size();) {
    // The chain below must try longer elements first: with YY before YYYY, the year 2024 would
    // come out as 2424. Likewise HH24 and HH12 come before HH.
    auto at = [&](const char* k) { return up.compare(i, std::char_traits<char>::length(k), k) == 0; };
    if (up[i] == '"') {
      const size_t end = fmt.find('"', i + 1);
      const size_t stop = end == std::string_view::npos ? fmt.size() : end;
      out.append(fmt.substr(i + 1, stop - i - 1));
      i = stop + 1;
    } else if (at("YYYY")) { out += pad(p.year, 4); i += 4; }
    else if (at("YY")) { out += pad(p.year % 100, 2); i += 2; }
    else if (at("MM")) { out += pad(p.month, 2); i += 2; }
    else if (at("DD")) { out += pad(p.day, 2); i += 2; }
    else if (at("HH24")) { out += pad(p.hour, 2); i += 4; }
    else if (at("HH12") || at("HH")) { out += pad(p.hour % 12 == 0 ? 12 : p.hour % 12, 2); i += at("HH12") ? 4 : 2; }
    else if (at("MI")) { out += pad(p.minute, 2); i += 2; }
    else if (at("SS")) { out += pad(p.second, 2); i += 2; }
    else if (std::string_view("/-:.,; ").find(up[i]) != std::string_view::npos) { out.push_back(fmt[i]); ++i; }
    else throw MorvaError("ORA-01821: formato de data não reconhecido: " + std::string(fmt));
  }
  return out;
}

// Splits model and value at the decimal point and lays the digits into the model. With dec ',' and
// group '.', 1234.5 under FM9G999D00 gives "1.234,50"; without FM a blank comes first.
std::string NumberToChar(double value, std::string_view fmt, char dec, char group) {
  std::string f = UpperAscii(fmt);
  bool fm = false;
  if (f.rfind("FM", 0) == 0) {
    fm = true;
    f = f.substr(2);
  }
  const size_t point = f.find_first_of("D.");
  const std::string intPart = f.substr(0, point);
  const std::string fracPart = point == std::string::npos ? "" : f.substr(point + 1);
  for (char c : intPart + fracPart)
    if (std::string_view("90,G").find(c) == std::string_view::npos)
      throw MorvaError("ORA-01481: formato de número inválido: " + std::string(fmt));
  int decimals = 0;
  for (char c : fracPart) decimals += (c == '9' || c == '0');
  int positions = 0, minDigits = 0;
  for (size_t i = 0; i < intPart.size(); ++i) {
    if (intPart[i] == '9' || intPart[i] == '0') {
      ++positions;
      if (intPart[i] == '0' && minDigits == 0) {
        // The first 0 makes its own position and those to its right mandatory: 9099 has four
        // positions and at least three digits, so 5 shows as 005.
        for (size_t k = i; k < intPart.size(); ++k) minDigits += (intPart[k] == '9' || intPart[k] == '0');
      }
    }
  }
  // Rounded on the decimal digits of the value, as the host rounds a NUMBER: every digit at
  // any magnitude, 2.675 to 2.68.
  std::string digits = Decimal::FromDouble(value).ToFixed(decimals);
  const bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  // With the point taken out, whole and decimal digits are split by count alone: "1234.50" becomes
  // "123450", then "1234" and "50".
  if (decimals > 0) digits.erase(digits.size() - decimals - 1, 1);
  std::string intDigits = digits.substr(0, digits.size() - decimals);
  const std::string fracDigits = digits.substr(digits.size() - decimals);
  // A model without a 0 before the point shows 0.5 as .50; without decimals the single 0 must
  // stay, or nothing would be shown.
  if (intDigits == "0" && minDigits == 0 && decimals > 0) intDigits.clear();
  while (static_cast<int>(intDigits.size()) < minDigits) intDigits.insert(intDigits.begin(), '0');
  // A number too wide for the model gives a row of # and never cut digits: 1234 under 999 is
  // "####".
  if (static_cast<int>(intDigits.size()) > positions) {
    return std::string(f.size() + 1, '#');
  }
  // Lay the digits right to left over the integer model, separators only between digits.
  std::string text;
  int d = static_cast<int>(intDigits.size()) - 1;
  // Stops when the digits run out, so 123 under 9G999 gets no leading separator. The width check
  // above ensures that there is a position for each digit.
  for (int i = static_cast<int>(intPart.size()) - 1; i >= 0 && d >= 0; --i) {
    const char c = intPart[i];
    if (c == ',' || c == 'G') {
      text.insert(text.begin(), c == 'G' ? group : ',');
    } else {
      text.insert(text.begin(), intDigits[d--]);
    }
  }
  if (point != std::string::npos) text += (f[point] == 'D' ? dec : '.') + fracDigits;
  // The sign goes right before the first character, and the padding below goes to its left. The
  // width is one more than the model, for that sign.
  text.insert(0, negative ? "-" : (fm ? "" : " "));
  if (!fm) {
    const size_t width = f.size() + 1;
    while (text.size() < width) text.insert(text.begin(), ' ');
  }
  return text;
}

}  // namespace

Value OracleRpad(const Value& text, const Value& length, const Value& pad, bool left) {
  if (IsNullish(text) || IsNullish(length)) return Value::Null();
  const int64_t n = length.ToInt64();
  if (n <= 0) return Value::Null();
  // Decoded first, so that length counts characters and not UTF-8 bytes, and a cut never splits
  // one.
  const std::u32string s = utf8::Decode(text.ToText());
  // Only an omitted pad means a blank. An empty one gives null, even where the text would merely
  // be cut.
  const std::u32string p = pad.IsUnassigned() ? U" " : utf8::Decode(pad.ToText());
  if (p.empty()) return Value::Null();
  // LPAD and RPAD cut alike: both keep the first n characters.
  if (static_cast<int64_t>(s.size()) >= n) return Value(utf8::Encode(s.substr(0, n)));
  // The pad repeats from its own start on either side: "ab" to 5 with "xy" is "abxyx", or "xyxab"
  // on the left.
  std::u32string fill;
  while (static_cast<int64_t>(fill.size() + s.size()) < n) fill += p[fill.size() % p.size()];
  return Value(utf8::Encode(left ? fill + s : s + fill));
}

Value OracleToChar(const Value& value, const Value& format, const Value& nls,
                   std::string_view sessionNumericChars) {
  if (IsNullish(value)) return Value::Null();
  char dec = sessionNumericChars.size() >= 2 ? sessionNumericChars[0] : '.';
  char group = sessionNumericChars.size() >= 2 ? sessionNumericChars[1] : ',';
  if (!IsNullish(nls)) {
    const std::string n = nls.ToText();
    const size_t eq = n.find('=');
    std::string chars = eq == std::string::npos ? "" : Trim(n.substr(eq + 1));
    // Drops the opening quote, so that of ',.' the comma becomes the decimal sign and the point
    // the group separator. With fewer than two characters the session's pair stays.
    if (chars.size() >= 2 && chars.front() == '\'') chars = chars.substr(1);
    if (chars.size() >= 2) dec = chars[0], group = chars[1];
  }
  if (value.kind() == Value::Kind::DateTime) {
    const std::string fmt = IsNullish(format) ? "DD/MM/YYYY" : format.ToText();
    return Value(DateToChar(value.ToDateTime(), fmt));
  }
  if (value.kind() == Value::Kind::Text && IsNullish(format)) return value;
  if (IsNullish(format)) {
    std::string text = value.ToDecimal().ToString(dec);
    // Without a model Oracle omits the zero before the decimal sign: 0.5 reads .5 and -0.5 reads
    // -.5, while a plain 0 stays.
    if (text.rfind("0", 0) == 0 && text.size() > 1 && text[1] == dec) text.erase(0, 1);
    if (text.rfind("-0", 0) == 0 && text.size() > 2 && text[2] == dec) text.erase(1, 1);
    return Value(text);
  }
  return Value(NumberToChar(value.ToDouble(), format.ToText(), dec, group));
}

double OracleMonthsBetween(const DateTime& d1, const DateTime& d2) {
  const DateTime::Parts a = d1.Decode(), b = d2.Decode();
  const int months = (a.year - b.year) * 12 + (a.month - b.month);
  const bool lastA = a.day == DaysIn(a.year, a.month), lastB = b.day == DaysIn(b.year, b.month);
  // The same day, or the last day in both months, gives whole months and ignores the time of day:
  // 28 February 2023 against 31 January 2023 is exactly 1.
  if (a.day == b.day || (lastA && lastB)) return months;
  const double timeA = d1.Days() - std::trunc(d1.Days());
  const double timeB = d2.Days() - std::trunc(d2.Days());
  // The fraction may be negative and then takes from the months: 1 March against 15 January, both
  // at midnight, is 2 - 14/31, about 1.55.
  return months + ((a.day - b.day) + (timeA - timeB)) / 31.0;
}

DateTime OracleAddMonths(const DateTime& d, int months) {
  DateTime::Parts p = d.Decode();
  const bool last = p.day == DaysIn(p.year, p.month);
  // Counting months from zero lets division carry the year: November 2023 plus 3 is 24289, which
  // is year 2024, remainder 1, so February.
  int total = p.year * 12 + (p.month - 1) + months;
  p.year = total / 12;
  p.month = total % 12 + 1;
  const int dim = DaysIn(p.year, p.month);
  // A month's last day stays the last day: 28 February 2023 plus one month is 31 March. Other days
  // are cut to the month's length, and the time of day is kept.
  if (last || p.day > dim) p.day = dim;
  return DateTime::FromParts(p);
}

}  // namespace morva::db
