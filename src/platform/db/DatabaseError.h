#pragma once

#include <string>

#include "platform/core/MorvaError.h"

namespace morva::db {

// For a database's own English text (libpq, SQLite) that a person at a station meets, a first
// line in Portuguese saying what was being done and what to check (the password, the server's
// address, the disk); "" for any other text. One table of patterns, matched without regard to
// letter case.
std::string LinhaEmPortugues(const std::string& original);

// A failure reported by the database, carrying its own text unchanged; where it happened
// travels beside it. A text that LinhaEmPortugues knows gets that line first, the database's
// own text on the next line.
class DatabaseError : public MorvaError {
 public:
  explicit DatabaseError(const std::string& message)
      : MorvaError(ComLinhaEmPortugues(message)), explicada_(!LinhaEmPortugues(message).empty()) {}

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
    if (explicada_) return what();
    if (!statement_.empty()) return "O banco de dados (" + backend_ + ") recusou o comando: " + what();
    return std::string("Falha ao abrir ou usar o banco de dados: ") + what();
  }

 private:
  static std::string ComLinhaEmPortugues(const std::string& message);
  std::string backend_, statement_;
  bool explicada_ = false;
};

}  // namespace morva::db
