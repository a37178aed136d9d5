/*
 * Queues rows in memory and writes them as multi-row INSERTs with bound parameters. Add only
 * queues; Flush sends the queue in order, so it must be called after the last Add, as destruction
 * writes nothing.
 */
#include "hostdb/BatchInserter.h"

#include "platform/core/MorvaError.h"
#include "platform/db/Connection.h"

namespace morva::hostdb {
namespace {
// Both backends take far more parameters in one statement; this keeps statements small.
constexpr size_t kParamsPerStatement = 1800;
}  // namespace

BatchInserter::BatchInserter(db::Connection& connection, std::string table, std::vector<std::string> columns)
    : connection_(connection),
      table_(std::move(table)),
      columns_(std::move(columns)),
      rowsPerStatement_(std::max<size_t>(1, kParamsPerStatement / std::max<size_t>(1, columns_.size()))) {
  // Built once, as full batches share the same text; 7 columns give 1800 / 7 = 257 rows.
  fullStatement_ = Statement(rowsPerStatement_);
}

BatchInserter::~BatchInserter() = default;

std::string BatchInserter::Statement(size_t rows) const {
  std::string sql = "INSERT INTO " + table_ + " (";
  for (size_t c = 0; c < columns_.size(); ++c) sql += (c ? ", " : "") + columns_[c];
  sql += ") VALUES ";
  // Numbering runs on across rows, in the order Flush binds: two rows of two columns give (:p0,
  // :p1), (:p2, :p3).
  size_t p = 0;
  for (size_t r = 0; r < rows; ++r) {
    sql += r ? ", (" : "(";
    for (size_t c = 0; c < columns_.size(); ++c) sql += (c ? ", :p" : ":p") + std::to_string(p++);
    sql += ")";
  }
  return sql;
}

void BatchInserter::Add(std::vector<Value> row) {
  // A row of another width would shift the parameters of the rows after it.
  if (row.size() != columns_.size())
    throw MorvaError("Linha com " + std::to_string(row.size()) + " valores para " +
                     std::to_string(columns_.size()) + " colunas de " + table_);
  pending_.push_back(std::move(row));
}

void BatchInserter::Flush() {
  for (size_t from = 0; from < pending_.size(); from += rowsPerStatement_) {
    const size_t rows = std::min(rowsPerStatement_, pending_.size() - from);
    db::Params params;
    size_t p = 0;
    for (size_t r = from; r < from + rows; ++r)
      for (auto& v : pending_[r]) params.Set("p" + std::to_string(p++), std::move(v));
    // Only a shorter last batch needs its own text: 600 rows at 257 go as 257, 257 and 86.
    connection_.Execute(rows == rowsPerStatement_ ? fullStatement_ : Statement(rows), params);
    written_ += static_cast<int64_t>(rows);
  }
  pending_.clear();
}

}  // namespace morva::hostdb
