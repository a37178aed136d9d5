#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/DataSet.h"
#include "platform/db/LruCache.h"
#include "platform/db/OracleAdapter.h"
#include "platform/db/Params.h"
#include "platform/db/SchemaDialect.h"

namespace morva::db {

// What one statement gave back.
struct Result {
  bool hasRows = false;  // a query: the data set holds its columns and rows
  DataSet rows;
  int64_t rowsAffected = 0;
};

// One read of a batch (Connection::QueryAll).
struct QueryItem {
  std::string sql;
  Params params;
};

// One database session. Statements are written as the host's Oracle runs them, with values
// bound by name; they run in auto-commit unless an explicit transaction is open.
class Connection {
 public:
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual Dialect dialect() const = 0;

  // Runs any statement. Raises DatabaseError with the database's text (and the backend and
  // statement as context), or MorvaError for a parameter of the statement that has no value
  // or a value for no parameter.
  Result Run(std::string_view sql, const Params& params = {});
  // A statement that gives rows: all of them.
  DataSet Query(std::string_view sql, const Params& params = {});
  // A statement without rows: the number of rows it changed.
  int64_t Execute(std::string_view sql, const Params& params = {});
  // Reads that do not wait for one another's rows, each as Query gives it, in order: sent
  // together where the backend can (PostgreSQL: one round trip, where each statement alone is
  // one), otherwise one after another. Each counts as one statement. The first that fails
  // raises what Query would (inside a transaction the transaction goes on); with an item that
  // writes, each runs alone, as Run.
  std::vector<DataSet> QueryAll(const std::vector<QueryItem>& items);
  // The distinct parameter names of a statement, upper case, in order of appearance.
  static std::vector<std::string> ParamNames(std::string_view sql);

  // Adds rows to a table ("SCHEMA.TABLE" as the host names it) whose values no statement
  // may carry where a server logs statements with their values (a password's verifier):
  // PostgreSQL receives them as COPY data, which no statement log holds; a backend without a
  // server log, as an INSERT with bound values. Column names are the module's own.
  void InsertUnlogged(const std::string& table, const std::vector<std::string>& columns,
                      const std::vector<std::vector<Value>>& rows);

  // Explicit transaction. Begin while one is open, or Commit/Rollback without one, raises
  // MorvaError: nested use is a programming error. A Commit that fails raises the database's
  // error after rolling back: no transaction stays open and no lock is held.
  void Begin();
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }
  // Holds the lock of `key` until the open transaction ends, waiting for another session
  // that holds it (telling the wait notice once). Several sessions serialise a write by it;
  // readers never wait for it. Raises MorvaError without an open transaction, or the
  // database's error when the wait runs out (30 s).
  void LockForTransaction(int64_t key);

  // Called once each time this session starts waiting for a lock another session holds (the
  // writer's lock, a lock of the application's); empty: nothing is told.
  void SetWaitNotice(std::function<void()> notice) { waitNotice_ = std::move(notice); }
  void NotifyWaiting() const {
    if (waitNotice_) waitNotice_();
  }

  // Writes kept to outlive a transaction (the integration log) that the database refused when
  // they ran: each is set aside, with a line in the system log, so that the writes after it
  // go on. How many this session set aside, and the last one's refusal, for a screen to tell.
  uint64_t WritesSetAside() const { return writesSetAside_; }
  const std::string& LastSetAside() const { return lastSetAside_; }

  // Runs after the schema's set-up when a session the server dropped is opened again (a
  // server restarted, a killed backend): the application's own session state (a role, a
  // current company) comes back with it. Only server backends reconnect.
  void SetReconnectSetUp(std::function<void(Connection&)> setUp) { reconnectSetUp_ = std::move(setUp); }

  // What the application told this session about its schema when it opened.
  const SchemaDialect& schema() const { return *schema_; }
  // "SQLite", "PostgreSQL": for messages.
  virtual std::string BackendName() const = 0;

  // The login of the session ("trim(user)").
  virtual std::string UserName() const = 0;

  // Changes each time the server's session is opened again: what the application left in the
  // session's own state (temporary rows) before is gone.
  uint64_t SessionNumber() const { return sessionsOpened_; }
  // Statements run on this session since it opened (each Run, Query or Execute counts one).
  uint64_t StatementsRun() const { return statementsRun_; }
  // The adapted statements this session keeps, by the text as written (bounded, least recently
  // used dropped first).
  size_t AdaptedStatementsKept() const { return adapted_.Size(); }

  // The transaction now holds a lock of the application's (a sequence lock): from here to its
  // end is the lock's hold. A lock the transaction's BEGIN already takes (SQLite's writer's
  // lock) needs no call.
  void NoteLockTaken();
  // How long the last committed transaction that held such a lock held it, from taking it to
  // the end of its COMMIT; none when the last transaction took no lock or did not commit.
  std::optional<std::chrono::microseconds> LastLockHold() const { return lastLockHold_; }
  // How many committed transactions had their lock hold measured: tells a new LastLockHold.
  uint64_t LockHoldsMeasured() const { return lockHoldsMeasured_; }

 protected:
  explicit Connection(std::shared_ptr<const SchemaDialect> schema);
  const std::shared_ptr<const SchemaDialect>& schemaPtr() const { return schema_; }
  const std::function<void(Connection&)>& reconnectSetUp() const { return reconnectSetUp_; }
  virtual Result DoRun(const AdaptedStatement& stmt, const std::vector<Value>& args) = 0;
  // A call of an autonomous routine inside a transaction: its write must not wait for, nor
  // be undone with, the transaction.
  virtual Result DoRunAutonomous(const AdaptedStatement& stmt, const std::vector<Value>& args) = 0;
  // A call of a relaxed routine in auto-commit (SchemaDialect::relaxedRoutines): a commit that
  // need not wait for the disk. By default an ordinary statement.
  virtual Result DoRunRelaxed(const AdaptedStatement& stmt, const std::vector<Value>& args) { return DoRun(stmt, args); }
  // Reads (none writes, none is a routine's block), each with its values; the results in
  // order. A failure raises the DatabaseError of the first read that failed, its
  // context set. By default one after another.
  virtual std::vector<Result> DoRunAll(const std::vector<const AdaptedStatement*>& stmts,
                                       const std::vector<std::vector<Value>>& args);
  // InsertUnlogged where the backend has a way apart from statements: false when it has none.
  virtual bool DoInsertUnlogged(const std::string& backendTable, const std::vector<std::string>& columns,
                                const std::vector<std::vector<Value>>& rows) {
    (void)backendTable, (void)columns, (void)rows;
    return false;
  }
  virtual void DoBegin() = 0;
  virtual void DoCommit() = 0;
  virtual void DoRollback() = 0;
  // The backend's transaction-scoped lock of `key` (see LockForTransaction).
  virtual void DoLockForTransaction(int64_t key) = 0;
  // Whether BEGIN itself takes the lock that serialises writers (SQLite's BEGIN IMMEDIATE).
  virtual bool BeginTakesWriteLock() const { return false; }
  // A kept write the database refused was set aside (see WritesSetAside).
  void NoteSetAside(std::string refusal) {
    ++writesSetAside_;
    lastSetAside_ = std::move(refusal);
  }
  // Forgets what the session kept for its statements: called when the session is opened again.
  void ForgetStatements() {
    adapted_.Clear();
    ++sessionsOpened_;
  }

 private:
  static constexpr size_t kStatementsKept = 256;
  std::shared_ptr<const AdaptedStatement> Adapted(std::string_view sql);
  // The statement's values in the order of its parameters; raises MorvaError for a parameter
  // without a value or a value for no parameter.
  std::vector<Value> Bind(const AdaptedStatement& stmt, const Params& params) const;

  std::shared_ptr<const SchemaDialect> schema_;
  bool inTransaction_ = false;
  std::function<void()> waitNotice_;
  std::function<void(Connection&)> reconnectSetUp_;
  LruCache<std::shared_ptr<const AdaptedStatement>> adapted_{kStatementsKept};
  uint64_t statementsRun_ = 0;
  uint64_t sessionsOpened_ = 0;
  uint64_t lockHoldsMeasured_ = 0;
  uint64_t writesSetAside_ = 0;
  std::string lastSetAside_;
  std::optional<std::chrono::steady_clock::time_point> lockTaken_;
  std::optional<std::chrono::microseconds> lastLockHold_;
};

}  // namespace morva::db
