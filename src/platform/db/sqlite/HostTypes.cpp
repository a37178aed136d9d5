/*
 * Gives a SQLite session functions that check values against a declared column type and do
 * arithmetic by Oracle's rules. Dates are plain text in SQLite, so the date check and the
 * arithmetic share one strict parser, and a date result is written back in the form that parser
 * reads. A check answers 1 or sets an error on the call. Arithmetic first sorts both operands into
 * null, integer, real or date, then takes the date path or the number path. Nothing is kept
 * between calls.
 */
#include "platform/db/sqlite/HostTypes.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/Calendario.h"
#include "platform/core/Utf8.h"
#include "platform/db/DatabaseError.h"

namespace morva::db {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

using calendario::CivilFromDays;
using calendario::DaysFromCivil;

using calendario::DaysInMonth;

// A date as SQLite keeps it, "YYYY-MM-DD HH:MM:SS", as seconds since 01/01/1970; false for
// any other text or an impossible date.
bool ParseStoredDate(std::string_view s, int64_t& seconds) {
  // The exact length makes the fixed positions below valid, and once the pattern has matched, the
  // digits can be read without further checks.
  if (s.size() != 19) return false;
  static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
  for (size_t i = 0; i < 19; ++i)
    if (kPattern[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != kPattern[i]) return false;
  auto n = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const int y = n(0, 4), mo = n(5, 2), d = n(8, 2), h = n(11, 2), mi = n(14, 2), se = n(17, 2);
  // The month is tested before DaysInMonth is asked about it. 2023-02-29 and year 0000 are refused
  // here, although their shape is right.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || se > 59) return false;
  // For example, 1970-01-02 01:00:00 is one day and one hour: 86400 + 3600 = 90000.
  seconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * kSecondsPerDay + h * 3600 +
            mi * 60 + se;
  return true;
}

// The host keeps years 1 to 9999 (before Christ aside); the text form holds four digits.
bool InRange(int64_t seconds) {
  // The upper bound is exclusive, so 9999-12-31 23:59:59 is the last second accepted. A five-digit
  // year would make the text longer than the 19 characters ParseStoredDate takes.
  return seconds >= DaysFromCivil(1, 1, 1) * kSecondsPerDay && seconds < DaysFromCivil(10000, 1, 1) * kSecondsPerDay;
}

std::string StoredDate(int64_t seconds) {
  int64_t days = seconds / kSecondsPerDay, rest = seconds % kSecondsPerDay;
  // C++ division rounds toward zero, so a moment before 1970 needs moving to the day below: -1
  // gives day 0 and rest -1, corrected to day -1 and 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  int y, m, d;
  CivilFromDays(days, y, m, d);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return buf;
}

// The view points into memory SQLite owns for the current call, so it must not be kept after it.
// The text is asked for before the byte count, so that the count is that of the UTF-8 form.
std::string_view Text(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// Sets the error and returns normally, without throwing through SQLite's C code; callers must
// therefore return right after it.
void Fail(sqlite3_context* ctx, const std::string& message) {
  sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
}

// "MORVA_PEC.LOTE_ABATE.CURRAL" as the host quotes a column: "MORVA_PEC"."LOTE_ABATE"."CURRAL".
std::string QuotedColumn(std::string_view name) {
  std::string out = "\"";
  for (char c : name) out += c == '.' ? std::string("\".\"") : std::string(1, c);
  return out + "\"";
}

// Column checks ------------------------------------------------------------------------------

void CheckNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // NULL passes here, since whether a column may be null is not this check's concern. Text is
  // refused even when it spells a number; only the arithmetic below converts it.
  const std::string column(Text(argv[3]));
  const int precision = sqlite3_value_int(argv[1]), scale = sqlite3_value_int(argv[2]);
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      break;
    case SQLITE_TEXT:
      return Fail(ctx, "ORA-01722: invalid number (" + column + ")");
    case SQLITE_BLOB:
      return Fail(ctx, "ORA-00932: inconsistent datatypes: expected NUMBER got BINARY (" + column + ")");
    case SQLITE_INTEGER:
      // Integers are compared as integers, which stays exact where a double would not. Precision 5
      // and scale 2 leave three digits before the point, so the limit is 1000: 999 passes, 1000
      // and -1000 do not. With 19 digits or more every int64_t fits, and computing the limit would
      // overflow. A precision of -1 skips the test.
      if (precision > 0 && precision - scale <= 18) {
        int64_t limit = 1;
        for (int i = 0; i < precision - scale; ++i) limit *= 10;
        const int64_t v = sqlite3_value_int64(argv[0]);
        if (v >= limit || v <= -limit)
          return Fail(ctx, "ORA-01438: value larger than specified precision allowed for this column (" + column + ")");
      }
      break;
    default: {
      // The host rounds to the scale, then refuses what does not fit the precision.
      const double v = sqlite3_value_double(argv[0]);
      if (!std::isfinite(v)) return Fail(ctx, "ORA-01426: numeric overflow (" + column + ")");
      if (precision > 0) {
        const double factor = std::pow(10.0, scale);
        // With precision 5 and scale 2, 999.994 rounds to 999.99 and passes, while 999.999 rounds
        // to 1000 and is refused. The rounded value only decides the answer; the caller's value is
        // not changed.
        if (std::fabs(std::round(v * factor) / factor) >= std::pow(10.0, precision - scale))
          return Fail(ctx, "ORA-01438: value larger than specified precision allowed for this column (" + column + ")");
      }
    }
  }
  sqlite3_result_int(ctx, 1);
}

// Integers and reals reach the default branch too and are measured by their text form, so 12345
// counts as five characters.
void CheckText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const std::string column(Text(argv[2]));
  const int length = sqlite3_value_int(argv[1]);
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      break;
    case SQLITE_BLOB:
      return Fail(ctx, "ORA-00932: inconsistent datatypes: expected CHAR got BINARY (" + column + ")");
    default: {
      const std::string_view t = Text(argv[0]);
      // Text is UTF-8, without NUL characters, as the host's character set keeps it.
      if (t.find('\0') != std::string_view::npos || !utf8::IsValid(t))
        return Fail(ctx, "ORA-29275: partial multibyte character (" + column + ")");
      if (length >= 0) {
        size_t characters = 0;
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "São" has
        // four bytes and three characters. The count relies on the validity test above.
        for (unsigned char c : t) characters += (c & 0xC0) != 0x80;
        if (characters > static_cast<size_t>(length))
          return Fail(ctx, "ORA-12899: value too large for column " + QuotedColumn(column) +
                               " (actual: " + std::to_string(characters) + ", maximum: " + std::to_string(length) + ")");
      }
    }
  }
  sqlite3_result_int(ctx, 1);
}

void CheckDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const std::string column(Text(argv[1]));
  int64_t seconds = 0;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      break;
    case SQLITE_TEXT:
      // Only the full stored form passes, so a date without its time is refused. The parsed
      // seconds are not used.
      if (!ParseStoredDate(Text(argv[0]), seconds))
        return Fail(ctx, "ORA-01861: literal does not match format string (" + column + ")");
      break;
    case SQLITE_BLOB:
      return Fail(ctx, "ORA-00932: inconsistent datatypes: expected DATE got BINARY (" + column + ")");
    default:
      return Fail(ctx, "ORA-00932: inconsistent datatypes: expected DATE got NUMBER (" + column + ")");
  }
  sqlite3_result_int(ctx, 1);
}

// Arithmetic ---------------------------------------------------------------------------------

struct Operand {
  enum Kind { Null, Integer, Real, Date } kind = Null;
  int64_t i = 0;  // Integer; Date: seconds since 1970
  double r = 0;   // Real
  // Meant for Integer and Real only: a Date or Null would read as the default 0. Arithmetic rules
  // those kinds out before calling it. Integers beyond 2^53 may lose their last digits here.
  double Number() const { return kind == Integer ? static_cast<double>(i) : r; }
};

// False (and the error set) for a value the host's arithmetic refuses.
bool Classify(sqlite3_context* ctx, sqlite3_value* v, Operand& out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      out.kind = Operand::Null;
      return true;
    case SQLITE_INTEGER:
      out.kind = Operand::Integer;
      out.i = sqlite3_value_int64(v);
      return true;
    case SQLITE_FLOAT:
      out.kind = Operand::Real;
      out.r = sqlite3_value_double(v);
      return true;
    case SQLITE_TEXT: {
      // The date form is tried before any number, and `out.i` is written only when it matches.
      if (ParseStoredDate(Text(v), out.i)) {
        out.kind = Operand::Date;
        return true;
      }
      // Text that spells a number is that number, as the host converts it; any other is refused.
      const int t = sqlite3_value_numeric_type(v);
      // "12" becomes the integer 12 and "1.5" the real 1.5, so text keeps integer arithmetic where
      // it can.
      if (t == SQLITE_INTEGER) {
        out.kind = Operand::Integer;
        out.i = sqlite3_value_int64(v);
        return true;
      }
      if (t == SQLITE_FLOAT) {
        out.kind = Operand::Real;
        out.r = sqlite3_value_double(v);
        return true;
      }
      Fail(ctx, "ORA-01722: invalid number");
      return false;
    }
    default:
      Fail(ctx, "ORA-00932: inconsistent datatypes: expected NUMBER got BINARY");
      return false;
  }
}

void ResultDate(sqlite3_context* ctx, int64_t seconds) {
  if (!InRange(seconds)) return Fail(ctx, "ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
  const std::string text = StoredDate(seconds);
  // SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed when this method returns.
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A date moved by a number of days (fractions too), to the whole second as the host keeps it.
void ShiftDate(sqlite3_context* ctx, int64_t seconds, double days) {
  // Years 1 to 9999 span about 3.65 million days, so a larger shift could never land in range.
  // Stopping it here keeps the rounding and the sum below from overflowing.
  if (!std::isfinite(days) || std::fabs(days) > 4e6)
    return Fail(ctx, "ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
  // Rounding absorbs the error of binary fractions: 1/24 of a day comes out as exactly 3600
  // seconds.
  ResultDate(ctx, seconds + std::llround(days * kSecondsPerDay));
}

// SQLite would turn NaN into NULL, so an invalid result is reported here before it can pass for a
// missing value.
void ResultNumber(sqlite3_context* ctx, double v) {
  if (!std::isfinite(v)) return Fail(ctx, "ORA-01426: numeric overflow");
  sqlite3_result_double(ctx, v);
}

enum class Op { Add, Subtract, Multiply, Divide };

// The operator is a template argument, so each instance is a plain function whose address SQLite
// can take.
template <Op op>
void Arithmetic(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Operand a, b;
  if (!Classify(ctx, argv[0], a) || !Classify(ctx, argv[1], b)) return;
  // Both operands are classified before this test, so NULL + 'abc' is an error and not NULL.
  if (a.kind == Operand::Null || b.kind == Operand::Null) return sqlite3_result_null(ctx);
  const bool dateA = a.kind == Operand::Date, dateB = b.kind == Operand::Date;
  if (dateA || dateB) {
    if constexpr (op == Op::Add) {
      if (dateA && dateB) return Fail(ctx, "ORA-00975: date + date not allowed");
      // The order of the operands does not matter: 1 + date and date + 1 give the same day.
      return dateA ? ShiftDate(ctx, a.i, b.Number()) : ShiftDate(ctx, b.i, a.Number());
    } else if constexpr (op == Op::Subtract) {
      if (!dateA) return Fail(ctx, "ORA-00932: inconsistent datatypes: expected NUMBER got DATE");
      if (!dateB) return ShiftDate(ctx, a.i, -b.Number());
      // Days between, fractions of a day included.
      const int64_t diff = a.i - b.i;
      // Whole days stay an integer: 172800 seconds apart gives 2, while 129600 gives 1.5.
      if (diff % kSecondsPerDay == 0) return sqlite3_result_int64(ctx, diff / kSecondsPerDay);
      return sqlite3_result_double(ctx, static_cast<double>(diff) / kSecondsPerDay);
    } else {
      return Fail(ctx, "ORA-00932: inconsistent datatypes: expected NUMBER got DATE");
    }
  }
  const bool integers = a.kind == Operand::Integer && b.kind == Operand::Integer;
  int64_t r = 0;
  if constexpr (op == Op::Add) {
    // A sum beyond 64 bits falls through to doubles, giving an approximate number instead of
    // wrapping around.
    if (integers && !__builtin_add_overflow(a.i, b.i, &r)) return sqlite3_result_int64(ctx, r);
    return ResultNumber(ctx, a.Number() + b.Number());
  } else if constexpr (op == Op::Subtract) {
    if (integers && !__builtin_sub_overflow(a.i, b.i, &r)) return sqlite3_result_int64(ctx, r);
    return ResultNumber(ctx, a.Number() - b.Number());
  } else if constexpr (op == Op::Multiply) {
    if (integers && !__builtin_mul_overflow(a.i, b.i, &r)) return sqlite3_result_int64(ctx, r);
    return ResultNumber(ctx, a.Number() * b.Number());
  } else {
    // The host divides exactly: 1/24 is an hour, not 0; and a zero divisor is an error, not null.
    if (b.Number() == 0) return Fail(ctx, "ORA-01476: divisor is equal to zero");
    // 6 / 3 stays the integer 2 and 7 / 2 goes on to give 3.5. The zero test must come first, as %
    // by zero is undefined, and so is the lowest int64_t % -1, which is why -1 takes the double
    // path.
    if (integers && b.i != -1 && a.i % b.i == 0) return sqlite3_result_int64(ctx, a.i / b.i);
    return ResultNumber(ctx, a.Number() / b.Number());
  }
}

void Register(sqlite3* db, const char* name, int args, void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
  // Deterministic and innocuous: the CHECK constraints of the schema may call them.
  const int rc = sqlite3_create_function_v2(db, name, args, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                            nullptr, fn, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db));
}

}  // namespace

// The argument counts must match what each function reads from argv, because none checks argc;
// SQLite refuses calls with another count. A function added here must depend on its arguments
// alone, as Register declares it deterministic.
void RegisterHostTypes(sqlite3* db) {
  Register(db, "ORA_CHECK_NUMBER", 4, CheckNumber);
  Register(db, "ORA_CHECK_TEXT", 3, CheckText);
  Register(db, "ORA_CHECK_DATE", 2, CheckDate);
  Register(db, "ORA_SOMA", 2, Arithmetic<Op::Add>);
  Register(db, "ORA_SUBTRAI", 2, Arithmetic<Op::Subtract>);
  Register(db, "ORA_VEZES", 2, Arithmetic<Op::Multiply>);
  Register(db, "ORA_DIVIDE", 2, Arithmetic<Op::Divide>);
}

}  // namespace morva::db
