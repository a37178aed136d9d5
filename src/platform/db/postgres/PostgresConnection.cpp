#include "platform/db/postgres/PostgresConnection.h"

#include <libpq-fe.h>

#include <cstdio>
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

}  // namespace

PostgresConnection::PostgresConnection(const std::string& uri, const ConnectionParams& params,
                                       std::shared_ptr<const SchemaDialect> schema)
    : Connection(std::move(schema)), uri_(uri), params_(params) {
  std::vector<const char*> keys{"dbname", "fallback_application_name", "client_encoding"};
  std::vector<const char*> values{uri.c_str(), "morva", "UTF8"};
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

bool PostgresConnection::Lost() const { return PQstatus(conn_) == CONNECTION_BAD; }

bool PostgresConnection::Reconnect(std::string& why) {
  if (reconnecting_) return false;
  PQreset(conn_);
  if (Lost()) {
    why = Trim(PQerrorMessage(conn_));
    return false;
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

// Inside a transaction the statement runs under a savepoint, so that its failure undoes only
// itself: SAVEPOINT, the statement (prepared first when new) and RELEASE go to the server in one
// pipeline, one round trip. Outside, the statement alone.
Result PostgresConnection::Execute(const AdaptedStatement& stmt, const std::vector<Value>& args) {
  std::vector<Oid> types;
  std::vector<std::optional<std::string>> texts;
  std::string key = stmt.text + '\0';
  types.reserve(args.size());
  texts.reserve(args.size());
  for (const Value& v : args) {
    types.push_back(TypeOf(v));
    texts.push_back(TextOf(v));
    key += std::to_string(types.back());
    key += ',';
  }
  std::vector<const char*> values;
  values.reserve(texts.size());
  for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
  ResultPtr r(nullptr, PQclear);
  for (int tentativa = 0;; ++tentativa) {
    const std::string* kept = prepared_.Find(key);
    const std::string name = kept ? *kept : "morva_" + std::to_string(++preparedNames_);
    bool preparedNow = false;
    // The server never holds more than the bound, not even for a moment.
    if (!kept) prepared_.MakeRoom();
    if (InTransaction()) {
      r = RunInSavepoint(stmt, name, !kept, types, values, preparedNow);
    } else {
      if (!kept) {
        ResultPtr p(PQprepare(conn_, name.c_str(), stmt.text.c_str(), static_cast<int>(types.size()), types.data()),
                    PQclear);
        if (PQresultStatus(p.get()) != PGRES_COMMAND_OK) throw DatabaseError(ErrorText(p.get(), conn_));
        preparedNow = true;
      }
      r.reset(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                             0));
    }
    if (preparedNow) prepared_.Put(key, name);
    // A table changed under a kept statement ("cached plan must not change result type"):
    // prepared again, once (a failure inside a transaction was already undone).
    const char* estado = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    if (tentativa > 0 || !kept || PQresultStatus(r.get()) != PGRES_FATAL_ERROR || !estado ||
        std::string_view(estado) != "0A000")
      break;
    prepared_.Erase(key);
  }
  const auto status = PQresultStatus(r.get());
  Result result;
  if (status == PGRES_COMMAND_OK) {
    const char* n = PQcmdTuples(r.get());
    result.rowsAffected = n && *n ? std::stoll(n) : 0;
    return result;
  }
  if (status != PGRES_TUPLES_OK) throw DatabaseError(ErrorText(r.get(), conn_));
  result.hasRows = true;
  const int columns = PQnfields(r.get()), rows = PQntuples(r.get());
  std::vector<std::string> names;
  std::vector<FieldDef> fields;
  for (int c = 0; c < columns; ++c) {
    names.push_back(HostColumnName(PQfname(r.get(), c), stmt.quotedNames));
    fields.push_back({"", KindOf(PQftype(r.get(), c), PQfmod(r.get(), c))});
  }
  MakeUniqueNames(names);
  for (int c = 0; c < columns; ++c) fields[c].name = names[c];
  result.rows = DataSet(fields);
  for (int row = 0; row < rows; ++row) {
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
      values.push_back(PQgetisnull(r.get(), row, c) ? Value::Null()
                                                     : Convert(PQgetvalue(r.get(), row, c), fields[c].kind));
    result.rows.AppendRow(std::move(values));
  }
  // A command that returns rows (INSERT ... RETURNING) still counts what it changed.
  const char* n = PQcmdTuples(r.get());
  result.rowsAffected = n && *n ? std::stoll(n) : 0;
  return result;
}

PostgresConnection::ResultPtr PostgresConnection::RunInSavepoint(const AdaptedStatement& stmt, const std::string& name,
                                                               bool prepare, const std::vector<Oid>& types,
                                                               const std::vector<const char*>& values,
                                                               bool& prepared) {
  prepared = false;
  auto failed = [this](const std::string& why) {
    // Leaves the pipeline however far it got: the session is unusable only if it is lost.
    while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
    PQexitPipelineMode(conn_);
    return DatabaseError(why.empty() ? Trim(PQerrorMessage(conn_)) : why);
  };
  if (PQenterPipelineMode(conn_) != 1) throw DatabaseError(Trim(PQerrorMessage(conn_)));
  const int n = static_cast<int>(values.size());
  bool sent = PQsendQueryParams(conn_, "SAVEPOINT morva_comando", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  sent = sent && (!prepare || PQsendPrepare(conn_, name.c_str(), stmt.text.c_str(), static_cast<int>(types.size()),
                                            types.data()) == 1);
  sent = sent && PQsendQueryPrepared(conn_, name.c_str(), n, values.data(), nullptr, nullptr, 0) == 1;
  sent = sent && PQsendQueryParams(conn_, "RELEASE SAVEPOINT morva_comando", 0, nullptr, nullptr, nullptr, nullptr,
                                   0) == 1;
  sent = sent && PQpipelineSync(conn_) == 1;
  if (!sent) throw failed("");
  // One result per command sent, each followed by a null, then the sync's.
  auto next = [this]() {
    ResultPtr got(PQgetResult(conn_), PQclear);
    while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
    return got;
  };
  ResultPtr savepoint = next();
  ResultPtr preparation(nullptr, PQclear);
  if (prepare) preparation = next();
  ResultPtr result = next();
  ResultPtr release = next();
  ResultPtr sync(PQgetResult(conn_), PQclear);
  if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) throw failed("");
  if (PQexitPipelineMode(conn_) != 1) throw DatabaseError(Trim(PQerrorMessage(conn_)));
  if (PQresultStatus(savepoint.get()) != PGRES_COMMAND_OK) throw DatabaseError(ErrorText(savepoint.get(), conn_));
  if (prepare) {
    if (PQresultStatus(preparation.get()) != PGRES_COMMAND_OK) {
      PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT morva_comando; RELEASE SAVEPOINT morva_comando"));
      throw DatabaseError(ErrorText(preparation.get(), conn_));
    }
    prepared = true;
  }
  const auto status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    // Undone alone; the transaction goes on.
    PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT morva_comando; RELEASE SAVEPOINT morva_comando"));
    return result;
  }
  if (PQresultStatus(release.get()) != PGRES_COMMAND_OK) throw DatabaseError(ErrorText(release.get(), conn_));
  return result;
}

void PostgresConnection::Deallocate(const std::string& name) {
  // Best effort: a session that fails here has lost them all anyway.
  if (conn_ && !Lost()) PQclear(PQexec(conn_, ("DEALLOCATE " + name).c_str()));
}

void PostgresConnection::DoBegin() { BeginWith("BEGIN"); }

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

Result PostgresConnection::DoRunRelaxed(const AdaptedStatement& stmt, const std::vector<Value>& args) {
  BeginWith("BEGIN; SET LOCAL synchronous_commit TO off");
  try {
    Result r = Execute(stmt, args);
    Exec("COMMIT");
    return r;
  } catch (...) {
    DoRollback();
    throw;
  }
}

void PostgresConnection::DoCommit() { Exec("COMMIT"); }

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
