#pragma once

#include <memory>
#include <string>

#include "host/TGlobal_Library.h"

namespace morva {

// Where the integration reads and writes: the module's connection, or a database known by
// name (a server string, opened through the database layer with its session set-up).
class BaseIntegracao {
 public:
  BaseIntegracao() = default;
  explicit BaseIntegracao(db::Connection* connection) : connection_(connection) {}
  // Opens the named database; raises the database's error.
  explicit BaseIntegracao(const std::string& dbName);
  ~BaseIntegracao();
  BaseIntegracao(BaseIntegracao&&) noexcept;
  BaseIntegracao& operator=(BaseIntegracao&&) noexcept;

  bool IsDBX() const { return connection_ != nullptr && !named_; }
  const std::string& DBName() const { return dbName_; }
  // Raises MorvaError when there is no binding.
  db::Connection& Connection();
  bool Bound() const { return connection_ != nullptr; }

 private:
  db::Connection* connection_ = nullptr;
  std::string dbName_;
  std::unique_ptr<TGlobal_Library> named_;
};

}  // namespace morva
