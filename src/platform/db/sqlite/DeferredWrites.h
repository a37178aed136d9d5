#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Value.h"

struct sqlite3;

namespace morva::db {

// Writes asked for inside a transaction that must outlive it, kept in a small SQLite file
// beside the database until the main file takes them after the transaction ends. The file
// has its own lock, so keeping a write never waits for the writer holding the main file, and
// a kept write survives the process dying before it was run.
class DeferredWrites {
 public:
  struct Write {
    int64_t id = 0;  // grows with every write kept, never reused while the file lives
    std::string sql;  // the statement as the backend runs it
    bool isQuery = false;
    std::vector<Value> args;
  };

  // The file is `databasePath` + "-autonomas"; nothing is opened until it is needed.
  explicit DeferredWrites(const std::string& databasePath);
  ~DeferredWrites();
  DeferredWrites(const DeferredWrites&) = delete;
  DeferredWrites& operator=(const DeferredWrites&) = delete;

  // Removes the kept writes of a database at `databasePath` (one that is no more).
  static void Discard(const std::string& databasePath);

  // Durable when it returns. Raises DatabaseError when the file cannot take it.
  void Keep(const std::string& sql, bool isQuery, const std::vector<Value>& args);
  // Whether any write is kept, from any process: a cheap look, opening nothing when the file
  // was never made.
  bool HasWrites();
  const std::string& Path() const { return path_; }
  // The file's identity, made with it: ids start again in a file made anew.
  std::string Origin();
  // Every write kept after `lastRun`, in the order kept.
  std::vector<Write> After(int64_t lastRun);
  // Drops the writes up to `lastRun`, once the main file holds them; those set aside stay.
  void Forget(int64_t lastRun);
  // Keeps a write the main file refused apart, with the refusal, where no run takes it again
  // (table DEIXADA of the file, its values still in ARGUMENTO). Setting one aside twice keeps
  // it once.
  void SetAside(const Write& write, const std::string& refusal);

 private:
  bool Open(bool create);
  void Exec(const char* sql);

  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace morva::db
