#include "hostdb/DemoCalendar.h"

#include <cmath>
#include <string>

#include "hostdb/HostDatabase.h"
#include "platform/core/DataSet.h"
#include "platform/db/Connection.h"

namespace morva::hostdb {
namespace {

// The columns that place the plant in the calendar.
const struct {
  const char* table;
  const char* column;
} kPlantDates[] = {
    {"MORVA_PEC.ORDEM_COMPRA_GADO", "DATA_ABATE"},
    {"MORVA_PEC.RECEBIMENTO_GADO", "DATA_RECEBIMENTO"},
    {"MORVA_PEC.LOTE_ABATE", "DATA"},
    {"MORVA_PEC.DIA", "DATA_NASCIMENTO"},
    {"MORVA_PEC.REGISTRO_ABATE", "DATA_ABATE"},
    {"MORVA_PEC.REGISTRO_ABATE", "DATA_HORA_REGISTRO"},
    {"MORVA_PEC.CARCACA_PESAGEM_ECOTRACE", "DATA_ABATE"},
};

}  // namespace

std::optional<DateTime> DemoDay(db::Connection& c) {
  const DataSet d = c.Query("SELECT MAX(DATA) DIA FROM MORVA_PEC.LOTE_ABATE");
  if (d.IsEmpty() || d.FieldValue(0).IsNull()) return std::nullopt;
  return d.FieldValue(0).ToDateTime().DateOnly();
}

int MoveDemoToDay(db::Connection& c, const DateTime& today, const std::optional<DateTime>& now) {
  db::Transaction tx = BeginLoad(c);
  const auto day = DemoDay(c);
  const double gap = day ? std::floor(today.DateOnly().Days() - day->Days()) : 0;
  if (gap <= 0) {
    tx.Rollback();
    return 0;
  }
  const int days = static_cast<int>(gap);
  // Through a date far away and back: moved in place, a day's rows would meet the unique
  // (date, company, sequence) and (date, document) keys of the day they move onto, still
  // unmoved, in the middle of the statement.
  constexpr int kLonge = 100000;
  for (const int passo : {days + kLonge, -kLonge}) {
    for (const auto& [table, column] : kPlantDates) {
      const std::string col = column;
      // Both backends keep the time of day: SQLite's text dates through datetime(),
      // PostgreSQL's timestamps through an interval.
      const std::string moved = c.dialect() == db::Dialect::Sqlite ? "datetime(" + col + ", :DIAS)"
                                                                   : col + " + CAST(:DIAS AS INTERVAL)";
      c.Execute("UPDATE " + std::string(table) + " SET " + col + " = " + moved + " WHERE " + col + " IS NOT NULL",
                {{"DIAS", Value((passo >= 0 ? "+" : "") + std::to_string(passo) + " days")}});
    }
  }
  if (now)
    c.Execute("UPDATE MORVA_PEC.REGISTRO_ABATE SET DATA_HORA_REGISTRO = :AGORA WHERE DATA_HORA_REGISTRO > :AGORA",
              {{"AGORA", Value(DateTime(std::floor(now->Days() * 86400.0) / 86400.0))}});
  tx.Commit();
  return days;
}

}  // namespace morva::hostdb
