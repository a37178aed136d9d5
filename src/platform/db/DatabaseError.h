#pragma once

#include <string>

#include "platform/core/MorvaError.h"

namespace morva::db {

// A failure reported by the database, carrying its own text unchanged; where it happened
// travels beside it.
class DatabaseError : public MorvaError {
 public:
  explicit DatabaseError(const std::string& message) : MorvaError(message) {}

  // "SQLite", "PostgreSQL"; empty when no statement was running.
  const std::string& backend() const { return backend_; }
  // The statement as sent to the backend, its values bound apart (never in it).
  const std::string& statement() const { return statement_; }
  void SetContext(std::string backend, std::string statement) {
    backend_ = std::move(backend);
    statement_ = std::move(statement);
  }

 private:
  std::string backend_, statement_;
};

}  // namespace morva::db
