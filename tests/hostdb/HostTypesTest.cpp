/*
 * Checks that a database behind the host schema keeps Oracle's column types and date arithmetic: a
 * value or expression must give the listed result or be refused with a DatabaseError. The
 * parameterised tests walk tables of cases, run each through one connection per test and compare
 * the outcome as text, kind or number. A second fixture turns a fresh SQLite file back into one
 * whose tables lack the type checks, then looks at what opening it does. There the order matters:
 * a raw connection prepares and inspects the file, and database_->Open() is the step under test.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "hostdb/HostDatabase.h"
#include "hostdb/HostRoutines.h"
#include "platform/core/MorvaError.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "tests/support/TestDatabase.h"

namespace morva::hostdb {
namespace sql {
// The scripts are defined in another translation unit. The extern is needed because a const at
// namespace scope would otherwise be local to this one. OldSqliteFile replays both scripts to
// build its old tables.
extern const std::string_view schema_sql;
extern const std::string_view sqlite_sql;
}  // namespace sql
namespace {

DateTime At(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime::FromParts({y, m, d, h, mi, s, 0});
}

// Gives one text form for comparing and for failure messages. A NULL becomes the word "null", so
// an expected "null" means a stored NULL. In the date format nn stands for minutes, since mm is
// already the month.
std::string Shown(const Value& v) {
  if (v.IsNull()) return "null";
  if (v.kind() == Value::Kind::DateTime) return v.ToDateTime().Format("yyyy-mm-dd hh:nn:ss");
  return v.ToText();
}

class HostTypesTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the next
    // line would go on to open a database for a skipped test.
    if (IsSkipped()) return;
    c_ = database_->Open();
  }
  std::unique_ptr<db::Connection> c_;
};

// One value into one column of a host type: stored as the host stores it, or refused as the
// host refuses it, with the database's error wrapped as any other.
struct TypeCase {
  const char* table;
  const char* column;
  // Because an empty literal means "bind instead", an empty SQL string could only be tested here
  // as two quote characters.
  std::string literal;        // SQL text of the value, or empty to bind `bound`
  Value bound;
  // A nullopt says the INSERT must throw, while the text "null" says it must succeed and read back
  // as NULL.
  std::optional<std::string> stored;  // read back; nullopt: refused
};

// Limits are tried on both sides. NUMBER(10) takes 9999999999 but not the eleven digits of
// 10000000000. NUMBER(12,3) leaves nine digits before the point, so 999999999.9996 is refused:
// rounded to three decimals it becomes 1000000000.000. A hundred "ç" are 200 bytes of UTF-8 yet
// fit VARCHAR2(100), which shows that characters are counted. The bad texts hold bytes that never
// occur in UTF-8, a lead byte with nothing after it, and an overlong form. Several values come
// both as literal and as bound parameter, since the two reach the column by different routes.
std::vector<TypeCase> TypeCases() {
  const char* C = "MORVA_PEC.CARCACA_PESAGEM_ECOTRACE";
  const char* L = "MORVA_MAT.INTEGRACAO_LOG";
  // A leap day with a time of day, so that losing either the day or the time on the way through
  // the column would show.
  const DateTime d = At(2024, 2, 29, 13, 45, 10);
  return {
      // NUMBER(10), NUMBER(2), NUMBER(12,3)
      {C, "SEQUENCIAL", "'L-01'", {}, std::nullopt},
      {C, "SEQUENCIAL", "", Value("L-01"), std::nullopt},
      {C, "SEQUENCIAL", "'12'", {}, "12"},
      {C, "SEQUENCIAL", "9999999999", {}, "9999999999"},
      {C, "SEQUENCIAL", "10000000000", {}, std::nullopt},
      {C, "SEQUENCIAL", "", Value(-9999999999.0), "-9999999999"},
      {C, "NUMERO_LADO", "99", {}, "99"},
      {C, "NUMERO_LADO", "100", {}, std::nullopt},
      {C, "NUMERO_LADO", "99.6", {}, std::nullopt},  // rounds to 100
      {C, "PESO_VIVO", "123456789.125", {}, "123456789.125"},
      {C, "PESO_VIVO", "1234567890", {}, std::nullopt},
      {C, "PESO_VIVO", "999999999.9996", {}, std::nullopt},
      {C, "PESO_VIVO", "", Value("12,5"), std::nullopt},
      // VARCHAR2(100), VARCHAR2(30): characters, valid UTF-8
      {C, "CODIGO_BARRA", "'" + std::string(100, 'x') + "'", {}, std::string(100, 'x')},
      {C, "CODIGO_BARRA", "'" + std::string(101, 'x') + "'", {}, std::nullopt},
      {C, "CODIGO_BARRA", "", Value(std::string(200, 'x')), std::nullopt},
      {L, "DATA_HORA", "", Value(std::string(400, 'y')), std::nullopt},
      {C, "CODIGO_BARRA", "", Value([] { std::string s; for (int i = 0; i < 100; ++i) s += "ç"; return s; }()),
       [] { std::string s; for (int i = 0; i < 100; ++i) s += "ç"; return s; }()},
      {C, "CODIGO_BARRA", "", Value(std::string("ab\xff\xfe")), std::nullopt},
      {C, "CODIGO_BARRA", "", Value(std::string("a\xc3")), std::nullopt},
      {C, "CODIGO_BARRA", "12345", {}, "12345"},
      // CLOB: any length, valid UTF-8
      {L, "JSON_ENVIO", "", Value(std::string(20000, 'j')), std::string(20000, 'j')},
      {L, "JSON_ENVIO", "", Value(std::string("{\"a\":\"\xc0\xaf\"}")), std::nullopt},
      // DATE
      {C, "DATA_ABATE", "5", {}, std::nullopt},
      {C, "DATA_ABATE", "", Value(5.0), std::nullopt},
      {C, "DATA_ABATE", "'abc'", {}, std::nullopt},
      {C, "DATA_ABATE", "'2026-02-30 00:00:00'", {}, std::nullopt},
      {C, "DATA_ABATE", "'2026-12-15 10:20:30'", {}, "2026-12-15 10:20:30"},
      {C, "DATA_ABATE", "", Value(d), "2024-02-29 13:45:10"},
      {C, "DATA_ABATE", "NULL", {}, "null"},
      // Neither backend keeps what the host cannot: NaN, infinities, years past 9999, NUL.
      {C, "PESO_VIVO", "", Value(std::nan("")), std::nullopt},
      {C, "PESO_VIVO", "", Value(HUGE_VAL), std::nullopt},
      {C, "SEQUENCIAL", "", Value(-HUGE_VAL), std::nullopt},
      {C, "PESO_VIVO", "", Value("NaN"), std::nullopt},
      {C, "SEQUENCIAL", "'Infinity'", {}, std::nullopt},
      {L, "CHAVE", "", Value("-Infinity"), std::nullopt},
      {C, "DATA_ABATE", "", Value(DateTime(2958466.0)), std::nullopt},  // 01/01/10000
      {C, "DATA_ABATE", "'10000-01-01 00:00:00'", {}, std::nullopt},
      {C, "DATA_ABATE", "", Value(DateTime(2958465.5)), "9999-12-31 12:00:00"},
      {L, "JSON_ENVIO", "", Value(std::string("a\0b", 3)), std::nullopt},
  };
}

TEST_P(HostTypesTest, ColumnsKeepTheHostsTypesLengthsAndText) {
  // Each case gets its own key, even after a refusal, so the read-back by key finds the row of
  // this case and not one left by an earlier case.
  int id = 0;
  for (const TypeCase& t : TypeCases()) {
    // The table name is wrapped in a std::string because comparing two const char* would compare
    // addresses, not text. The key column has to match the table, or the INSERT would fail for a
    // reason that has nothing to do with the case.
    const std::string key = std::string(t.table) == "MORVA_MAT.INTEGRACAO_LOG" ? "ID_INTEGRACAO_LOG" : "ID_CARCACA_PESAGEM";
    // Both forms are cut to 40 bytes because some cases carry thousands of characters.
    const std::string what = std::string(t.column) + " <- " +
                             (t.literal.empty() ? "bound " + Shown(t.bound).substr(0, 40) : t.literal.substr(0, 40));
    ++id;
    const std::string insert = std::string("INSERT INTO ") + t.table + " (" + key + ", " + t.column + ") VALUES (:ID, " +
                               (t.literal.empty() ? std::string(":V") : t.literal) + ")";
    db::Params p{{"ID", Value(id)}};
    // V is set only when the statement contains :V; with a literal the value is already in the SQL
    // text.
    if (t.literal.empty()) p.Set("V", t.bound);
    // The read-back is inside the try as well, so a DatabaseError from the SELECT fails a case
    // that expects a stored value.
    try {
      c_->Execute(insert, p);
      // This must be an ASSERT: going on would dereference an empty optional a few lines below. It
      // also ends the whole test, so the cases after it are not run, whereas the EXPECT checks let
      // the loop continue.
      ASSERT_TRUE(t.stored.has_value()) << what << ": stored, but the host refuses it";
      const DataSet row = c_->Query(std::string("SELECT ") + t.column + " FROM " + t.table + " WHERE " + key + " = :ID",
                                    {{"ID", Value(id)}});
      EXPECT_EQ(Shown(row.FieldValue(0)), *t.stored) << what;
    } catch (const db::DatabaseError& e) {
      EXPECT_FALSE(t.stored.has_value()) << what << ": refused, but the host stores it: " << e.what();
      EXPECT_FALSE(e.statement().empty()) << what << ": " << e.what();  // wrapped with its statement
    }
  }
}

TEST_P(HostTypesTest, SqliteNamesTheColumnItRefuses) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "PostgreSQL's own messages";
  // Runs a statement and returns the error text, or "stored" when nothing was thrown. That word
  // therefore covers an UPDATE that touched no row at all.
  auto refused = [&](const std::string& sql) {
    try {
      c_->Execute(sql);
    } catch (const db::DatabaseError& e) {
      return std::string(e.what());
    }
    return std::string("stored");
  };
  EXPECT_EQ(refused("INSERT INTO MORVA_PEC.CARCACA_PESAGEM_ECOTRACE (ID_CARCACA_PESAGEM, SEQUENCIAL) VALUES (1, 'L-01')"),
            "ORA-01722: invalid number (MORVA_PEC.CARCACA_PESAGEM_ECOTRACE.SEQUENCIAL)");
  // The column takes 30 characters and gets 400, and both numbers have to appear in the message
  // along with the quoted schema, table and column.
  EXPECT_EQ(refused("INSERT INTO MORVA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, DATA_HORA) VALUES (1, '" +
                    std::string(400, 'y') + "')"),
            "ORA-12899: value too large for column \"MORVA_MAT\".\"INTEGRACAO_LOG\".\"DATA_HORA\" (actual: 400, "
            "maximum: 30)");
  // The INSERT above was refused, so the table is still empty and there is no row for the check to
  // look at. The same UPDATE is refused further down, once a row exists.
  EXPECT_EQ(refused("UPDATE MORVA_PEC.CARCACA_PESAGEM_ECOTRACE SET NUMERO_LADO = 100"), "stored");  // no rows
  // Sets the key alone. The columns left out do not stop the row from being stored, so the next
  // two UPDATE statements have something to fail on.
  c_->Execute("INSERT INTO MORVA_PEC.CARCACA_PESAGEM_ECOTRACE (ID_CARCACA_PESAGEM) VALUES (2)");
  EXPECT_EQ(refused("UPDATE MORVA_PEC.CARCACA_PESAGEM_ECOTRACE SET NUMERO_LADO = 100"),
            "ORA-01438: value larger than specified precision allowed for this column "
            "(MORVA_PEC.CARCACA_PESAGEM_ECOTRACE.NUMERO_LADO)");
  EXPECT_EQ(refused("UPDATE MORVA_PEC.CARCACA_PESAGEM_ECOTRACE SET DATA_ABATE = 45000"),
            "ORA-00932: inconsistent datatypes: expected DATE got NUMBER (MORVA_PEC.CARCACA_PESAGEM_ECOTRACE.DATA_ABATE)");
  // The session's own scratch list keeps the host's types too.
  EXPECT_NE(refused("INSERT INTO MORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 'x')"), "stored");
}

// A NUMBER without precision (the scratch list's) keeps no NaN nor infinity either.
TEST_P(HostTypesTest, ANumberWithoutPrecisionRefusesNaNAndInfinities) {
  // The special values come as text and as doubles, because a backend may turn the words "NaN" or
  // "Infinity" into a number by itself.
  for (const Value& v : {Value("NaN"), Value("Infinity"), Value("-Infinity"), Value(std::nan("")), Value(HUGE_VAL)}) {
    EXPECT_THROW(c_->Execute("INSERT INTO MORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (7, :V)", {{"V", v}}),
                 db::DatabaseError)
        << v.ToText();
  }
  // A huge but finite number must still be accepted. The count of 1 then proves two things: this
  // row went in, and the five refused ones left nothing behind under the same CHAVE.
  c_->Execute("INSERT INTO MORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (7, :V)", {{"V", Value(1e300)}});
  EXPECT_EQ(c_->Query("SELECT COUNT(*) N FROM MORVA.CLAUSULA_IN WHERE CHAVE = 7").FieldValue(0).ToInt64(), 1);
}

// One expression of the host's date arithmetic: its result, or refused by both backends.
struct DateCase {
  std::string expression;
  // Bound as :D1 and :D2, each only if the expression names it.
  DateTime d1, d2;
  std::string result;  // "yyyy-mm-dd hh:nn:ss", a number, or "refused"
};

// Month ends carry most of the risk. ADD_MONTHS keeps a last day last, so 2023-02-28 plus 12
// months is 2024-02-29, and it shortens a day the target month lacks, so 30 January 2024 plus 1
// gives 29 February. MONTHS_BETWEEN is whole when both dates are month ends or fall on the same
// day; otherwise it counts the rest in 31sts: 2024-03-30 against 2024-02-29 is 1 + 1/31 =
// 1.032258. From 2024-12-16 to 2026-12-15 is 24 - 1/31, which TRUNC cuts to 23. Adding 3000000
// days to 2024 passes the year 9999 and is refused.
std::vector<DateCase> DateCases() {
  // Fills the operand that an expression does not use. It is never bound in those cases and
  // appears only in the failure message.
  const DateTime none = At(2000, 1, 1);
  return {
      // date ± days, fractions of a day, month ends and leap years
      {":D1 + 1", At(2024, 2, 28, 12), none, "2024-02-29 12:00:00"},
      {":D1 + 1", At(2023, 2, 28), none, "2023-03-01 00:00:00"},
      {":D1 - 1", At(2024, 3, 1), none, "2024-02-29 00:00:00"},
      {":D1 - 1", At(2100, 3, 1), none, "2100-02-28 00:00:00"},
      {":D1 + 0.5", At(2024, 12, 31, 18), none, "2025-01-01 06:00:00"},
      {":D1 - 1/24", At(2025, 1, 1), none, "2024-12-31 23:00:00"},
      {":D1 + 1/86400", At(2024, 12, 31, 23, 59, 59), none, "2025-01-01 00:00:00"},
      {":D1 + 366", At(2024, 1, 1), none, "2025-01-01 00:00:00"},
      {"1 + :D1", At(2024, 2, 29), none, "2024-03-01 00:00:00"},
      {"TRUNC(:D1) - 1", At(2026, 1, 1, 10, 30), none, "2025-12-31 00:00:00"},
      {"TRUNC(:D1) - 400", At(2026, 12, 15, 9), none, "2025-11-10 00:00:00"},
      {"(:D1 - 2) + 1 - 1", At(2024, 3, 1), none, "2024-02-28 00:00:00"},
      // date − date in days
      {":D1 - :D2", At(2024, 3, 1), At(2024, 2, 28), "2"},
      {":D1 - :D2", At(2023, 3, 1), At(2023, 2, 28), "1"},
      {":D1 - :D2", At(2024, 1, 1, 12), At(2024, 1, 2), "-0.5"},
      {"TRUNC(:D1 - :D2)", At(2025, 1, 1), At(2024, 1, 1, 6), "365"},
      {"(:D1 - :D2) * 24", At(2024, 1, 1, 18), At(2024, 1, 1, 6), "12"},
      // ADD_MONTHS, MONTHS_BETWEEN, LAST_DAY, TRUNC
      {"ADD_MONTHS(:D1, 1)", At(2024, 1, 31), none, "2024-02-29 00:00:00"},
      {"ADD_MONTHS(:D1, 1)", At(2023, 1, 31), none, "2023-02-28 00:00:00"},
      {"ADD_MONTHS(:D1, 12)", At(2024, 2, 29, 8), none, "2025-02-28 08:00:00"},
      {"ADD_MONTHS(:D1, 12)", At(2023, 2, 28), none, "2024-02-29 00:00:00"},
      {"ADD_MONTHS(:D1, -1)", At(2024, 3, 31), none, "2024-02-29 00:00:00"},
      {"ADD_MONTHS(:D1, 1)", At(2024, 1, 30), none, "2024-02-29 00:00:00"},
      {"MONTHS_BETWEEN(:D1, :D2)", At(2024, 3, 31), At(2024, 2, 29), "1"},
      {"MONTHS_BETWEEN(:D1, :D2)", At(2024, 3, 30), At(2024, 2, 29), "1.032258064516129"},
      {"MONTHS_BETWEEN(:D1, :D2)", At(2025, 2, 28), At(2024, 2, 29), "12"},
      {"MONTHS_BETWEEN(:D1, :D2)", At(2024, 1, 15), At(2024, 3, 15), "-2"},
      {"TRUNC(MONTHS_BETWEEN(:D1, :D2))", At(2026, 12, 15), At(2024, 12, 16), "23"},
      {"LAST_DAY(:D1)", At(2024, 2, 10, 13, 45), none, "2024-02-29 13:45:00"},
      {"LAST_DAY(:D1)", At(2023, 2, 10), none, "2023-02-28 00:00:00"},
      {"LAST_DAY(:D1)", At(2024, 12, 5), none, "2024-12-31 00:00:00"},
      {"LAST_DAY(:D1) + 1", At(2024, 2, 5), none, "2024-03-01 00:00:00"},
      {"TRUNC(:D1, 'MM')", At(2024, 2, 29, 23, 59, 59), none, "2024-02-01 00:00:00"},
      {"TRUNC(:D1, 'YYYY')", At(2024, 2, 29, 23), none, "2024-01-01 00:00:00"},
      {"TRUNC(:D1, 'Q')", At(2024, 5, 20), none, "2024-04-01 00:00:00"},
      {"TRUNC(:D1, 'DD')", At(2024, 5, 20, 7), none, "2024-05-20 00:00:00"},
      {"TRUNC(:D1, 'WW')", At(2024, 5, 20), none, "refused"},
      // comparisons and BETWEEN
      {"CASE WHEN :D1 > :D2 THEN 1 ELSE 0 END", At(2024, 3, 1), At(2024, 2, 29, 23, 59, 59), "1"},
      {"CASE WHEN :D1 - 1 < :D2 THEN 1 ELSE 0 END", At(2024, 3, 1), At(2024, 2, 29, 0, 0, 1), "1"},
      {"CASE WHEN :D1 - 1 = :D2 THEN 1 ELSE 0 END", At(2024, 3, 1), At(2024, 2, 29), "1"},
      {"CASE WHEN :D1 BETWEEN :D2 - 1 AND :D2 + 1 THEN 1 ELSE 0 END", At(2024, 3, 1), At(2024, 2, 29), "1"},
      {"CASE WHEN :D1 BETWEEN :D2 - 1 AND :D2 + 1 THEN 1 ELSE 0 END", At(2024, 3, 2), At(2024, 2, 29), "0"},
      {"CASE WHEN ADD_MONTHS(:D1, 1) > LAST_DAY(:D2) THEN 1 ELSE 0 END", At(2024, 1, 31), At(2024, 2, 1), "0"},
      // numbers: exact division, the host's order of operations
      {"7 / 2", none, none, "3.5"},
      {"1 - 2 - 3", none, none, "-4"},
      {"2 + 3 * 4 - 10 / 5", none, none, "12"},
      {"-(2 - 5) * -1", none, none, "-3"},
      {"'10' + 5", none, none, "15"},
      // what the host refuses
      {":D1 + :D2", At(2024, 1, 1), At(2024, 1, 2), "refused"},
      {"1 - :D1", At(2024, 1, 1), none, "refused"},
      {":D1 * 2", At(2024, 1, 1), none, "refused"},
      {":D1 / 2", At(2024, 1, 1), none, "refused"},
      {"'abc' + 1", none, none, "refused"},
      {"1 / 0", none, none, "refused"},
      {":D1 + 3000000", At(2024, 1, 1), none, "refused"},
  };
}

TEST_P(HostTypesTest, DateArithmeticGivesTheHostsResultOrIsRefused) {
  for (const DateCase& t : DateCases()) {
    const std::string sql = "SELECT " + t.expression + " R FROM DUAL";
    db::Params p;
    // Binds just the names found in the expression, so that a case such as "7 / 2" runs with no
    // parameters at all.
    if (t.expression.find(":D1") != std::string::npos) p.Set("D1", Value(t.d1));
    if (t.expression.find(":D2") != std::string::npos) p.Set("D2", Value(t.d2));
    const std::string what = t.expression + " with " + t.d1.Format("yyyy-mm-dd hh:nn:ss") + ", " +
                             t.d2.Format("yyyy-mm-dd hh:nn:ss");
    try {
      const Value v = c_->Query(sql, p).FieldValue(0);
      // Reached only if the query gave a value, so a case marked "refused" has failed here. The
      // ASSERT also keeps that word away from std::stod below.
      ASSERT_NE(t.result, "refused") << what << " gave " << Shown(v);
      // Tells a date from a number by its shape: "2024-02-29 12:00:00" has 19 characters and a
      // dash at index 4. The length is tested first, so index 4 is not read in a short result such
      // as "2".
      if (t.result.size() == 19 && t.result[4] == '-') {
        // The kind is checked before the text, because a backend that returned the date as a plain
        // string would pass the comparison below.
        ASSERT_EQ(v.kind(), Value::Kind::DateTime) << what << " gave " << Shown(v);
        EXPECT_EQ(Shown(v), t.result) << what;
      } else {
        ASSERT_NE(v.kind(), Value::Kind::DateTime) << what << " gave " << Shown(v);
        // A tolerance is needed for results that have no exact double, such as the 1/31 in
        // MONTHS_BETWEEN.
        EXPECT_NEAR(v.ToDouble(), std::stod(t.result), 1e-9) << what;
      }
    } catch (const db::DatabaseError& e) {
      EXPECT_EQ(t.result, "refused") << what << ": " << e.what();
    }
  }
}

// SQLite uses the leading digits of a text in arithmetic, so a date held as '2024-02-29 00:00:00'
// minus 1 would give 2023. This test makes sure that day arithmetic is done instead, in a SELECT,
// in an INSERT and against a stored column.
TEST_P(HostTypesTest, TodayMinusADayIsYesterdayNotAYear) {
  const DataSet ds = c_->Query("SELECT TRUNC(SYSDATE) - 1 A, SYSDATE - 1 B, SYSDATE S FROM DUAL");
  // Today is taken from the database's own SYSDATE in the same row, not from the test's clock, so
  // a difference in clock or time zone cannot upset the comparison. The floor drops the time of
  // day.
  const double today = std::floor(ds.FieldValue("S").ToDateTime().Days());
  EXPECT_EQ(ds.FieldValue("A").ToDateTime().Days(), today - 1);
  // B still carries a fraction for the time of day, so it is compared with a tolerance, while A is
  // a whole number of days and can be compared exactly.
  EXPECT_NEAR(ds.FieldValue("B").ToDateTime().Days(), ds.FieldValue("S").ToDateTime().Days() - 1, 1e-9);
  c_->Execute("INSERT INTO MORVA_PEC.CARCACA_PESAGEM_ECOTRACE (ID_CARCACA_PESAGEM, DATA_ABATE) "
              "VALUES (1, TRUNC(SYSDATE) - 400)");
  // The table holds just the row inserted above, so no WHERE is needed. DIAS subtracts a stored
  // date from a computed one and must come out as a number of days.
  const DataSet row = c_->Query("SELECT DATA_ABATE, TRUNC(SYSDATE) - DATA_ABATE DIAS FROM MORVA_PEC.CARCACA_PESAGEM_ECOTRACE");
  EXPECT_EQ(row.FieldValue("DATA_ABATE").ToDateTime().Days(), today - 400);
  EXPECT_EQ(row.FieldValue("DIAS").ToInt64(), 400);
}

// Runs the TEST_P cases above for the backends. The OldSqliteFile tests below are plain TEST_F and
// use SQLite only.
MORVA_INSTANTIATE_BACKENDS(HostTypesTest);

// A SQLite file made before the columns kept the host's types: the same schema, no checks.
class OldSqliteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = std::make_unique<test::TestDatabase>("sqlite");
    auto raw = database_->OpenRaw();
    // Drop what was made and make it again as it was made before.
    CreateHostDatabase(*raw, test::kTestRolePassword, true);
    // Version 0 marks the file as an old one; the first test below expects 2 once the file has
    // been opened.
    raw->Execute("PRAGMA user_version = 0");
    // The native handle is needed because the rewritten statements are already in SQLite's dialect
    // and are run directly with sqlite3_exec. The cast to a reference throws if the connection is
    // of another kind.
    auto& sqlite = dynamic_cast<db::SqliteConnection&>(*raw);
    // Matches one column check with its leading space, such as " CHECK
    // (ORA_CHECK_DATE(DATA_ABATE))". The arguments are read up to the first closing parenthesis,
    // so the pattern only fits checks whose arguments contain none.
    const std::regex check(R"( CHECK \(ORA_CHECK_[A-Z]+\([^)]*\)\))");
    // With foreign keys on, SQLite deletes a table's rows before dropping it, which could break
    // references from other tables while they are being replaced one by one.
    raw->Execute("PRAGMA foreign_keys=OFF");
    for (std::string_view script : {sql::sqlite_sql, sql::schema_sql}) {
      for (const std::string& statement : SplitScript(script)) {
        // rfind with position 0 is a "starts with" test; statements other than table definitions
        // are passed over here.
        if (statement.rfind("CREATE TABLE ", 0) != 0) continue;
        const db::AdaptedStatement a = db::AdaptOracle(statement, db::Dialect::Sqlite, raw->schema());
        // "CREATE TABLE " is 13 characters long, so the name runs from there to the next space. It
        // is taken from the adapted text, where schema and table are joined as in
        // MORVA_PEC__ORDEM_COMPRA_GADO.
        const std::string name = a.text.substr(13, a.text.find(' ', 13) - 13);
        // Guards the fixture itself: if the checks were written in another way, nothing would be
        // stripped and the tests would run on a table that is not old.
        ASSERT_NE(a.text.find("CHECK (ORA_CHECK_"), std::string::npos) << name;
        const std::string old = std::regex_replace(a.text, check, "");
        // Moves the table aside, creates the version without checks, copies the rows and drops the
        // first one. SELECT * copies by position, which holds because removing checks leaves the
        // column order alone. With legacy_alter_table on, the rename does not rewrite foreign keys
        // in other tables, so they go on naming the original table and not X_VELHA.
        for (const std::string& s : {"ALTER TABLE " + name + " RENAME TO X_VELHA", old,
                                     "INSERT INTO " + name + " SELECT * FROM X_VELHA", std::string("DROP TABLE X_VELHA")})
          ASSERT_EQ(sqlite3_exec(sqlite.handle(), ("PRAGMA legacy_alter_table=ON; " + s).c_str(), nullptr, nullptr,
                                 nullptr),
                    SQLITE_OK)
              << s << ": " << sqlite3_errmsg(sqlite.handle());
      }
    }
    // Dropping a table drops its indexes too, so they are made again once the tables are in place.
    // The search for " INDEX " finds unique indexes as well.
    for (const std::string& statement : SplitScript(sql::schema_sql))
      if (statement.find(" INDEX ") != std::string::npos) raw->Execute(statement);
    raw->Execute("PRAGMA foreign_keys=ON");
    // The company goes in before the order that refers to it, since foreign keys are on again.
    // Both rows must survive the rebuild in the first test.
    raw->Execute("INSERT INTO MORVA_FIS.EMPRESA (CODIGO_EMPRESA, CGC) VALUES (1, '12.345.678/0001-90')");
    raw->Execute("INSERT INTO MORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA) VALUES (100, 1)");
    raw_ = std::move(raw);
  }
  // Expects the name as SQLite stores it, with two underscores in place of the dot. It reads
  // through raw_, so a test can look at the tables before and after Open() without causing a
  // rebuild.
  std::string Schema(const std::string& table) {
    return raw_->Query("SELECT sql FROM sqlite_master WHERE name = :N", {{"N", Value(table)}}).FieldText(0);
  }
  std::unique_ptr<test::TestDatabase> database_;
  // Declared after database_ so that it is destroyed first, closing the connection before the test
  // database goes away.
  std::unique_ptr<db::Connection> raw_;
};

TEST_F(OldSqliteFile, IsMadeAgainWithTheHostsTypesOnOpenRowsKept) {
  ASSERT_EQ(Schema("MORVA_PEC__ORDEM_COMPRA_GADO").find("CHECK"), std::string::npos);
  // Proves that the old table has no type check, then the row is removed again: left in place it
  // would make Open() fail, as the next test shows.
  raw_->Execute("INSERT INTO MORVA_PEC.CARCACA_PESAGEM_ECOTRACE (ID_CARCACA_PESAGEM, SEQUENCIAL) VALUES (1, 'L-01')");
  raw_->Execute("DELETE FROM MORVA_PEC.CARCACA_PESAGEM_ECOTRACE");  // the old file took it

  auto c = database_->Open();
  // Read through raw_, not the new connection, so the rebuilt definition must have been committed
  // to the file.
  EXPECT_NE(Schema("MORVA_PEC__ORDEM_COMPRA_GADO").find("CHECK (ORA_CHECK_DATE(DATA_ABATE"), std::string::npos);
  EXPECT_EQ(c->Query("PRAGMA user_version").FieldValue(0).ToInt64(), 2);
  EXPECT_EQ(c->Query("SELECT CODIGO_EMPRESA FROM MORVA_PEC.ORDEM_COMPRA_GADO").FieldValue(0).ToInt64(), 1);
  EXPECT_EQ(c->Query("SELECT CGC FROM MORVA_FIS.EMPRESA").FieldText(0), "12.345.678/0001-90");
  EXPECT_THROW(c->Execute("INSERT INTO MORVA_PEC.CARCACA_PESAGEM_ECOTRACE (ID_CARCACA_PESAGEM, SEQUENCIAL) "
                          "VALUES (1, 'L-01')"),
               db::DatabaseError);
  // Foreign keys still point at the tables made again; the indexes are back.
  EXPECT_THROW(c->Execute("INSERT INTO MORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA) VALUES (101, 9)"),
               db::DatabaseError);
  EXPECT_FALSE(c->Query("SELECT 1 FROM sqlite_master WHERE name = 'IX_REG_DATA_EMPRESA_SEQ'").IsEmpty());
  // No table or index with ANTIGA in its name may remain once the rebuild is done.
  EXPECT_TRUE(c->Query("SELECT 1 FROM sqlite_master WHERE name LIKE '%ANTIGA%'").IsEmpty());
  // A second opening finds nothing to do.
  EXPECT_NO_THROW(database_->Open());
}

TEST_F(OldSqliteFile, HoldingAValueTheHostRefusesIsNotOpenedAndLeftAsItWas) {
  // The same value as in the test above, but this time it stays in the table, so the rows cannot
  // be carried over into a column that accepts numbers only.
  raw_->Execute("INSERT INTO MORVA_PEC.CARCACA_PESAGEM_ECOTRACE (ID_CARCACA_PESAGEM, SEQUENCIAL) VALUES (1, 'L-01')");
  try {
    database_->Open();
    FAIL() << "opened";
  } catch (const MorvaError& e) {
    EXPECT_NE(std::string(e.what()).find("versão anterior"), std::string::npos) << e.what();
    // The message has to name the column in the host's dotted form, not by SQLite's table name, so
    // that the reader can find the value.
    EXPECT_NE(std::string(e.what()).find("MORVA_PEC.CARCACA_PESAGEM_ECOTRACE.SEQUENCIAL"), std::string::npos) << e.what();
  }
  // The version, the row and the table definition are all as before, so the failed opening left no
  // half-done rebuild in the file.
  EXPECT_EQ(raw_->Query("PRAGMA user_version").FieldValue(0).ToInt64(), 0);
  EXPECT_EQ(raw_->Query("SELECT SEQUENCIAL FROM MORVA_PEC.CARCACA_PESAGEM_ECOTRACE").FieldText(0), "L-01");
  EXPECT_EQ(Schema("MORVA_PEC__ORDEM_COMPRA_GADO").find("CHECK"), std::string::npos);
}

}  // namespace
}  // namespace morva::hostdb
