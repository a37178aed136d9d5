#include "platform/db/postgres/PostgresConnection.h"

#include <libpq-fe.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <thread>
#include <memory>
#include <utility>

#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/ColumnTypes.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/OracleAdapter.h"

namespace morva::db {
namespace {

// Type OIDs of the server's catalogue.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
              kText = 25, kUnknown = 0;

using ResultPtr = std::unique_ptr<PGresult, void (*)(PGresult*)>;

std::string ErrorText(const PGresult* r, pg_conn* c) {
  const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (primary && *primary) return HostObjectNames(primary);
  const char* msg = r ? PQresultErrorMessage(r) : nullptr;
  if (!msg || !*msg) msg = PQerrorMessage(c);
  return HostObjectNames(Trim(msg ? msg : "erro desconhecido do PostgreSQL"));
}

Oid TypeOf(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Integer:
    case Value::Kind::Float:
    case Value::Kind::Decimal:
    case Value::Kind::Currency:
      return kNumeric;  // the host's numbers are all NUMBER
    case Value::Kind::Boolean:
      return kBool;
    case Value::Kind::DateTime:
      return kTimestamp;
    default:
      return kUnknown;  // text and null take the type the statement gives them
  }
}

std::optional<std::string> TextOf(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Unassigned:
    case Value::Kind::Null:
      return std::nullopt;
    case Value::Kind::Float:
      // The server's numeric would keep NaN and the infinities: the host's NUMBER has neither.
      if (!std::isfinite(v.ToDouble())) throw DatabaseError("ORA-01426: numeric overflow (valor NaN ou infinito)");
      return Decimal::FromDouble(v.ToDouble()).ToString('.');
    case Value::Kind::Integer:
    case Value::Kind::Decimal:
    case Value::Kind::Currency:
      return v.ToDecimal().ToString('.');
    case Value::Kind::Boolean:
      return v.ToBool() ? "true" : "false";
    case Value::Kind::DateTime:
      return v.ToDateTime().Format("yyyy-mm-dd hh:nn:ss.zzz");
    case Value::Kind::Text:
      // Sent as a C string, a NUL would cut the text short without a word: refused, as the
      // host's character set (and SQLite's check) refuses it.
      if (v.ToText().find('\0') != std::string::npos)
        throw DatabaseError("ORA-29275: partial multibyte character (texto com caractere NUL)");
      return v.ToText();
  }
  return std::nullopt;
}

FieldKind KindOf(Oid type, int mod) {
  switch (type) {
    case kBool: return FieldKind::Boolean;
    case kInt2:
    case kInt4:
    case kInt8: return FieldKind::Decimal;  // expressions: exact, as the host's NUMBER
    case kFloat4:
    case kFloat8: return FieldKind::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz: return FieldKind::DateTime;
    case kNumeric:
      if (mod < 4) return KindOfNumber(std::nullopt, std::nullopt);
      return KindOfNumber(((mod - 4) >> 16) & 0xFFFF, (mod - 4) & 0xFFFF);
    case kText: return FieldKind::Text;  // computed texts are plain texts, as on the host
    default: return FieldKind::Text;
  }
}

Value Convert(const char* text, FieldKind kind) {
  const std::string s = text;
  switch (kind) {
    case FieldKind::Int8:
    case FieldKind::Int16:
    case FieldKind::Int32:
    case FieldKind::Int64:
      return Value::Integer(Decimal::Parse(s)->ToInt64(), WidthOfKind(kind));
    case FieldKind::Float:
      return Value(Decimal::Parse(s) ? Decimal::Parse(s)->ToDouble() : std::stod(s));
    case FieldKind::Decimal:
      if (auto d = Decimal::Parse(s)) return Value(*d);
      return Value(s);
    case FieldKind::Boolean:
      return Value::Boolean(s == "t");
    case FieldKind::DateTime:
      if (auto d = DateTime::ParseIso(s.substr(0, 23))) return Value(*d);
      return Value(s);
    default:
      return Value(s);
  }
}

// Seconds per host to open a session; milliseconds that sent data may stay unacknowledged.
constexpr const char* kConnectTimeout = "4";
constexpr const char* kUserTimeoutMs = "9000";

// How long a session waits for a server that answers but takes no writes yet.
constexpr std::chrono::seconds kPromocao{15};
// How long a COMMIT whose answer was lost waits for a server to tell its outcome: a standby's
// promotion included.
constexpr std::chrono::seconds kResolucao{30};
const std::string kNadaGravado =
    "O banco de dados (PostgreSQL) saiu do ar antes do fim da gravação e nada foi gravado: confirme de novo.\n";
const std::string kIncerto =
    "O banco de dados (PostgreSQL) saiu do ar durante a gravação e não foi possível saber se ela foi feita: confira "
    "os registros antes de confirmar de novo.\n";

// The transaction's id (none before it writes) and the end of the server's log: what settles a
// COMMIT whose answer was lost.
constexpr const char* kIdentificaTransacao =
    "SELECT CAST(pg_current_xact_id_if_assigned() AS text), "
    "CASE WHEN pg_is_in_recovery() THEN NULL ELSE CAST(pg_current_wal_insert_lsn() AS text) END";

bool Succeeded(const PGresult* r) {
  const auto status = PQresultStatus(r);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Commands sent to the server together and their results read back in order: one round trip.
// Leaves pipeline mode however far it got.
class Pipeline {
 public:
  explicit Pipeline(pg_conn* c) : c_(c) {
    if (PQenterPipelineMode(c_) != 1) throw DatabaseError(Trim(PQerrorMessage(c_)));
  }
  ~Pipeline() {
    if (!open_) return;
    // Up to the sync (sent now if it was not), so that the session leaves pipeline mode
    // ready for the next command; two nulls in a row: nothing more will come.
    if (!synced_) PQpipelineSync(c_);
    for (int nulls = 0; nulls < 2;) {
      PGresult* rest = PQgetResult(c_);
      if (!rest) {
        ++nulls;
        continue;
      }
      nulls = 0;
      const bool sync = PQresultStatus(rest) == PGRES_PIPELINE_SYNC;
      PQclear(rest);
      if (sync) break;
    }
    PQexitPipelineMode(c_);
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void Command(const char* sql) { Sent(PQsendQueryParams(c_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0)); }
  void Prepare(const std::string& name, const std::string& text, const std::vector<Oid>& types) {
    Sent(PQsendPrepare(c_, name.c_str(), text.c_str(), static_cast<int>(types.size()), types.data()));
  }
  void Execute(const std::string& name, const std::vector<const char*>& values) {
    Sent(PQsendQueryPrepared(c_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
  }
  // The sync, then one result per command sent (PGRES_PIPELINE_ABORTED for those the server
  // skipped after a failure). Raises DatabaseError when the session fails on the way.
  std::vector<ResultPtr> Finish() {
    if (!sent_) throw DatabaseError(Trim(PQerrorMessage(c_)));
    synced_ = true;
    if (PQpipelineSync(c_) != 1) throw DatabaseError(Trim(PQerrorMessage(c_)));
    std::vector<ResultPtr> results;
    for (int i = 0; i < commands_; ++i) {
      ResultPtr got(PQgetResult(c_), PQclear);
      if (!got) throw DatabaseError(Trim(PQerrorMessage(c_)));
      while (PGresult* extra = PQgetResult(c_)) PQclear(extra);  // each result ends with a null
      if (Succeeded(got.get())) ++done_;
      results.push_back(std::move(got));
    }
    ResultPtr sync(PQgetResult(c_), PQclear);
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) throw DatabaseError(Trim(PQerrorMessage(c_)));
    open_ = false;
    if (PQexitPipelineMode(c_) != 1) throw DatabaseError(Trim(PQerrorMessage(c_)));
    return results;
  }
  // Commands the server told done so far: none when it did nothing.
  int Done() const { return done_; }

 private:
  void Sent(int ok) {
    sent_ = sent_ && ok == 1;
    ++commands_;
  }
  pg_conn* c_;
  bool open_ = true, sent_ = true, synced_ = false;
  int commands_ = 0, done_ = 0;
};

}  // namespace

PostgresConnection::PostgresConnection(const std::string& uri, const ConnectionParams& params,
                                       std::shared_ptr<const SchemaDialect> schema)
    : Connection(std::move(schema)), uri_(uri), params_(params) {
  // A server that vanished without a word (power lost, cable pulled) leaves no reset behind:
  // the time-outs and keepalives make every wait on it end within seconds, so that the
  // session moves to the next host of a multi-host address at its next action. They come
  // before the address, so that one written in it wins.
  std::vector<const char*> keys{"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                                "keepalives_count", "tcp_user_timeout"};
  std::vector<const char*> values{kConnectTimeout, "1", "5", "2", "3", kUserTimeoutMs};
  keys.insert(keys.end(), {"dbname", "fallback_application_name", "client_encoding"});
  values.insert(values.end(), {uri.c_str(), "morva", "UTF8"});
  if (!params.user.empty()) {
    keys.push_back("user");
    values.push_back(params.user.c_str());
  }
  if (!params.password.empty()) {
    keys.push_back("password");
    values.push_back(params.password.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    const std::string msg = conn_ ? Trim(PQerrorMessage(conn_)) : "sem memória";
    PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseError(msg);
  }
  // The server's notices (a ROLLBACK with nothing to undo) are not the operator's business.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  try {
    Exec("SET DateStyle TO 'ISO, YMD'");
  } catch (...) {
    PQfinish(conn_);
    conn_ = nullptr;
    throw;
  }
}

PostgresConnection::~PostgresConnection() {
  pg_conn* c = std::exchange(conn_, nullptr);  // the session's end deallocates them all
  prepared_.Clear();
  if (c) PQfinish(c);
}

std::string PostgresConnection::UserName() const { return PQuser(conn_); }

void PostgresConnection::Exec(const char* sql) {
  ResultPtr r(PQexec(conn_, sql), PQclear);
  const auto status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw DatabaseError(ErrorText(r.get(), conn_));
}

bool PostgresConnection::DoInsertUnlogged(const std::string& backendTable, const std::vector<std::string>& columns,
                                          const std::vector<std::vector<Value>>& rows) {
  std::string data;
  for (const std::vector<Value>& row : rows) {
    if (row.size() != columns.size()) throw MorvaError("InsertUnlogged: linha com " + std::to_string(row.size()) +
                                                       " valores para " + std::to_string(columns.size()) + " colunas");
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) data += '\t';
      const Value& v = row[i];
      if (v.IsNull() || (v.kind() == Value::Kind::Text && v.ToText().empty())) {
        data += "\\N";
        continue;
      }
      if (v.kind() != Value::Kind::Text && v.kind() != Value::Kind::Integer)
        throw MorvaError("InsertUnlogged: só textos e inteiros");
      const std::string t = v.kind() == Value::Kind::Integer ? std::to_string(v.ToInt64()) : v.ToText();
      for (char ch : t) {  // COPY's text format
        switch (ch) {
          case '\\': data += "\\\\"; break;
          case '\t': data += "\\t"; break;
          case '\n': data += "\\n"; break;
          case '\r': data += "\\r"; break;
          default: data += ch;
        }
      }
    }
    data += '\n';
  }
  std::string names;
  for (const std::string& c : columns) names += (names.empty() ? "" : ", ") + c;
  const std::string sql = "COPY " + backendTable + " (" + names + ") FROM STDIN";
  ResultPtr start(PQexec(conn_, sql.c_str()), PQclear);
  if (PQresultStatus(start.get()) != PGRES_COPY_IN) {
    DatabaseError e(ErrorText(start.get(), conn_));
    e.SetContext(BackendName(), sql);
    throw e;
  }
  const bool sent = PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) == 1;
  PQputCopyEnd(conn_, sent ? nullptr : "dados não enviados");
  std::string error;
  while (PGresult* r = PQgetResult(conn_)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK && error.empty()) error = ErrorText(r, conn_);
    PQclear(r);
  }
  if (!error.empty()) {
    DatabaseError e(error);
    e.SetContext(BackendName(), sql);
    throw e;
  }
  return true;
}

bool PostgresConnection::Lost() const { return PQstatus(conn_) == CONNECTION_BAD; }

bool PostgresConnection::Reconnect(std::string& why) {
  if (reconnecting_) return false;
  // A server that answers but takes no writes yet (a standby being promoted, a server
  // finishing its recovery) will soon: the session waits for it a while rather than fail. So
  // does one that closed the session while it opened (a server dying under the attempt, which
  // ends it before libpq tries the address's next host): the next try goes past it.
  const auto limite = std::chrono::steady_clock::now() + kPromocao;
  for (;;) {
    PQreset(conn_);
    if (!Lost()) break;
    why = Trim(PQerrorMessage(conn_));
    const bool emBreve = why.find("read-only") != std::string::npos || why.find("hot standby") != std::string::npos ||
                         why.find("the database system is") != std::string::npos ||
                         why.find("server closed the connection unexpectedly") != std::string::npos;
    if (!emBreve || std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  reconnecting_ = true;
  struct Fim {
    bool& f;
    ~Fim() { f = false; }
  } fim{reconnecting_};
  // The server forgot them with the session.
  {
    auto kept = std::exchange(conn_, nullptr);  // nothing to deallocate on a new session
    prepared_.Clear();
    conn_ = kept;
  }
  ForgetStatements();
  Exec("SET DateStyle TO 'ISO, YMD'");
  if (schema().sessionSetUp) schema().sessionSetUp(*this);
  if (reconnectSetUp()) reconnectSetUp()(*this);
  return true;
}

Result PostgresConnection::DoRun(const AdaptedStatement& stmt, const std::vector<Value>& args) {
  if (!InTransaction()) {
    // Outside a transaction a session the server dropped is opened again. A read found the
    // loss by failing runs once more on the new session; a write is not repeated, as the
    // server may have done it before the session went.
    std::string why;
    if (Lost() && !reconnecting_ && !Reconnect(why))
      throw DatabaseError("Sem conexão com o servidor PostgreSQL: " + why);
    try {
      return Execute(stmt, args);
    } catch (const DatabaseError&) {
      if (!Lost() || reconnecting_ || stmt.writes || !stmt.isQuery || !Reconnect(why)) throw;
    }
    return Execute(stmt, args);
  }
  return Execute(stmt, args);
}

Result PostgresConnection::DoRunAutonomous(const AdaptedStatement& stmt, const std::vector<Value>& args) {
  if (!autonomous_) {
    autonomous_ = std::make_unique<PostgresConnection>(uri_, params_, schemaPtr());
    // The same session state as this one: the schema's set-up and the application's (role,
    // company), which it also gives back to a dropped session.
    if (schema().sessionSetUp) schema().sessionSetUp(*autonomous_);
    if (reconnectSetUp()) reconnectSetUp()(*autonomous_);
    autonomous_->SetReconnectSetUp(reconnectSetUp());
  }
  try {
    return autonomous_->Execute(stmt, args);
  } catch (const DatabaseError&) {
    // A broken second session is opened anew at the next call.
    if (PQstatus(autonomous_->conn_) != CONNECTION_OK) autonomous_.reset();
    throw;
  }
}

// A statement's values as the server takes them, and the key it is prepared under.
struct PostgresConnection::Bound {
  std::vector<Oid> types;
  std::vector<std::optional<std::string>> texts;
  std::string key;
  Bound(const AdaptedStatement& stmt, const std::vector<Value>& args) : key(stmt.text + '\0') {
    types.reserve(args.size());
    texts.reserve(args.size());
    for (const Value& v : args) {
      types.push_back(TypeOf(v));
      texts.push_back(TextOf(v));
      key += std::to_string(types.back());
      key += ',';
    }
  }
  // Pointers into `texts`, taken when sent: a Bound moved keeps them right.
  std::vector<const char*> Values() const {
    std::vector<const char*> values;
    values.reserve(texts.size());
    for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
    return values;
  }
};

// Inside a transaction the statement runs under a savepoint, so that its failure undoes only
// itself; with its preparation when new, all in one round trip (ExecuteAll).
Result PostgresConnection::Execute(const AdaptedStatement& stmt, const std::vector<Value>& args) {
  return std::move(ExecuteAll({&stmt}, {args}).front());
}

bool PostgresConnection::PlanChanged(const pg_result* r) {
  const char* estado = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  return PQresultStatus(r) == PGRES_FATAL_ERROR && estado && std::string_view(estado) == "0A000";
}

Result PostgresConnection::ToResult(const pg_result* r, const AdaptedStatement& stmt) const {
  const auto status = PQresultStatus(r);
  Result result;
  if (status == PGRES_COMMAND_OK) {
    const char* n = PQcmdTuples(const_cast<pg_result*>(r));
    result.rowsAffected = n && *n ? std::stoll(n) : 0;
    return result;
  }
  if (status != PGRES_TUPLES_OK) throw DatabaseError(ErrorText(r, conn_));
  result.hasRows = true;
  const int columns = PQnfields(r), rows = PQntuples(r);
  std::vector<std::string> names;
  std::vector<FieldDef> fields;
  for (int c = 0; c < columns; ++c) {
    names.push_back(HostColumnName(PQfname(r, c), stmt.quotedNames));
    fields.push_back({"", KindOf(PQftype(r, c), PQfmod(r, c))});
  }
  MakeUniqueNames(names);
  for (int c = 0; c < columns; ++c) fields[c].name = names[c];
  result.rows = DataSet(fields);
  for (int row = 0; row < rows; ++row) {
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
      values.push_back(PQgetisnull(r, row, c) ? Value::Null() : Convert(PQgetvalue(r, row, c), fields[c].kind));
    result.rows.AppendRow(std::move(values));
  }
  // A command that returns rows (INSERT ... RETURNING) still counts what it changed.
  const char* n = PQcmdTuples(const_cast<pg_result*>(r));
  result.rowsAffected = n && *n ? std::stoll(n) : 0;
  return result;
}

std::vector<Result> PostgresConnection::DoRunAll(const std::vector<const AdaptedStatement*>& stmts,
                                                 const std::vector<std::vector<Value>>& args) {
  if (InTransaction()) return ExecuteAll(stmts, args);
  // Reads: a session found dropped is opened again and the batch sent once more, as one read.
  std::string why;
  if (Lost() && !reconnecting_ && !Reconnect(why)) throw DatabaseError("Sem conexão com o servidor PostgreSQL: " + why);
  try {
    return ExecuteAll(stmts, args);
  } catch (const DatabaseError&) {
    if (!Lost() || reconnecting_ || !Reconnect(why)) throw;
  }
  return ExecuteAll(stmts, args);
}

// The statements new to the session are prepared and all of them run in one pipeline; inside a
// transaction between a SAVEPOINT and its RELEASE, so that a failure undoes only the batch. A
// failure raises the first failing statement's error, its context set.
std::vector<Result> PostgresConnection::ExecuteAll(const std::vector<const AdaptedStatement*>& stmts,
                                                   const std::vector<std::vector<Value>>& args) {
  // A batch that could push its own statements out of those kept: one at a time.
  if (stmts.size() > kPreparedKept / 2) return Connection::DoRunAll(stmts, args);
  std::vector<Bound> bound;
  bound.reserve(stmts.size());
  for (size_t i = 0; i < stmts.size(); ++i) bound.emplace_back(*stmts[i], args[i]);
  const bool transacao = InTransaction();
  for (int tentativa = 0;; ++tentativa) {
    std::vector<std::string> names;
    std::vector<bool> novos;
    for (const Bound& b : bound) {
      const std::string* kept = prepared_.Find(b.key);
      names.push_back(kept ? *kept : "morva_" + std::to_string(++preparedNames_));
      novos.push_back(!kept);
      if (!kept) prepared_.MakeRoom();
    }
    std::vector<ResultPtr> results;
    {
      Pipeline p(conn_);
      if (transacao) p.Command("SAVEPOINT morva_comando");
      for (size_t i = 0; i < stmts.size(); ++i)
        if (novos[i]) p.Prepare(names[i], stmts[i]->text, bound[i].types);
      for (size_t i = 0; i < stmts.size(); ++i) p.Execute(names[i], bound[i].Values());
      if (transacao) {
        p.Command("RELEASE SAVEPOINT morva_comando");
        p.Command(kIdentificaTransacao);
      }
      results = p.Finish();
    }
    if (transacao) {
      // Kept for a COMMIT cut before its own answer; not one of the batch's results.
      const PGresult* ident = results.back().get();
      if (PQresultStatus(ident) == PGRES_TUPLES_OK && PQntuples(ident) == 1 && !PQgetisnull(ident, 0, 0)) {
        xidVisto_ = PQgetvalue(ident, 0, 0);
        lsnVisto_ = PQgetisnull(ident, 0, 1) ? std::nullopt : std::optional<std::string>(PQgetvalue(ident, 0, 1));
      }
      results.pop_back();
    }
    // Which statement each result belongs to (none: the savepoint's own commands).
    std::vector<std::optional<size_t>> dono;
    if (transacao) dono.push_back(std::nullopt);
    for (size_t i = 0; i < stmts.size(); ++i)
      if (novos[i]) dono.push_back(i);
    const size_t primeiraExecucao = dono.size();
    for (size_t i = 0; i < stmts.size(); ++i) dono.push_back(i);
    if (transacao) dono.push_back(std::nullopt);
    for (size_t k = transacao ? 1 : 0; k < primeiraExecucao; ++k)
      if (PQresultStatus(results[k].get()) == PGRES_COMMAND_OK) prepared_.Put(bound[*dono[k]].key, names[*dono[k]]);
    size_t falhou = results.size();
    bool refazer = false;
    for (size_t k = 0; k < results.size(); ++k) {
      const PGresult* r = results[k].get();
      if (Succeeded(r) || PQresultStatus(r) == PGRES_PIPELINE_ABORTED) continue;
      if (k >= primeiraExecucao && dono[k] && !novos[*dono[k]] && tentativa == 0 && PlanChanged(r)) {
        // A table changed under a kept statement: prepared again, once.
        prepared_.Erase(bound[*dono[k]].key);
        refazer = true;
      }
      if (falhou == results.size()) falhou = k;
    }
    if (falhou == results.size()) {
      std::vector<Result> out;
      out.reserve(stmts.size());
      for (size_t i = 0; i < stmts.size(); ++i) out.push_back(ToResult(results[primeiraExecucao + i].get(), *stmts[i]));
      return out;
    }
    if (transacao)  // undone alone; the transaction goes on
      PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT morva_comando; RELEASE SAVEPOINT morva_comando"));
    if (refazer) continue;
    DatabaseError e(ErrorText(results[falhou].get(), conn_));
    if (dono[falhou]) e.SetContext(BackendName(), stmts[*dono[falhou]]->text);
    throw e;
  }
}

void PostgresConnection::Deallocate(const std::string& name) {
  // Best effort: a session that fails here has lost them all anyway.
  if (conn_ && !Lost()) PQclear(PQexec(conn_, ("DEALLOCATE " + name).c_str()));
}

void PostgresConnection::DoBegin() {
  xidVisto_.reset();
  lsnVisto_.reset();
  BeginWith("BEGIN");
}

void PostgresConnection::BeginWith(const char* sql) {
  // Nothing is done yet: a session found dropped is opened again and the BEGIN repeated.
  std::string why;
  if (Lost() && !Reconnect(why)) throw DatabaseError("Sem conexão com o servidor PostgreSQL: " + why);
  try {
    Exec(sql);
  } catch (const DatabaseError&) {
    if (!Lost() || !Reconnect(why)) throw;
    Exec(sql);
  }
}

// A transaction-scoped advisory lock: tried first, so that a wait is told before it begins.
void PostgresConnection::DoLockForTransaction(int64_t key) {
  const Params chave{{"CHAVE", Value::Integer(key, IntWidth::S64)}};
  const DataSet livre =
      Query("SELECT CASE WHEN pg_try_advisory_xact_lock(CAST(:CHAVE AS BIGINT)) THEN 1 ELSE 0 END OBTIDO", chave);
  if (livre.FieldValue("OBTIDO").ToInt64() == 1) return;
  NotifyWaiting();
  // As long as a SQLite station waits for the writer's lock: above the longest hold.
  Query("SELECT set_config('lock_timeout', '30s', true) LIMITE");
  Query("SELECT 1 FROM (SELECT pg_advisory_xact_lock(CAST(:CHAVE AS BIGINT))) l", chave);
}

// BEGIN, synchronous_commit off for this transaction, the statement (prepared first when new)
// and COMMIT in one pipeline. A session found dropped before the server did anything is opened
// again and the whole sent once more; once it has begun, a failure is not repeated.
Result PostgresConnection::DoRunRelaxed(const AdaptedStatement& stmt, const std::vector<Value>& args) {
  const Bound b(stmt, args);
  std::string why;
  if (Lost() && !Reconnect(why)) throw DatabaseError("Sem conexão com o servidor PostgreSQL: " + why);
  for (int tentativa = 0;; ++tentativa) {
    const std::string* kept = prepared_.Find(b.key);
    const std::string name = kept ? *kept : "morva_" + std::to_string(++preparedNames_);
    if (!kept) prepared_.MakeRoom();
    std::vector<ResultPtr> results;
    {
      Pipeline p(conn_);
      p.Command("BEGIN");
      p.Command("SET LOCAL synchronous_commit TO off");
      if (!kept) p.Prepare(name, stmt.text, b.types);
      p.Execute(name, b.Values());
      p.Command("COMMIT");
      try {
        results = p.Finish();
      } catch (const DatabaseError&) {
        if (tentativa > 0 || p.Done() > 0 || !Lost()) throw;
      }
    }
    if (results.empty()) {
      if (!Reconnect(why)) throw DatabaseError("Sem conexão com o servidor PostgreSQL: " + why);
      continue;
    }
    const PGresult* prepared = kept ? nullptr : results[2].get();
    const PGresult* result = results[kept ? 2 : 3].get();
    if (prepared && PQresultStatus(prepared) == PGRES_COMMAND_OK) prepared_.Put(b.key, name);
    const bool refeito = tentativa == 0 && kept && PlanChanged(result);
    if (!Succeeded(results.back().get())) {
      // Whatever failed, the transaction is undone before the error is told.
      DoRollback();
      if (refeito) {
        prepared_.Erase(b.key);
        continue;
      }
      for (const ResultPtr& r : results)
        if (!Succeeded(r.get()) && PQresultStatus(r.get()) != PGRES_PIPELINE_ABORTED)
          throw DatabaseError(ErrorText(r.get(), conn_));
      throw DatabaseError(ErrorText(results.back().get(), conn_));
    }
    return ToResult(result, stmt);
  }
}

// The transaction's id and the position of the server's log are asked for in the same round
// trip as the COMMIT and sent back before the COMMIT begins (a flush request), so that a
// COMMIT whose answer is lost with the server can be settled on the server that answers next.
void PostgresConnection::DoCommit() {
  if (Lost()) throw DatabaseError(kNadaGravado + Trim(PQerrorMessage(conn_)));
  if (PQenterPipelineMode(conn_) != 1) throw DatabaseError(Trim(PQerrorMessage(conn_)));
  const bool enviado = PQsendQueryParams(conn_, kIdentificaTransacao, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                       PQsendFlushRequest(conn_) == 1 &&
                       PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                       PQpipelineSync(conn_) == 1;
  bool identificada = false;
  std::optional<std::string> xid, lsn;
  ResultPtr id(enviado ? PQgetResult(conn_) : nullptr, PQclear);
  if (id && PQresultStatus(id.get()) == PGRES_TUPLES_OK && PQntuples(id.get()) == 1) {
    identificada = true;
    if (!PQgetisnull(id.get(), 0, 0)) xid = PQgetvalue(id.get(), 0, 0);
    if (!PQgetisnull(id.get(), 0, 1)) lsn = PQgetvalue(id.get(), 0, 1);
  }
  ResultPtr fim(nullptr, PQclear);
  if (id) {
    while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);  // each result ends with a null
    fim.reset(PQgetResult(conn_));
    if (fim) {
      while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
      PQclear(PQgetResult(conn_));  // the sync
    }
  }
  const bool ok = fim && PQresultStatus(fim.get()) == PGRES_COMMAND_OK;
  const std::string erro = ok ? std::string() : ErrorText(fim ? fim.get() : id.get(), conn_);
  const bool perdida = Lost();
  if (!perdida) PQexitPipelineMode(conn_);
  if (ok) return;
  if (!perdida) throw DatabaseError(erro);
  if (!identificada) {
    // Cut before the COMMIT's first answer: settled by what the last statement told.
    if (xidVisto_) {
      xid = xidVisto_;
      lsn = lsnVisto_;
    } else {
      // The server ended the session before it read the COMMIT (a terminated backend says
      // why, or nothing could be sent): nothing of the transaction stays. With no word from
      // it, whether it did is not known: told so, never guessed.
      const char* estado = id ? PQresultErrorField(id.get(), PG_DIAG_SQLSTATE) : nullptr;
      throw DatabaseError((!enviado || (estado && *estado) ? kNadaGravado : kIncerto) + erro);
    }
  }
  if (!xid) return;  // the transaction wrote nothing: nothing can be lost
  if (!CommitSurvived(*xid, lsn, erro)) throw DatabaseError(kNadaGravado + erro);
}

// The server that answers after the loss (a standby promoted, or the same one back) tells
// whether the transaction committed. A promoted standby that did not receive the transaction's
// records may have handed its id to a new one, so "committed" counts only when the standby
// had replayed the log past the transaction's last statement.
bool PostgresConnection::CommitSurvived(const std::string& xid, const std::optional<std::string>& lsn,
                                        const std::string& erro) {
  using Clock = std::chrono::steady_clock;
  const auto limite = Clock::now() + kResolucao;
  std::string why;
  for (;;) {
    if (Reconnect(why)) {
      const char* sql =
          "SELECT CAST(pg_xact_status(CAST($1 AS xid8)) AS text), "
          "CASE WHEN $2::text IS NULL OR pg_last_wal_replay_lsn() IS NULL THEN true "
          "ELSE pg_last_wal_replay_lsn() >= CAST($2 AS pg_lsn) END";
      const char* values[] = {xid.c_str(), lsn ? lsn->c_str() : nullptr};
      ResultPtr r(PQexecParams(conn_, sql, 2, nullptr, values, nullptr, nullptr, 0), PQclear);
      if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1) {
        const std::string estado = PQgetisnull(r.get(), 0, 0) ? "" : PQgetvalue(r.get(), 0, 0);
        const bool replicada = std::string_view(PQgetvalue(r.get(), 0, 1)) == "t";
        if (estado == "committed") return replicada;
        if (estado != "in progress") return false;  // aborted, or forgotten
      } else if (!Lost()) {
        // "transaction ID ... is in the future": the server never saw it.
        const char* estado = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        if (estado && std::string_view(estado) == "22023") return false;
        throw DatabaseError(kIncerto + ErrorText(r.get(), conn_));
      }
    }
    if (Clock::now() >= limite) throw DatabaseError(kIncerto + erro + (why.empty() ? "" : "\n" + why));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void PostgresConnection::DoRollback() {
  // A dropped session has no transaction left to undo.
  if (Lost()) return;
  try {
    Exec("ROLLBACK");
  } catch (const DatabaseError&) {
    if (!Lost()) throw;
  }
}

}  // namespace morva::db
