#pragma once

#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace morva::db {
class Connection;
}

namespace morva::hostdb {

// Inserts rows into one table many at a time (multi-row INSERTs), for loading large amounts
// of data. Rows wait until Flush, so that tables can be written in the order their foreign
// keys need. Values are bound, never written into the statement.
class BatchInserter {
 public:
  BatchInserter(db::Connection& connection, std::string table, std::vector<std::string> columns);
  ~BatchInserter();  // rows still pending are lost: call Flush
  BatchInserter(const BatchInserter&) = delete;
  BatchInserter& operator=(const BatchInserter&) = delete;

  // Raises MorvaError when the row's size differs from the columns'.
  void Add(std::vector<Value> row);
  // Writes the pending rows; raises the database's error.
  void Flush();
  int64_t Written() const { return written_; }

 private:
  std::string Statement(size_t rows) const;

  db::Connection& connection_;
  std::string table_;
  std::vector<std::string> columns_;
  size_t rowsPerStatement_;
  std::vector<std::vector<Value>> pending_;
  std::string fullStatement_;
  int64_t written_ = 0;
};

}  // namespace morva::hostdb
