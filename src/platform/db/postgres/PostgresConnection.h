#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionParams.h"
#include "platform/db/LruCache.h"

struct pg_conn;
struct pg_result;
typedef unsigned int Oid;

namespace morva::db {

// A session on a PostgreSQL server, for several workstations on one database. Statements are
// prepared once per session. Inside a transaction each statement runs under a savepoint, so
// a failing statement undoes only itself, as on the host (the savepoint travels with the
// statement: one round trip).
class PostgresConnection : public Connection {
 public:
  // Raises DatabaseError with the server's text when it cannot connect.
  PostgresConnection(const std::string& uri, const ConnectionParams& params,
                     std::shared_ptr<const SchemaDialect> schema);
  ~PostgresConnection() override;

  Dialect dialect() const override { return Dialect::Postgres; }
  std::string BackendName() const override { return "PostgreSQL"; }
  std::string UserName() const override;

 protected:
  Result DoRun(const AdaptedStatement& stmt, const std::vector<Value>& args) override;
  // On a second session of the same database, opened at the first such call, in auto-commit.
  Result DoRunAutonomous(const AdaptedStatement& stmt, const std::vector<Value>& args) override;
  // In a transaction of its own with synchronous_commit off.
  Result DoRunRelaxed(const AdaptedStatement& stmt, const std::vector<Value>& args) override;
  // In one pipeline: one round trip.
  std::vector<Result> DoRunAll(const std::vector<const AdaptedStatement*>& stmts,
                               const std::vector<std::vector<Value>>& args) override;
  // COPY ... FROM STDIN: the rows travel as copy data, which log_statement never writes.
  bool DoInsertUnlogged(const std::string& backendTable, const std::vector<std::string>& columns,
                        const std::vector<std::vector<Value>>& rows) override;
  void DoBegin() override;
  void DoCommit() override;
  void DoRollback() override;
  void DoLockForTransaction(int64_t key) override;

 private:
  void Exec(const char* sql);
  // BEGIN (and what `sql` adds to it), on a session opened again if the server dropped it.
  void BeginWith(const char* sql);
  // After the server dropped the session: opens it again with its set-up; false (and the
  // reason in `why`) when the server is still away.
  bool Reconnect(std::string& why);
  bool Lost() const;
  // After the session was lost while its COMMIT was out: whether transaction `xid` committed, on
  // the server that answers now (waiting a while for one); raises DatabaseError when that
  // cannot be known.
  bool CommitSurvived(const std::string& xid, const std::optional<std::string>& lsn, const std::string& erro);
  bool reconnecting_ = false;
  // The open transaction's id and the server's log position, as its last statement left them.
  std::optional<std::string> xidVisto_, lsnVisto_;
  struct Bound;
  Result Execute(const AdaptedStatement& stmt, const std::vector<Value>& args);
  std::vector<Result> ExecuteAll(const std::vector<const AdaptedStatement*>& stmts,
                                 const std::vector<std::vector<Value>>& args);
  // "cached plan must not change result type": a table changed under a kept statement.
  static bool PlanChanged(const pg_result* r);
  // The server's rows as the host's data set, or the command's count; raises DatabaseError
  // for a failed result.
  Result ToResult(const pg_result* r, const AdaptedStatement& stmt) const;

  std::string uri_;
  ConnectionParams params_;
  std::unique_ptr<PostgresConnection> autonomous_;
  pg_conn* conn_ = nullptr;
  static constexpr size_t kPreparedKept = 128;
  // Statement text + parameter types -> the name it is prepared under; one dropped is
  // deallocated on the server.
  LruCache<std::string> prepared_{kPreparedKept, [this](std::string& name) { Deallocate(name); }};
  uint64_t preparedNames_ = 0;
  void Deallocate(const std::string& name);
};

}  // namespace morva::db
