/*
 * Gives an integration client a database session of its own, opened by name through a
 * TGlobal_Library it owns, with company 0.
 */
#include "integration/BaseIntegracao.h"

#include "host/TGlobal_Library.h"
#include "platform/core/MorvaError.h"

namespace morva {

BaseIntegracao::BaseIntegracao(const std::string& dbName) : dbName_(dbName), named_(std::make_unique<TGlobal_Library>()) {
  db::ConnectionParams p;
  p.server = dbName;
  named_->Open(p, "0");
  // Borrowed from named_; the library sits on the heap, so moving this object leaves the address
  // valid.
  connection_ = &named_->DBXConnection();
}

BaseIntegracao::~BaseIntegracao() = default;
BaseIntegracao::BaseIntegracao(BaseIntegracao&&) noexcept = default;
BaseIntegracao& BaseIntegracao::operator=(BaseIntegracao&&) noexcept = default;

db::Connection& BaseIntegracao::Connection() {
  if (!connection_) throw MorvaError("Cliente EcoTrace sem conexão com o banco (SQLConexao ou DataBaseNameLog)");
  return *connection_;
}

}  // namespace morva
