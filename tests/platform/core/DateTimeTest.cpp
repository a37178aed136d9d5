/*
 * Checks that parts, day numbers and text describe the same moment. A value counts days from the
 * epoch, with the time of day as the fraction. Building an impossible date from parts throws,
 * while parsing bad text gives an empty optional, so callers handle the two differently.
 */
#include <gtest/gtest.h>

#include "platform/core/DateTime.h"
#include "platform/core/MorvaError.h"

namespace morva {
namespace {

DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  DateTime::Parts p;
  p.year = y, p.month = mo, p.day = d, p.hour = h, p.minute = mi, p.second = s,
  p.millisecond = ms;
  return DateTime::FromParts(p);
}

TEST(DateTime, DayCountMatchesTheHostsEpoch) {
  EXPECT_EQ(At(1899, 12, 30).Days(), 0);
  EXPECT_EQ(At(1900, 1, 1).Days(), 2);
  EXPECT_EQ(At(2000, 1, 1).Days(), 36526);
  // 18 hours are 18/24 of a day, hence .75.
  EXPECT_DOUBLE_EQ(At(2024, 3, 1, 18).Days(), 45352.75);
  // Before the epoch the sign belongs to the day and the fraction still counts forward from
  // midnight: day -1 at 06:00 is -1.25, not -0.75.
  EXPECT_EQ(At(1899, 12, 29, 6).Days(), -1.25);
  const DateTime::Parts p = At(1899, 12, 29, 6).Decode();
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 6);
}

TEST(DateTime, FormatsWithTheTokensInUse) {
  const DateTime t = At(2024, 2, 9, 7, 5, 3, 42);
  const std::pair<const char*, const char*> cases[] = {
      {"dd/mm/yyyy", "09/02/2024"},
      {"yyyy-mm-dd", "2024-02-09"},
      {"yyyy-mm-dd'T'hh:nn:ss.zzz", "2024-02-09T07:05:03.042"},
      {"dd/mm/yyyy  hh:mm:ss", "09/02/2024  07:05:03"},  // mm after hh is minutes
      {"d/m/yy h:n:s z", "9/2/24 7:5:3 42"},
      {"yyyymmdd\"x\"", "20240209x"},
  };
  // Single letters print without padding, and quoted text is copied as it stands.
  for (const auto& [fmt, out] : cases) EXPECT_EQ(t.Format(fmt), out) << fmt;
  EXPECT_EQ(t.ToText(), "09/02/2024 07:05:03");
  EXPECT_EQ(At(2024, 2, 9).ToText(), "09/02/2024");
}

TEST(DateTime, MillisecondRoundingNeverShowsSixtySeconds) {
  // This is 0.2 ms before midnight. Rounding to whole milliseconds reaches 24:00, which must carry
  // into the next day.
  const DateTime almostMidnight(At(2024, 1, 1).Days() + (86400000.0 - 0.2) / 86400000.0);
  EXPECT_EQ(almostMidnight.Format("dd/mm/yyyy hh:nn:ss.zzz"), "02/01/2024 00:00:00.000");
}

TEST(DateTime, ParsesTextAndDetectsInvalidDates) {
  struct Case { const char* text; bool valid; const char* iso; };
  const Case cases[] = {
      {"09/02/2024", true, "2024-02-09T00:00:00.000"},
      {"9/2/2024", true, "2024-02-09T00:00:00.000"},
      {"29/02/2024 13:45", true, "2024-02-29T13:45:00.000"},
      {"01/01/24 23:59:59.5", true, "2024-01-01T23:59:59.500"},
      {"29/02/2023", false, ""},
      {"31/04/2024", false, ""},
      {"00/01/2024", false, ""},
      {"01/13/2024", false, ""},
      {"01/01/2024 24:00", false, ""},
      {"01/01/2024x", false, ""},
      {"2024-01-01", false, ""},
      {"", false, ""},
      {"  /  /    ", false, ""},
  };
  // A two-digit year 24 means 2024, and the fraction .5 means 500 ms, not 5.
  for (const Case& c : cases) {
    const auto d = DateTime::ParseText(c.text);
    EXPECT_EQ(d.has_value(), c.valid) << c.text;
    // A wrong result is already reported above; the check avoids reading an empty optional.
    if (d) {
      EXPECT_EQ(d->Format("yyyy-mm-dd'T'hh:nn:ss.zzz"), c.iso) << c.text;
    }
  }
  EXPECT_EQ(DateTime::ParseIso("2024-05-06T10:11:12.013")->Format("dd/mm/yyyy hh:nn:ss.zzz"),
            "06/05/2024 10:11:12.013");
  // ISO text needs two-digit months and days, unlike the day-first form, which accepts 9/2/2024.
  EXPECT_FALSE(DateTime::ParseIso("2024-5-6"));
  EXPECT_THROW(At(2023, 2, 29), MorvaError);
}

}  // namespace
}  // namespace morva
