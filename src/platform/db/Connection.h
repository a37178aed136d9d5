#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/DataSet.h"
#include "platform/db/OracleAdapter.h"
#include "platform/db/Params.h"

namespace morva::db {

// What one statement gave back.
struct Result {
  bool hasRows = false;  // a query: the data set holds its columns and rows
  DataSet rows;
  int64_t rowsAffected = 0;
};

// A routine of the substitute host database run by the process itself (SQLite has no stored
// code). It may run statements on the same connection.
class Connection;
using SqlFunction = std::function<Value(Connection&, const std::vector<Value>&)>;
// Whether a routine writes to the database: a statement calling one that writes takes the
// writer's lock before it starts, as any write does.
enum class FunctionEffect { Reads, Writes };

// One database session. Statements are written as the host's Oracle runs them, with values
// bound by name; they run in auto-commit unless an explicit transaction is open.
class Connection {
 public:
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  virtual Dialect dialect() const = 0;

  // Runs any statement. Raises DatabaseError with the database's text, or MorvaError for a
  // parameter of the statement that has no value or a value for no parameter.
  Result Run(std::string_view sql, const Params& params = {});
  // A statement that gives rows: all of them.
  DataSet Query(std::string_view sql, const Params& params = {});
  // A statement without rows: the number of rows it changed.
  int64_t Execute(std::string_view sql, const Params& params = {});
  // The distinct parameter names of a statement, upper case, in order of appearance.
  static std::vector<std::string> ParamNames(std::string_view sql);

  // Explicit transaction. Begin while one is open, or Commit/Rollback without one, raises
  // MorvaError: nested use is a programming error. A Commit that fails raises the database's
  // error after rolling back: no transaction stays open and no lock is held.
  void Begin();
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }

  // Per-session values of the substitute host (current company, role enabled ...).
  void SetSessionValue(const std::string& name, Value value) { session_[name] = std::move(value); }
  Value SessionValue(const std::string& name) const;

  // Makes a routine callable from SQL on this session; raises MorvaError on backends that
  // keep their routines in the database.
  virtual void RegisterFunction(const std::string& name, int argCount, SqlFunction fn,
                                FunctionEffect effect = FunctionEffect::Reads) = 0;

  // The login of the session ("trim(user)").
  virtual std::string UserName() const = 0;

 protected:
  Connection() = default;
  virtual Result DoRun(const AdaptedStatement& stmt, const std::vector<Value>& args) = 0;
  virtual void DoBegin() = 0;
  virtual void DoCommit() = 0;
  virtual void DoRollback() = 0;

 private:
  bool inTransaction_ = false;
  std::map<std::string, Value> session_;
};

}  // namespace morva::db
