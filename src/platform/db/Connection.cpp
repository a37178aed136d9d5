/*
 * Runs statements on a database session and keeps its transaction state, leaving the actual work
 * to the backend's Do methods. Run takes the adapted form of the SQL from the cache or makes it,
 * binds the values in parameter order and picks the backend call by the statement's flags and
 * whether a transaction is open. Query, Execute and the INSERT fallback of InsertUnlogged go
 * through Run, while QueryAll may hand a whole batch of reads to DoRunAll. Begin must come before
 * LockForTransaction, Commit and Rollback, and the time a lock is held is measured between them.
 */
#include "platform/db/Connection.h"

#include <unordered_set>
#include <utility>

#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/DatabaseError.h"

namespace morva::db {

Connection::Connection(std::shared_ptr<const SchemaDialect> schema)
    : schema_(schema ? std::move(schema) : PlainSchemaDialect()) {}

std::shared_ptr<const AdaptedStatement> Connection::Adapted(std::string_view sql) {
  const std::string key(sql);
  if (auto* kept = adapted_.Find(key)) return *kept;
  // Keyed by the text as written, so the same SQL is adapted once while it stays in the cache.
  return adapted_.Put(key, std::make_shared<const AdaptedStatement>(AdaptOracle(sql, dialect(), *schema_)));
}

Result Connection::Run(std::string_view sql, const Params& params) {
  // Counted before anything can fail, so a refused statement counts too.
  ++statementsRun_;
  // Held here: a routine run inside this statement may drop it from the cache.
  const std::shared_ptr<const AdaptedStatement> held = Adapted(sql);
  const AdaptedStatement& stmt = *held;
  if (stmt.secret) {
    // The password is proved, never sent: not as text, not as a bound value.
    if (!schema_->enableRole) throw MorvaError("Este banco não tem papéis de aplicação: SET ROLE " + stmt.role);
    if (!params.Empty()) throw MorvaError("SET ROLE não recebe parâmetros");
    try {
      schema_->enableRole(*this, stmt.role, *stmt.secret);
    } catch (DatabaseError& e) {
      // Set only when empty, so an error that already names its statement keeps it.
      if (e.statement().empty()) e.SetContext(BackendName(), stmt.text);
      throw;
    }
    return {};
  }
  // Outside the try: a missing or surplus value raises MorvaError before the backend is called.
  const std::vector<Value> args = Bind(stmt, params);
  try {
    // Both special paths depend on the transaction. Outside one, an autonomous call has nothing to
    // be kept apart from; inside one, a relaxed call has no commit of its own.
    if (stmt.autonomous && inTransaction_) return DoRunAutonomous(stmt, args);
    if (stmt.relaxed && !inTransaction_) return DoRunRelaxed(stmt, args);
    return DoRun(stmt, args);
  } catch (DatabaseError& e) {
    // The adapted text: values, the role password included, travel apart from it.
    if (e.statement().empty()) e.SetContext(BackendName(), stmt.text);
    throw;
  }
}

void Connection::InsertUnlogged(const std::string& table, const std::vector<std::string>& columns,
                                const std::vector<std::vector<Value>>& rows) {
  // The names are joined into the SQL text below, so only upper-case ASCII letters, digits and
  // underscores may pass.
  for (const std::string& name : columns)
    if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") != std::string::npos)
      throw MorvaError("Coluna inválida para InsertUnlogged: " + name);
  if (DoInsertUnlogged(BackendObjectName(table, dialect()), columns, rows)) {
    ++statementsRun_;
    return;
  }
  // Columns A and B give "(A, B) VALUES (:V0, :V1)". The text is the same for each row, so only
  // the first needs adapting, and the table keeps the host's name because Execute adapts it.
  std::string names, values;
  for (size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", " : "") + columns[i];
    values += (i ? ", :V" : ":V") + std::to_string(i);
  }
  const std::string sql = "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
  for (const std::vector<Value>& row : rows) {
    if (row.size() != columns.size()) throw MorvaError("InsertUnlogged: linha com " + std::to_string(row.size()) +
                                                       " valores para " + std::to_string(columns.size()) + " colunas");
    Params p;
    for (size_t i = 0; i < row.size(); ++i) p.Set("V" + std::to_string(i), row[i]);
    Execute(sql, p);
  }
}

std::vector<Value> Connection::Bind(const AdaptedStatement& stmt, const Params& params) const {
  std::vector<Value> args;
  args.reserve(stmt.params.size());
  for (const std::string& name : stmt.params) {
    const Value* v = params.Find(name);
    if (!v) throw MorvaError("Parâmetro :" + name + " sem valor no comando");
    // The host stores empty text as NULL.
    if (v->kind() == Value::Kind::Text && v->ToText().empty())
      args.push_back(Value::Null());
    else
      args.push_back(*v);
  }
  // Each parameter found its value above, so a surplus value can only show as a larger count.
  if (params.Items().size() > stmt.params.size()) {
    // More values than parameters: name the first one the statement does not have.
    std::unordered_set<std::string> names(stmt.params.begin(), stmt.params.end());
    for (const auto& [name, value] : params.Items())
      if (!names.count(UpperAscii(name)))
        throw MorvaError("Parâmetro :" + name + " não existe no comando");
  }
  return args;
}

DataSet Connection::Query(std::string_view sql, const Params& params) {
  Result r = Run(sql, params);
  return std::move(r.rows);
}

int64_t Connection::Execute(std::string_view sql, const Params& params) {
  return Run(sql, params).rowsAffected;
}

std::vector<DataSet> Connection::QueryAll(const std::vector<QueryItem>& items) {
  // Keeps the statements alive for the raw pointers below, even if the cache drops some while the
  // batch is adapted or run.
  std::vector<std::shared_ptr<const AdaptedStatement>> held;
  held.reserve(items.size());
  bool together = items.size() > 1;
  for (const QueryItem& item : items) {
    held.push_back(Adapted(item.sql));
    const AdaptedStatement& s = *held.back();
    // One item that is not a plain read sends the whole batch through Query, one by one and in
    // order.
    together = together && s.isQuery && !s.writes && !s.autonomous && !s.relaxed && !s.secret;
  }
  std::vector<DataSet> out;
  out.reserve(items.size());
  if (!together) {
    for (const QueryItem& item : items) out.push_back(Query(item.sql, item.params));
    return out;
  }
  std::vector<const AdaptedStatement*> stmts;
  std::vector<std::vector<Value>> args;
  for (size_t i = 0; i < items.size(); ++i) {
    stmts.push_back(held[i].get());
    // The whole batch is bound before any read is sent, so a wrong parameter in the last item
    // stops them all.
    args.push_back(Bind(*held[i], items[i].params));
  }
  // DoRunAll does not pass through Run, so the reads are counted here.
  statementsRun_ += items.size();
  for (Result& r : DoRunAll(stmts, args)) out.push_back(std::move(r.rows));
  return out;
}

std::vector<Result> Connection::DoRunAll(const std::vector<const AdaptedStatement*>& stmts,
                                         const std::vector<std::vector<Value>>& args) {
  std::vector<Result> out;
  out.reserve(stmts.size());
  for (size_t i = 0; i < stmts.size(); ++i) {
    try {
      out.push_back(DoRun(*stmts[i], args[i]));
    } catch (DatabaseError& e) {
      // QueryAll adds no context itself, so it is set here, where the failing read is known.
      if (e.statement().empty()) e.SetContext(BackendName(), stmts[i]->text);
      throw;
    }
  }
  return out;
}

std::vector<std::string> Connection::ParamNames(std::string_view sql) {
  // Only the parameter names are used, so a fixed dialect and the plain schema do, and no session
  // is needed.
  return AdaptOracle(sql, Dialect::Sqlite, *PlainSchemaDialect()).params;
}

void Connection::Begin() {
  if (inTransaction_) throw MorvaError("Já existe uma transação aberta nesta conexão");
  // Before the flag is set: if it throws, the connection still counts as outside a transaction.
  DoBegin();
  inTransaction_ = true;
  lockTaken_.reset();
  lastLockHold_.reset();
  if (BeginTakesWriteLock()) lockTaken_ = std::chrono::steady_clock::now();
}

void Connection::NoteLockTaken() {
  // Only the first lock sets the time, so the hold runs from the earliest one.
  if (inTransaction_ && !lockTaken_) lockTaken_ = std::chrono::steady_clock::now();
}

void Connection::LockForTransaction(int64_t key) {
  if (!inTransaction_) throw MorvaError("Não há transação aberta para o bloqueio");
  DoLockForTransaction(key);
  // Noted once the lock is granted, so the wait for it is not part of the hold.
  NoteLockTaken();
}

void Connection::Commit() {
  if (!inTransaction_) throw MorvaError("Não há transação aberta para confirmar");
  // Cleared before DoCommit, so a failed commit also leaves the connection ready for a new Begin.
  inTransaction_ = false;
  const auto taken = std::exchange(lockTaken_, std::nullopt);
  try {
    DoCommit();
    // Reached only when DoCommit succeeded; after a failure LastLockHold stays empty, as Begin
    // left it.
    if (taken) {
      lastLockHold_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - *taken);
      ++lockHoldsMeasured_;
    }
  } catch (...) {
    // A COMMIT refused (deferred constraint, full disk, lost server) may leave the
    // transaction open on the database side, holding its locks: undo it, so that the
    // session is clean and the caller sees the database's own error.
    try {
      DoRollback();
    } catch (...) {
    }
    // The handler for the rollback's own error has ended, so this rethrows the error of the
    // commit.
    throw;
  }
}

void Connection::Rollback() {
  if (!inTransaction_) throw MorvaError("Não há transação aberta para desfazer");
  // Cleared first, so the transaction counts as closed here even if DoRollback throws.
  inTransaction_ = false;
  lockTaken_.reset();
  DoRollback();
}

}  // namespace morva::db
