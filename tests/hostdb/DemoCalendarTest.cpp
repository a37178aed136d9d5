#include <gtest/gtest.h>

#include "hostdb/DemoCalendar.h"
#include "hostdb/DemoPlant.h"
#include "platform/core/DataSet.h"
#include "tests/support/TestDatabase.h"

namespace morva::hostdb {
namespace {

// A demo plant loaded for a day in the past, as a demo database left from an earlier day is.
class DemoCalendarTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    raw_ = database_->OpenRaw();
    DemoOptions o;
    o.date = kLoaded;
    o.days = 2;
    o.animalsPerDay = 40;
    o.station = "ESTACAO-DEMO";
    LoadDemoPlant(*raw_, o);
  }
  // Every date the plant holds, by table and record (nulls left out).
  std::vector<std::pair<std::string, DateTime>> Dates() {
    std::vector<std::pair<std::string, DateTime>> out;
    for (const char* sql :
         {"SELECT 'L' || ID_LOTE_ABATE, DATA FROM MORVA_PEC.LOTE_ABATE ORDER BY 1",
          "SELECT 'O' || ID_ORDEM_COMPRA_GADO, DATA_ABATE FROM MORVA_PEC.ORDEM_COMPRA_GADO ORDER BY 1",
          "SELECT 'R' || ID_RECEBIMENTO_GADO, DATA_RECEBIMENTO FROM MORVA_PEC.RECEBIMENTO_GADO ORDER BY 1",
          "SELECT 'D' || ID_DIA, DATA_NASCIMENTO FROM MORVA_PEC.DIA ORDER BY 1",
          "SELECT 'A' || ID_REGISTRO_ABATE, DATA_ABATE FROM MORVA_PEC.REGISTRO_ABATE ORDER BY 1"}) {
      DataSet d = raw_->Query(sql);
      for (d.First(); !d.Eof(); d.Next())
        if (!d.FieldValue(1).IsNull()) out.emplace_back(d.FieldText(0), d.FieldValue(1).ToDateTime());
    }
    return out;
  }
  int64_t LotsOn(const DateTime& day) {
    return raw_->Query("SELECT COUNT(*) FROM MORVA_PEC.LOTE_ABATE WHERE DATA = :D", {{"D", Value(day)}})
        .FieldValue(0)
        .ToInt64();
  }

  static inline const DateTime kLoaded = DateTime::FromDate(2026, 12, 13);
  std::unique_ptr<db::Connection> raw_;
};

TEST_P(DemoCalendarTest, AnOlderDemoDayMovesToTodayWithEveryDateOfThePlant) {
  const DateTime today = DateTime::FromDate(2027, 3, 1);  // across a year's and a month's end
  ASSERT_EQ(DemoDay(*raw_), kLoaded);
  const auto before = Dates();
  const int64_t lotsOfTheDay = LotsOn(kLoaded);
  ASSERT_GT(lotsOfTheDay, 0);
  ASSERT_GT(before.size(), 100u);

  EXPECT_EQ(MoveDemoToDay(*raw_, today), 78);
  EXPECT_EQ(DemoDay(*raw_), today);
  EXPECT_EQ(LotsOn(today), lotsOfTheDay);
  EXPECT_EQ(LotsOn(kLoaded), 0);
  // Every date moved by the same whole days, its time of day kept.
  const auto after = Dates();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].first, before[i].first);
    EXPECT_EQ(after[i].second.Format("yyyy-mm-dd hh:nn:ss"),
              DateTime(before[i].second.Days() + 78).Format("yyyy-mm-dd hh:nn:ss"))
        << before[i].first;
  }
}

TEST_P(DemoCalendarTest, ADemoDayOfTodayOrLaterIsLeftAlone) {
  const auto before = Dates();
  for (const DateTime& today : {kLoaded, DateTime::FromDate(2026, 12, 1)}) {
    EXPECT_EQ(MoveDemoToDay(*raw_, today), 0);
    EXPECT_EQ(Dates(), before);
  }
  // Once moved, the plant is today's: a second host starting moves nothing.
  const DateTime next = DateTime::FromDate(2026, 12, 14);
  EXPECT_EQ(MoveDemoToDay(*raw_, next), 1);
  EXPECT_EQ(MoveDemoToDay(*raw_, next), 0);
}

// Early in the morning the day's registered animals are still before the clock: the pace
// chart and the last records never show the future, neither on a plant loaded today nor on
// one moved to today.
TEST_P(DemoCalendarTest, RegisteredAnimalsAreNeverInTheFuture) {
  auto latest = [&] {
    return raw_->Query("SELECT MAX(DATA_HORA_REGISTRO) FROM MORVA_PEC.REGISTRO_ABATE").FieldValue(0).ToDateTime();
  };
  const DateTime next = DateTime::FromDate(2026, 12, 14);
  const DateTime madrugada(next.Days() + (4 * 3600 + 34 * 60) / 86400.0);
  ASSERT_GT(latest(), DateTime(kLoaded.Days() + 0.25));  // 07:00 onwards on the day loaded
  EXPECT_EQ(MoveDemoToDay(*raw_, next, madrugada), 1);
  EXPECT_LE(latest(), madrugada);
  const auto dayBefore =
      raw_->Query("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_HORA_REGISTRO < :D", {{"D", Value(next)}});
  EXPECT_GT(dayBefore.FieldValue(0).ToInt64(), 0);  // the history's times are kept

  test::TestDatabase loadedToday(GetParam());
  auto c = loadedToday.OpenRaw();
  DemoOptions o;
  o.date = next;
  o.now = madrugada;
  o.days = 1;
  o.animalsPerDay = 40;
  LoadDemoPlant(*c, o);
  const DataSet today = c->Query("SELECT COUNT(*), MAX(DATA_HORA_REGISTRO) FROM MORVA_PEC.REGISTRO_ABATE");
  EXPECT_GT(today.FieldValue(0).ToInt64(), 0);
  EXPECT_LE(today.FieldValue(1).ToDateTime(), madrugada);
}

MORVA_INSTANTIATE_BACKENDS(DemoCalendarTest);

}  // namespace
}  // namespace morva::hostdb
