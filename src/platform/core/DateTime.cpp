/*
 * Converts between a count of days, calendar parts and text. Parts stand in the middle: FromParts
 * checks them and packs them into one double, Decode unpacks it, Format writes from Decode, and
 * the parsers end in FromParts. The civil functions count from 01/01/1970, and kUnixEpochDays
 * shifts that to the day zero of the class. Malformed text gives nullopt, while bad parts given to
 * FromParts raise MorvaError.
 */
#include "platform/core/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/core/Calendario.h"
#include "platform/core/MorvaError.h"

namespace morva {
namespace calendario {

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is taken to begin in March, which puts the leap day at its end; January and February
  // therefore belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are lowered first to round down: year -1
  // falls in era -1, as year 399 of it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The fraction gives the days before a month counted from March: April is month 1 and gives 155
  // / 5 = 31, May gives 308 / 5 = 61.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 01/03/0000 and 01/01/1970.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365. The last term matters on the final day of an
  // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 10 and 11 counted from March are January and February, for which the next line adds
  // back the year that DaysFromCivil takes off.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By this rule 2000 is a leap year and 1900 is not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace calendario

using calendario::CivilFromDays;
using calendario::DaysFromCivil;
using calendario::DaysInMonth;

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kUnixEpochDays = 25'569;  // 01/01/1970 as a day count


std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Reads 1..maxDigits digits at text[i]; -1 when there is none.
int ReadNumber(std::string_view text, size_t& i, size_t maxDigits, size_t* count = nullptr) {
  size_t n = 0;
  int v = 0;
  // Digits beyond maxDigits stay unread at i, so the caller's test for a separator or the end
  // rejects them; the limit also keeps v from overflowing.
  while (i < text.size() && n < maxDigits && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i++] - '0');
    ++n;
  }
  if (count) *count = n;
  return n == 0 ? -1 : v;
}

// " hh:nn[:ss[.zzz]]" from i to the end; false when malformed.
bool ReadTime(std::string_view text, size_t i, DateTime::Parts& p) {
  // A text that ends after the date leaves the time parts at midnight.
  if (i == text.size()) return true;
  p.hour = ReadNumber(text, i, 2);
  if (p.hour < 0 || i >= text.size() || text[i++] != ':') return false;
  p.minute = ReadNumber(text, i, 2);
  if (p.minute < 0) return false;
  if (i < text.size() && text[i] == ':') {
    ++i;
    p.second = ReadNumber(text, i, 2);
    if (p.second < 0) return false;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
      ++i;
      size_t n = 0;
      // These digits are a decimal fraction, so the loop below scales them by how many were read:
      // ".5" becomes 500 and ".05" becomes 50. A fourth digit fails the test for the end.
      p.millisecond = ReadNumber(text, i, 3, &n);
      if (p.millisecond < 0) return false;
      while (n++ < 3) p.millisecond *= 10;
    }
  }
  return i == text.size() && p.hour < 24 && p.minute < 60 && p.second < 60;
}

}  // namespace

bool DateTime::IsValidDate(int y, int m, int d) {
  // The month is tested before DaysInMonth is called, because that function uses it as an array
  // index.
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

DateTime DateTime::FromParts(const Parts& p) {
  if (!IsValidDate(p.year, p.month, p.day) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 ||
      p.millisecond > 999)
    throw MorvaError("Data ou hora inválida");
  // The whole part names the day and the size of the fraction gives the time: 30/12/1899 06:00 is
  // 0.25, and 29/12/1899 06:00 is -1.25, not -0.75.
  const double day = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) + kUnixEpochDays);
  const double time =
      static_cast<double>(((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond) /
      kMsPerDay;
  // Before 30/12/1899 the time fraction still counts forward from the day.
  return DateTime(day >= 0 ? day + time : day - time);
}

DateTime DateTime::FromDate(int year, int month, int day) {
  Parts p;
  p.year = year, p.month = month, p.day = day;
  return FromParts(p);
}

DateTime DateTime::Now() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  Parts p;
  p.year = local.tm_year + 1900, p.month = local.tm_mon + 1, p.day = local.tm_mday;
  // The C library may report a leap second as 60, which FromParts would refuse.
  p.hour = local.tm_hour, p.minute = local.tm_min, p.second = std::min(local.tm_sec, 59);
  p.millisecond = static_cast<int>(ms % 1000);
  return FromParts(p);
}

// Truncation toward zero suits negative counts too: -1.25 gives -1, the same day at midnight.
DateTime DateTime::DateOnly() const { return DateTime(std::trunc(days_)); }

DateTime::Parts DateTime::Decode() const {
  int64_t day = static_cast<int64_t>(std::trunc(days_));
  // Rounding to whole milliseconds absorbs the error of the binary fraction: 0.75 gives
  // 64,800,000, which is 18:00.
  int64_t ms = std::llround(std::fabs(days_ - static_cast<double>(day)) * kMsPerDay);
  if (ms >= kMsPerDay) {  // a fraction that rounds to the next midnight
    ms -= kMsPerDay;
    day += days_ >= 0 ? 1 : -1;
  }
  Parts p;
  CivilFromDays(day - kUnixEpochDays, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.hour = static_cast<int>(ms / 3600000);
  return p;
}

std::string DateTime::Format(std::string_view fmt) const {
  const Parts p = Decode();
  std::string out;
  bool afterHour = false;
  for (size_t i = 0; i < fmt.size();) {
    const char c = fmt[i];
    const char lc = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (c == '\'' || c == '"') {
      // A quote left open takes the rest of the format as literal text.
      const size_t end = fmt.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? fmt.size() : end;
      out.append(fmt.substr(i + 1, stop - i - 1));
      i = stop == fmt.size() ? stop : stop + 1;
      continue;
    }
    size_t run = 0;
    while (i + run < fmt.size() && (fmt[i + run] | 0x20) == lc) ++run;
    switch (lc) {
      case 'd':
        out += run >= 2 ? Pad(p.day, 2) : std::to_string(p.day);
        afterHour = false;
        break;
      case 'm': {
        // In "hh:mm" the colon leaves afterHour set, so "mm" gives minutes; in "dd/mm" it gives
        // the month. Each token other than the hour clears the flag.
        const int v = afterHour ? p.minute : p.month;
        out += run >= 2 ? Pad(v, 2) : std::to_string(v);
        afterHour = false;
        break;
      }
      case 'y':
        out += run >= 3 ? Pad(p.year, 4) : Pad(p.year % 100, 2);
        afterHour = false;
        break;
      case 'h':
        out += run >= 2 ? Pad(p.hour, 2) : std::to_string(p.hour);
        afterHour = true;
        break;
      case 'n':
        out += run >= 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
        afterHour = false;
        break;
      case 's':
        out += run >= 2 ? Pad(p.second, 2) : std::to_string(p.second);
        afterHour = false;
        break;
      case 'z':
        out += run >= 3 ? Pad(p.millisecond, 3) : std::to_string(p.millisecond);
        afterHour = false;
        break;
      default:
        out.append(fmt.substr(i, run));
        break;
    }
    i += run;
  }
  return out;
}

std::string DateTime::ToDateText() const { return Format("dd/mm/yyyy"); }
std::string DateTime::ToIsoDate() const { return Format("yyyy-mm-dd"); }

std::string DateTime::ToText() const {
  const Parts p = Decode();
  // The test uses the decoded parts, so a value that rounds to midnight shows no time. Half a
  // second past midnight still prints as 00:00:00.
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0) return ToDateText();
  return Format("dd/mm/yyyy hh:nn:ss");
}

std::optional<DateTime> DateTime::ParseText(std::string_view text) {
  size_t i = 0, yearDigits = 0;
  Parts p;
  p.day = ReadNumber(text, i, 2);
  if (p.day < 0 || i >= text.size() || text[i++] != '/') return std::nullopt;
  p.month = ReadNumber(text, i, 2);
  if (p.month < 0 || i >= text.size() || text[i++] != '/') return std::nullopt;
  p.year = ReadNumber(text, i, 4, &yearDigits);
  // Two-digit years split at 50: 49 is 2049 and 50 is 1950. One or three digits are refused.
  if (p.year < 0 || (yearDigits != 2 && yearDigits != 4)) return std::nullopt;
  if (yearDigits == 2) p.year += p.year < 50 ? 2000 : 1900;
  if (i < text.size()) {
    if (text[i] != ' ') return std::nullopt;
    while (i < text.size() && text[i] == ' ') ++i;
  }
  // Both checks come before FromParts, so a date such as 31/02 gives nullopt instead of raising.
  if (!IsValidDate(p.year, p.month, p.day) || !ReadTime(text, i, p)) return std::nullopt;
  return FromParts(p);
}

std::optional<DateTime> DateTime::ParseIso(std::string_view text) {
  size_t i = 0, n = 0;
  Parts p;
  p.year = ReadNumber(text, i, 4, &n);
  // The digit count is compared as well as the value, so "2024-1-05" is refused, unlike the
  // one-digit months ParseText takes.
  if (n != 4 || i >= text.size() || text[i++] != '-') return std::nullopt;
  p.month = ReadNumber(text, i, 2, &n);
  if (n != 2 || i >= text.size() || text[i++] != '-') return std::nullopt;
  p.day = ReadNumber(text, i, 2, &n);
  if (n != 2) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'T' && text[i] != ' ') return std::nullopt;
    ++i;
  }
  if (!IsValidDate(p.year, p.month, p.day) || !ReadTime(text, i, p)) return std::nullopt;
  return FromParts(p);
}

}  // namespace morva
