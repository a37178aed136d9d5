#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morva {

// A date and time as the host keeps it: days since 30/12/1899, the time of day as fraction.
class DateTime {
 public:
  struct Parts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
  };

  DateTime() = default;
  explicit DateTime(double days) : days_(days) {}
  // Raises MorvaError when a part is out of range (month 13, 31/02 ...).
  static DateTime FromParts(const Parts& parts);
  static DateTime FromDate(int year, int month, int day);
  static DateTime Now();  // local time of the workstation
  static bool IsValidDate(int year, int month, int day);

  double Days() const { return days_; }
  DateTime DateOnly() const;
  Parts Decode() const;

  // Tokens: d dd m mm yy yyyy h hh n nn s ss z zzz ("m"/"mm" right after an hour token are
  // minutes), text in single or double quotes as written; any other character as written.
  std::string Format(std::string_view format) const;
  std::string ToDateText() const;  // "dd/mm/yyyy"
  std::string ToIsoDate() const;   // "yyyy-mm-dd"
  // The regional text form: the date, followed by " hh:nn:ss" when the time is not midnight.
  std::string ToText() const;

  // "dd/mm/yyyy" (day and month of one or two digits, year of two or four), optionally
  // followed by " hh:nn[:ss[.zzz]]"; nullopt when the text is not a valid date.
  static std::optional<DateTime> ParseText(std::string_view text);
  // "yyyy-mm-dd", optionally followed by "T" or a blank and "hh:nn[:ss[.zzz]]".
  static std::optional<DateTime> ParseIso(std::string_view text);

  bool operator==(const DateTime& o) const { return days_ == o.days_; }
  auto operator<=>(const DateTime& o) const { return days_ <=> o.days_; }

 private:
  double days_ = 0;
};

}  // namespace morva
