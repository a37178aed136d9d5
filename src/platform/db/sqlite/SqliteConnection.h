#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/db/Connection.h"
#include "platform/db/LruCache.h"

struct sqlite3;
struct sqlite3_stmt;

namespace morva::db {

class DeferredWrites;

// A session on one SQLite file: WAL with synchronous=FULL (a confirmed animal survives a
// power cut), a busy time-out, foreign keys on, temporary tables in memory. Explicit
// transactions and writes in auto-commit take the writer's lock when they start, so
// workstations queue instead of failing half-way; reads and writes to the session's own
// temporary tables take none, so they never wait for another station's write.
class SqliteConnection : public Connection {
 public:
  // Registers the Oracle functions and the schema's routines. Raises DatabaseError when the
  // file cannot be opened (or, without `create`, is missing).
  SqliteConnection(const std::string& path, const std::string& user, bool create,
                   std::shared_ptr<const SchemaDialect> schema);
  ~SqliteConnection() override;

  Dialect dialect() const override { return Dialect::Sqlite; }
  std::string BackendName() const override { return "SQLite"; }
  std::string UserName() const override { return user_; }

  // Makes a routine callable from SQL on this session; raises DatabaseError when SQLite refuses.
  void RegisterFunction(const std::string& name, int argCount, SqlFunction fn,
                        FunctionEffect effect = FunctionEffect::Reads);
  // Values the session keeps, as Oracle keeps session parameters and package state (the
  // current company, NLS settings, a sequence's CURRVAL); null when never set.
  void SetSessionValue(const std::string& name, Value value) { session_[name] = std::move(value); }
  Value SessionValue(const std::string& name) const;

  sqlite3* handle() const { return db_; }

 protected:
  Result DoRun(const AdaptedStatement& stmt, const std::vector<Value>& args) override;
  // Kept durably beside the database and run once the transaction ends: the writer's lock is
  // this session's until then.
  Result DoRunAutonomous(const AdaptedStatement& stmt, const std::vector<Value>& args) override;
  // With synchronous=NORMAL for its own commit: its WAL frames reach the disk with the next
  // commit's sync.
  Result DoRunRelaxed(const AdaptedStatement& stmt, const std::vector<Value>& args) override;
  void DoBegin() override;
  void DoCommit() override;
  void DoRollback() override;
  void DoLockForTransaction(int64_t key) override;
  bool BeginTakesWriteLock() const override { return true; }

 private:
  // A statement prepared once and run again, reset between runs.
  struct Prepared {
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st;
    bool writesFile = false;
    bool inUse = false;  // running: a routine inside it running the same text prepares its own
  };
  static constexpr size_t kPreparedKept = 128;
  void Exec(const char* sql);
  // Runs, in a transaction of their own, the kept writes this file has not run yet (any
  // station's, a dead process's too). A failure leaves them kept for the next time.
  void RunDeferred() noexcept;
  static int Busy(void* self, int count);
  // Prepares a statement and says whether it writes to the shared file (not only to this
  // session's temporary tables), directly or through a routine that writes.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> Prepare(const AdaptedStatement& stmt, bool& writesFile);
  Result Step(sqlite3_stmt* st, const AdaptedStatement& stmt, const std::vector<Value>& args);

  sqlite3* db_ = nullptr;
  std::unique_ptr<DeferredWrites> deferred_;
  bool deferredLooked_ = false;  // kept writes looked for since the session opened
  bool deferredKept_ = false;    // this session kept one since they last ran
  int64_t waitStartedMs_ = 0;
  std::unordered_set<std::string> writingFunctions_;  // upper case
  std::map<std::string, Value> session_;
  std::string user_;
  int depth_ = 0;  // statements running: routines may run statements inside one
  LruCache<std::shared_ptr<Prepared>> prepared_{kPreparedKept};  // by adapted text
};

}  // namespace morva::db
