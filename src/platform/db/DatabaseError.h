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
  // For a person: one sentence of what was being done, then the database's own text.
  std::string Explicacao() const {
    if (!statement_.empty()) return "O banco de dados (" + backend_ + ") recusou o comando: " + what();
    return std::string("Falha ao abrir ou usar o banco de dados: ") + what();
  }

 private:
  std::string backend_, statement_;
};

}  // namespace morva::db
