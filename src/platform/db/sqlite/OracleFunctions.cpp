/*
 * Adds Oracle's date, text, number and sequence functions to a SQLite connection. Each receives
 * its arguments already converted to Value and reports bad input by throwing, which the connection
 * turns into an SQL error. Sequences are rows of a table named by the schema: taking the next
 * value updates the row and notes the number in the session, where the current value is later
 * read. TO_CHAR also depends on the session, for its numeric characters.
 */
#include "platform/db/sqlite/OracleFunctions.h"

#include <cmath>

#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/OracleText.h"
#include "platform/db/sqlite/SqliteConnection.h"

namespace morva::db {
namespace {

const Value kNone;

const Value& Arg(const std::vector<Value>& a, size_t i) { return i < a.size() ? a[i] : kNone; }

// Oracle treats empty text as null, so both count as missing here.
bool Nullish(const Value& v) {
  return v.IsNull() || (v.kind() == Value::Kind::Text && v.ToText().empty());
}

// TRUNC(date, format) for the formats the host's SQL uses; any other is named and refused.
Value TruncDate(const DateTime& d, const Value& format) {
  if (Nullish(format)) return Value(d.DateOnly());
  const std::string f = UpperAscii(Trim(format.ToText()));
  DateTime::Parts p = d.Decode();
  // HH and MI keep the remaining fields of `p`, so the milliseconds must be cleared for them.
  p.millisecond = 0;
  auto in = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (f == n) return true;
    return false;
  };
  if (in({"DD", "DDD", "J"})) return Value(d.DateOnly());
  // HH and MI clear only the smaller time fields; the others rebuild the date without its time.
  // For Q, August gives (8 - 1) / 3 * 3 + 1 = 7, the first of July.
  if (in({"HH", "HH12", "HH24"})) p.minute = p.second = 0;
  else if (in({"MI"})) p.second = 0;
  else if (in({"MM", "MON", "MONTH", "RM"})) p = {p.year, p.month, 1};
  else if (in({"Q"})) p = {p.year, (p.month - 1) / 3 * 3 + 1, 1};
  else if (in({"YYYY", "YYY", "YY", "Y", "YEAR", "SYYYY", "SYEAR"})) p = {p.year, 1, 1};
  else
    throw DatabaseError("TRUNC(data, '" + format.ToText() +
                        "'): formato não suportado pelo banco substituto (use DD, MM, Q, YYYY, HH ou MI)");
  return Value(DateTime::FromParts(p));
}

// The kind of the first argument decides what the second means: a format for a date, a number of
// decimal places for anything else.
Value Trunc(const std::vector<Value>& a) {
  const Value& x = a[0];
  if (Nullish(x)) return Value::Null();
  if (x.kind() == Value::Kind::DateTime) return TruncDate(x.ToDateTime(), a.size() > 1 ? a[1] : Value::Null());
  const int places = a.size() > 1 && !Nullish(a[1]) ? static_cast<int>(a[1].ToInt64()) : 0;
  // Cuts toward zero: 1.239 to 2 places gives 1.23, and -2.7 to 0 places gives -2. Negative places
  // cut before the point, so 1234 to -2 places gives 1200.
  const double factor = std::pow(10.0, places);
  const double v = std::trunc(x.ToDouble() * factor) / factor;
  // A whole result goes back as a Decimal, which the connection hands to SQLite as an integer when
  // it fits.
  if (places <= 0) return Value(Decimal::FromDouble(v));
  return Value(v);
}

Value NextVal(SqliteConnection& c, const std::vector<Value>& a) {
  const std::string name = UpperAscii(Trim(a[0].ToText()));
  if (c.schema().sequenceTable.empty()) throw DatabaseError("ORA-02289: sequence does not exist");
  // One statement both advances the row and returns it, so two sessions cannot draw the same
  // number. The row holds the last number given: VALOR 10 with INCREMENTO 1 returns 11.
  const DataSet r = c.Query(
      "UPDATE " + c.schema().sequenceTable + " SET VALOR = VALOR + INCREMENTO WHERE NOME = :NOME "
      "RETURNING VALOR",
      {{"NOME", Value(name)}});
  if (r.IsEmpty()) throw DatabaseError("ORA-02289: sequence does not exist");
  const Value v = Value(r.FieldValue(0).ToDecimal());
  // CurrVal builds the same key, with the name trimmed and uppercased alike; the two must stay in
  // step.
  c.SetSessionValue("CURRVAL " + name, v);
  return v;
}

Value CurrVal(SqliteConnection& c, const std::vector<Value>& a) {
  const std::string name = UpperAscii(Trim(a[0].ToText()));
  const Value v = c.SessionValue("CURRVAL " + name);
  // A session that has not drawn from the sequence gets an error, even if other sessions have.
  if (v.IsNull())
    throw DatabaseError("ORA-08002: sequence " + name + ".CURRVAL is not yet defined in this session");
  return v;
}

}  // namespace

void RegisterOracleFunctions(SqliteConnection& c) {
  c.RegisterFunction("ORA_SYSDATE", 0, [](SqliteConnection&, const std::vector<Value>&) {
    // Cut to the whole second, since the stored date text has no room for fractions.
    return Value(DateTime(std::trunc(DateTime::Now().Days() * 86400.0) / 86400.0));
  });
  c.RegisterFunction("ORA_USER", 0, [](SqliteConnection& conn, const std::vector<Value>&) {
    return Value(UpperAscii(conn.UserName()));
  });
  // Marked as writing so that even a SELECT calling it takes the writer's lock before reading,
  // when it runs outside a transaction.
  c.RegisterFunction("ORA_NEXTVAL", 1, NextVal, FunctionEffect::Writes);
  c.RegisterFunction("ORA_CURRVAL", 1, CurrVal);
  // SQLite tells functions apart by name and argument count, so each accepted count is registered
  // on its own.
  for (int n : {1, 2})
    c.RegisterFunction("TRUNC", n, [](SqliteConnection&, const std::vector<Value>& a) { return Trunc(a); });
  c.RegisterFunction("MONTHS_BETWEEN", 2, [](SqliteConnection&, const std::vector<Value>& a) {
    if (Nullish(a[0]) || Nullish(a[1])) return Value::Null();
    return Value(OracleMonthsBetween(a[0].ToDateTime(), a[1].ToDateTime()));
  });
  // The last day of the date's month, at the date's time of day.
  c.RegisterFunction("LAST_DAY", 1, [](SqliteConnection&, const std::vector<Value>& a) {
    if (Nullish(a[0])) return Value::Null();
    const DateTime d = a[0].ToDateTime();
    const DateTime::Parts p = d.Decode();
    const DateTime next = p.month == 12 ? DateTime::FromDate(p.year + 1, 1, 1) : DateTime::FromDate(p.year, p.month + 1, 1);
    // One day back from the first of the next month, plus the time of day: 10/02/2024 06:00 gives
    // 29/02/2024 06:00, with no table of month lengths.
    return Value(DateTime(next.Days() - 1 + (d.Days() - d.DateOnly().Days())));
  });
  c.RegisterFunction("ADD_MONTHS", 2, [](SqliteConnection&, const std::vector<Value>& a) {
    if (Nullish(a[0]) || Nullish(a[1])) return Value::Null();
    return Value(OracleAddMonths(a[0].ToDateTime(), static_cast<int>(a[1].ToInt64())));
  });
  // TO_DATE of the formats the module writes: DD/MM/YYYY [HH24:MI[:SS]] and YYYY-MM-DD.
  for (int n : {1, 2}) {
    c.RegisterFunction("TO_DATE", n, [](SqliteConnection&, const std::vector<Value>& a) {
      if (Nullish(a[0])) return Value::Null();
      // Stored dates arrive here already as DateTime, because the connection recognises their text
      // form.
      if (a[0].kind() == Value::Kind::DateTime) return a[0];
      const std::string text = Trim(a[0].ToText());
      // The shape of the text decides how it is read, not the format argument; ParseIso is tried
      // only when ParseText finds no date.
      if (auto d = DateTime::ParseText(text)) return Value(*d);
      if (auto d = DateTime::ParseIso(text)) return Value(*d);
      throw DatabaseError("ORA-01858: a non-numeric character was found where a numeric was expected");
    });
  }
  for (int n : {2, 3}) {
    // The last argument of OracleRpad picks the side: false pads on the right, true on the left.
    c.RegisterFunction("RPAD", n, [](SqliteConnection&, const std::vector<Value>& a) {
      return OracleRpad(a[0], a[1], Arg(a, 2), false);
    });
    c.RegisterFunction("LPAD", n, [](SqliteConnection&, const std::vector<Value>& a) {
      return OracleRpad(a[0], a[1], Arg(a, 2), true);
    });
  }
  for (int n : {1, 2, 3}) {
    c.RegisterFunction("TO_CHAR", n, [](SqliteConnection& conn, const std::vector<Value>& a) {
      // Read at each call, so a change of the session's setting takes effect at once. Without one,
      // the point marks decimals and the comma groups.
      const Value nls = conn.SessionValue("NLS_NUMERIC_CHARACTERS");
      return OracleToChar(a[0], Arg(a, 1), Arg(a, 2), nls.IsNull() ? ".," : nls.ToText());
    });
  }
}

}  // namespace morva::db
