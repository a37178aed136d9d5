#include "platform/db/sqlite/SqliteConnection.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <variant>

#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Texto.h"
#include "platform/db/ColumnTypes.h"
#include "platform/db/OracleAdapter.h"
#include "platform/db/DatabaseError.h"
#include "platform/core/LogSistema.h"
#include "platform/db/sqlite/DeferredWrites.h"
#include "platform/db/sqlite/HostTypes.h"
#include "platform/db/sqlite/OracleFunctions.h"
#include "platform/db/sqlite/SqliteValues.h"

namespace morva::db {
namespace {

using Raw = std::variant<std::monostate, int64_t, double, std::string>;

constexpr const char* kNaoFinito = "ORA-01426: numeric overflow (valor NaN ou infinito)";

// Dates live in SQLite as text that sorts: "YYYY-MM-DD HH:MM:SS".
std::string DateText(const DateTime& d) { return d.Format("yyyy-mm-dd hh:nn:ss"); }

bool LooksLikeStoredDate(const std::string& s) {
  if (s.size() != 19) return false;
  static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
  for (size_t i = 0; i < 19; ++i) {
    if (kPattern[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != kPattern[i]) return false;
  }
  return true;
}

// Hands a value to SQLite as its storage class: null, integer, real or text (dates as
// "yyyy-mm-dd hh:nn:ss"); whole exact decimals that fit go in as integers.
template <class Null, class Int, class Real, class Text>
void Store(const Value& v, Null null, Int integer, Real real, Text text) {
  switch (v.kind()) {
    case Value::Kind::Unassigned:
    case Value::Kind::Null:
      null();
      break;
    case Value::Kind::Integer:
    case Value::Kind::Boolean:
      integer(v.ToInt64());
      break;
    case Value::Kind::Float:
      real(v.ToDouble());
      break;
    case Value::Kind::Decimal:
    case Value::Kind::Currency: {
      const Decimal d = v.ToDecimal();
      if (d.IsWhole()) {
        try {
          integer(d.ToInt64());
          break;
        } catch (const MorvaError&) {
        }
      }
      real(d.ToDouble());
      break;
    }
    case Value::Kind::Text:
      text(v.ToText());
      break;
    case Value::Kind::DateTime:
      text(DateText(v.ToDateTime()));
      break;
  }
}

}  // namespace

void BindSqliteValue(sqlite3_stmt* st, int index, const Value& v) {
  Store(
      v, [&] { sqlite3_bind_null(st, index); }, [&](int64_t i) { sqlite3_bind_int64(st, index, i); },
      [&](double d) {
        // SQLite would keep NaN as NULL and an infinity as a number: the host's NUMBER has neither.
        if (!std::isfinite(d)) throw DatabaseError(kNaoFinito);
        sqlite3_bind_double(st, index, d);
      },
      [&](const std::string& t) {
        sqlite3_bind_text(st, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      });
}

namespace {

Raw ReadRaw(sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, col);
    case SQLITE_NULL:
      return std::monostate{};
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, col)));
    }
  }
}

Value Convert(const Raw& raw, FieldKind kind) {
  if (std::holds_alternative<std::monostate>(raw)) return Value::Null();
  Value v;
  if (auto* i = std::get_if<int64_t>(&raw)) v = Value::Integer(*i, IntWidth::S64);
  if (auto* d = std::get_if<double>(&raw)) v = Value(*d);
  if (auto* s = std::get_if<std::string>(&raw)) v = Value(*s);
  try {
    switch (kind) {
      case FieldKind::Int8:
      case FieldKind::Int16:
      case FieldKind::Int32:
      case FieldKind::Int64:
        return Value::Integer(v.ToInt64(), WidthOfKind(kind));
      case FieldKind::Float:
        return Value(v.ToDouble());
      case FieldKind::Decimal:
        if (std::holds_alternative<double>(raw)) return Value(Decimal::FromDouble(v.ToDouble()));
        return Value(v.ToDecimal());
      case FieldKind::DateTime:
        if (auto* s = std::get_if<std::string>(&raw))
          if (auto d = DateTime::ParseIso(*s)) return Value(*d);
        return v;
      case FieldKind::Text:
      case FieldKind::Memo:
        return Value(v.ToText());
      default:
        return v;
    }
  } catch (const std::exception&) {
    return v;  // a value that does not fit its declared type is shown as stored
  }
}

// Kind of a column without a declared type (an expression), from its values: numbers are
// exact decimals, as the host reports computed NUMBER columns.
FieldKind InferKind(const std::vector<std::vector<Raw>>& rows, size_t col) {
  for (const auto& row : rows) {
    const Raw& r = row[col];
    if (std::holds_alternative<int64_t>(r)) return FieldKind::Decimal;
    if (std::holds_alternative<double>(r)) return FieldKind::Decimal;  // as the host's NUMBER
    if (auto* s = std::get_if<std::string>(&r))
      return LooksLikeStoredDate(*s) ? FieldKind::DateTime : FieldKind::Text;
  }
  return FieldKind::Text;
}

struct FunctionHolder {
  SqliteConnection* connection;
  SqlFunction fn;
};

Value FromSqlite(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      return Value::Integer(sqlite3_value_int64(v), IntWidth::S64);
    case SQLITE_FLOAT:
      return Value(sqlite3_value_double(v));
    case SQLITE_NULL:
      return Value::Null();
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      std::string s(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
      if (LooksLikeStoredDate(s))
        if (auto d = DateTime::ParseIso(s)) return Value(*d);
      return Value(std::move(s));
    }
  }
}

void ToSqlite(sqlite3_context* ctx, const Value& v) {
  Store(
      v, [&] { sqlite3_result_null(ctx); }, [&](int64_t i) { sqlite3_result_int64(ctx, i); },
      [&](double d) { sqlite3_result_double(ctx, d); },
      [&](const std::string& t) {
        sqlite3_result_text(ctx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      });
}

void CallFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* holder = static_cast<FunctionHolder*>(sqlite3_user_data(ctx));
  std::vector<Value> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(FromSqlite(argv[i]));
  try {
    ToSqlite(ctx, holder->fn(*holder->connection, args));
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

}  // namespace

Value ReadSqliteValue(sqlite3_stmt* st, int col) {
  const Raw raw = ReadRaw(st, col);
  if (auto* i = std::get_if<int64_t>(&raw)) return Value::Integer(*i, IntWidth::S64);
  if (auto* d = std::get_if<double>(&raw)) return Value(*d);
  if (auto* t = std::get_if<std::string>(&raw)) return Value(*t);
  return Value::Null();
}

SqliteConnection::SqliteConnection(const std::string& path, const std::string& user, bool create,
                                   std::shared_ptr<const SchemaDialect> schema)
    : Connection(std::move(schema)), user_(user) {
  // The host database holds passwords and hashes: a new file is its owner's alone, and so are
  // the journal files SQLite makes beside it with the same mode.
  if (create && !path.empty() && path != ":memory:") {
    std::error_code ec;
    // Writes kept beside a deleted database are not the new one's.
    if (!std::filesystem::exists(path, ec)) DeferredWrites::Discard(path);
    CriaArquivoPrivado(path, 0600);
  }
  // An embedded plant's database is shared with the operators' group: an account outside it
  // is told what to ask for, not SQLite's "unable to open database file".
  if (!create && !path.empty() && path != ":memory:" && access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
    throw DatabaseError(PecaAoAdministrador(path, "o banco de dados", "abrir", "660 (e a pasta, 2770)"));
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                    SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    // A file that is not there is the usual first-day mistake: say what makes one, then
    // SQLite's own text.
    std::error_code ec;
    if (!create && !std::filesystem::exists(path, ec))
      throw DatabaseError("O banco de dados " + path +
                          " não existe: crie-o com morva-hostdb init (vazio) ou morva-hostdb demo "
                          "(planta de demonstração) (" + msg + ")");
    throw DatabaseError(msg + ": " + path);
  }
  sqlite3_extended_result_codes(db_, 1);
  // Longer than the longest confirmation can hold the writer's lock: EcoTrace's three attempts,
  // each an authentication and a send of at most 3 s (see HttpClient), 18 s in all.
  sqlite3_busy_handler(db_, Busy, this);
  try {
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("PRAGMA foreign_keys=ON");
    // The session's own tables (the scratch IN-lists) and sorts stay in memory: in a temporary
    // file each reading cost twice as much, and more on a database of a year (bench_leitura).
    Exec("PRAGMA temp_store=MEMORY");
    // A confirmed animal must survive a power cut: refuse a file that did not take WAL.
    sqlite3_stmt* st = nullptr;
    std::string modo;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      modo = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (modo != "wal" && path != ":memory:")
      throw DatabaseError("O banco " + path + " não aceitou o modo de diário WAL (modo atual: " + modo +
                          "); sem ele um animal confirmado pode se perder numa queda de energia");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
  deferred_ = std::make_unique<DeferredWrites>(path.empty() ? std::string(":memory:") : path);
  RegisterOracleFunctions(*this);
  RegisterHostTypes(db_);
  for (const SqlRoutine& r : this->schema().routines) RegisterFunction(r.name, r.argCount, r.fn, r.effect);
}

Value SqliteConnection::SessionValue(const std::string& name) const {
  const auto it = session_.find(name);
  return it == session_.end() ? Value::Null() : it->second;
}

SqliteConnection::~SqliteConnection() {
  prepared_.Clear();
  if (db_) sqlite3_close_v2(db_);
}

void SqliteConnection::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DatabaseError(HostObjectNames(msg));
  }
}

void SqliteConnection::RegisterFunction(const std::string& name, int argCount, SqlFunction fn,
                                        FunctionEffect effect) {
  if (effect == FunctionEffect::Writes) writingFunctions_.insert(UpperAscii(name));
  prepared_.Clear();  // what a kept statement writes may change with the routine
  auto* holder = new FunctionHolder{this, std::move(fn)};
  const int rc = sqlite3_create_function_v2(
      db_, name.c_str(), argCount, SQLITE_UTF8, holder, CallFunction, nullptr, nullptr,
      [](void* p) { delete static_cast<FunctionHolder*>(p); });
  if (rc != SQLITE_OK) throw DatabaseError(HostObjectNames(sqlite3_errmsg(db_)));
}

Result SqliteConnection::DoRunRelaxed(const AdaptedStatement& stmt, const std::vector<Value>& args) {
  Exec("PRAGMA synchronous=NORMAL");
  struct Restaura {
    SqliteConnection& c;
    ~Restaura() { sqlite3_exec(c.db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr); }
  } restaura{*this};
  return DoRun(stmt, args);
}

Result SqliteConnection::DoRun(const AdaptedStatement& stmt, const std::vector<Value>& args) {
  std::shared_ptr<Prepared> p;
  if (auto* kept = prepared_.Find(stmt.text); kept && !(*kept)->inUse) {
    p = *kept;
  } else {
    bool writesFile = false;
    auto st = Prepare(stmt, writesFile);
    p = std::make_shared<Prepared>(Prepared{std::move(st), writesFile, false});
    if (!kept) prepared_.Put(stmt.text, p);
  }
  p->inUse = true;
  struct Release {  // ready for the next run, holding no read of the file
    Prepared& p;
    ~Release() {
      sqlite3_reset(p.st.get());
      sqlite3_clear_bindings(p.st.get());
      p.inUse = false;
    }
  } release{*p};
  sqlite3_stmt* st = p->st.get();
  // A write in auto-commit takes the writer's lock before it reads anything.
  const bool wrap = depth_ == 0 && p->writesFile && sqlite3_get_autocommit(db_);
  if (!wrap) return Step(st, stmt, args);
  Exec("BEGIN IMMEDIATE");
  try {
    Result r = Step(st, stmt, args);
    sqlite3_reset(st);  // done: the COMMIT must not find it running
    Exec("COMMIT");
    return r;
  } catch (...) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

namespace {

struct WriteScan {
  const std::unordered_set<std::string>* writingFunctions;
  bool writesFile = false;
};

// Sees every action the statement will take while it is prepared.
int ScanAction(void* data, int action, const char*, const char* arg4, const char* database, const char*) {
  auto* scan = static_cast<WriteScan*>(data);
  switch (action) {
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_PRAGMA:  // the session's own settings
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_RECURSIVE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
      break;
    case SQLITE_FUNCTION:
      if (arg4 && scan->writingFunctions->count(UpperAscii(arg4))) scan->writesFile = true;
      break;
    default:  // inserts, updates, deletes, schema changes, pragmas, attach ...
      if (!database || std::string_view(database) != "temp") scan->writesFile = true;
  }
  return SQLITE_OK;
}

}  // namespace

std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> SqliteConnection::Prepare(const AdaptedStatement& stmt,
                                                                                 bool& writesFile) {
  WriteScan scan{&writingFunctions_};
  sqlite3_set_authorizer(db_, ScanAction, &scan);
  sqlite3_stmt* st = nullptr;
  const int rc =
      sqlite3_prepare_v2(db_, stmt.text.c_str(), static_cast<int>(stmt.text.size()), &st, nullptr);
  sqlite3_set_authorizer(db_, nullptr, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
  if (rc != SQLITE_OK) throw DatabaseError(HostObjectNames(sqlite3_errmsg(db_)));
  writesFile = scan.writesFile;
  return guard;
}

Result SqliteConnection::Step(sqlite3_stmt* st, const AdaptedStatement& stmt, const std::vector<Value>& args) {
  for (size_t i = 0; i < args.size(); ++i) BindSqliteValue(st, static_cast<int>(i + 1), args[i]);

  ++depth_;
  struct DepthGuard {
    int& d;
    ~DepthGuard() { --d; }
  } depthGuard{depth_};

  std::vector<std::vector<Raw>> rows;
  // Counted after the first step: a kept statement is prepared again there when its tables
  // changed, and may then have other columns.
  int rc = sqlite3_step(st);
  const int columns = sqlite3_column_count(st);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
    std::vector<Raw> row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(ReadRaw(st, c));
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) throw DatabaseError(HostObjectNames(sqlite3_errmsg(db_)));

  Result result;
  result.rowsAffected = columns == 0 ? sqlite3_changes64(db_) : 0;
  if (columns == 0) return result;
  result.hasRows = true;
  std::vector<std::string> names;
  std::vector<FieldDef> fields;
  for (int c = 0; c < columns; ++c) {
    names.push_back(HostColumnName(sqlite3_column_name(st, c), stmt.quotedNames));
    const char* decl = sqlite3_column_decltype(st, c);
    auto kind = decl ? KindOfDeclaredType(decl) : std::nullopt;
    fields.push_back({"", kind ? *kind : InferKind(rows, static_cast<size_t>(c))});
  }
  MakeUniqueNames(names);
  for (int c = 0; c < columns; ++c) fields[c].name = names[c];
  result.rows = DataSet(fields);
  for (const auto& row : rows) {
    std::vector<Value> values;
    values.reserve(row.size());
    for (int c = 0; c < columns; ++c) values.push_back(Convert(row[c], fields[c].kind));
    result.rows.AppendRow(std::move(values));
  }
  return result;
}

void SqliteConnection::DoBegin() { Exec("BEGIN IMMEDIATE"); }

void SqliteConnection::DoCommit() {
  Exec("COMMIT");
  RunDeferred();
}

void SqliteConnection::DoRollback() {
  if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
  RunDeferred();
}

// BEGIN IMMEDIATE took the writer's lock: every key is already held, one writer at a time.
void SqliteConnection::DoLockForTransaction(int64_t) {}

int SqliteConnection::Busy(void* self, int count) {
  auto* c = static_cast<SqliteConnection*>(self);
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  if (count == 0) {
    c->waitStartedMs_ = now;
    c->NotifyWaiting();
  }
  // Longer than the longest confirmation can hold the writer's lock: EcoTrace's three attempts,
  // each an authentication and a send of at most 3 s (see HttpClient), 18 s in all.
  if (now - c->waitStartedMs_ >= 30000) return 0;
  sqlite3_sleep(count < 10 ? 1 + count : 20);
  return 1;
}

Result SqliteConnection::DoRunAutonomous(const AdaptedStatement& stmt, const std::vector<Value>& args) {
  deferred_->Keep(stmt.text, stmt.isQuery, args);
  deferredKept_ = true;
  // What the routine would give back is unknown until it runs: a call gives no rows.
  Result r;
  if (stmt.isQuery) {
    r.hasRows = true;
    r.rows = DataSet(std::vector<FieldDef>{{"RESULTADO", FieldKind::Text}});
  }
  return r;
}

namespace {

// A failure of the file or the session rather than a refusal of the statement itself.
bool FalhaDoArquivo(int extendedCode) {
  switch (extendedCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_SCHEMA:
    case SQLITE_NOTADB:
      return true;
    default:
      return false;
  }
}

}  // namespace

void SqliteConnection::RunDeferred() noexcept {
  if (deferredLooked_ && !deferredKept_) return;
  deferredLooked_ = true;
  try {
    if (!deferred_->HasWrites()) {
      deferredKept_ = false;
      return;
    }
    const std::string origin = deferred_->Origin();
    int64_t last = 0;
    std::vector<std::pair<int64_t, std::string>> deixadas;
    Exec("BEGIN IMMEDIATE");
    try {
      // Which kept writes the file already holds, in the same transaction as the writes
      // themselves: a process dying between this commit and the forgetting runs none twice.
      Exec("CREATE TABLE IF NOT EXISTS AUTONOMOUS_WRITES_RUN (ORIGIN TEXT PRIMARY KEY, LAST_RUN INTEGER NOT NULL)");
      AdaptedStatement read;
      read.text = "SELECT LAST_RUN FROM AUTONOMOUS_WRITES_RUN WHERE ORIGIN = ?1";
      read.isQuery = true;
      const Result done = DoRun(read, {Value(origin)});
      if (!done.rows.IsEmpty()) last = done.rows.FieldValue("LAST_RUN").ToInt64();
      for (const DeferredWrites::Write& w : deferred_->After(last)) {
        AdaptedStatement stmt;
        stmt.text = w.sql;
        stmt.isQuery = w.isQuery;
        stmt.writes = true;
        // Each under its own savepoint: one the database refuses (a text no column takes)
        // is set aside, and never again holds back the writes after it. A failure of the
        // file itself (busy, full, unreadable) keeps them all for the next time.
        Exec("SAVEPOINT ESCRITA_GUARDADA");
        try {
          DoRun(stmt, w.args);
          Exec("RELEASE ESCRITA_GUARDADA");
        } catch (const DatabaseError& e) {
          if (FalhaDoArquivo(sqlite3_extended_errcode(db_))) throw;
          sqlite3_exec(db_, "ROLLBACK TO ESCRITA_GUARDADA; RELEASE ESCRITA_GUARDADA", nullptr, nullptr, nullptr);
          deferred_->SetAside(w, e.what());
          deixadas.push_back({w.id, e.what()});
        }
        last = w.id;
      }
      AdaptedStatement mark;
      mark.text = "INSERT INTO AUTONOMOUS_WRITES_RUN (ORIGIN, LAST_RUN) VALUES (?1, ?2) "
                  "ON CONFLICT (ORIGIN) DO UPDATE SET LAST_RUN = excluded.LAST_RUN";
      DoRun(mark, {Value(origin), Value::Integer(last, IntWidth::S64)});
      Exec("COMMIT");
    } catch (...) {
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    for (const auto& [id, recusa] : deixadas) {
      RegistraLogSistema(PrioridadeLog::Erro, "Gravação adiada " + std::to_string(id) +
                                                  " recusada pelo banco e posta de lado (tabela DEIXADA de " +
                                                  deferred_->Path() + "); as demais seguem: " + recusa);
      NoteSetAside(recusa);
    }
    deferred_->Forget(last);
    deferredKept_ = false;
  } catch (const std::exception&) {
    // Kept: the end of this session's next transaction, or another station's, runs them.
  }
}

}  // namespace morva::db
