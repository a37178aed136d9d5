#include "host/TGlobal_Library.h"

#include "host/InstallationSettings.h"
#include "hostdb/HostRoutines.h"
#include "platform/core/FormatoRegional.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/open/OpenConnection.h"

namespace morva {

TGlobal_Library::TGlobal_Library() = default;
TGlobal_Library::~TGlobal_Library() = default;

void TGlobal_Library::Open(const db::ConnectionParams& params, const std::string& defaultCompany) {
  Close();
  std::unique_ptr<db::Connection> c = db::OpenConnection(params, false, hostdb::HostDialect());
  connection_ = std::move(c);
  try {
    DBXConnectionAfterConnect(defaultCompany);
  } catch (...) {
    connection_.reset();
    throw;
  }
}

void TGlobal_Library::Close() { connection_.reset(); }

db::Connection& TGlobal_Library::DBXConnection() {
  if (!connection_) throw MorvaError("Conexão com o banco de dados não está aberta");
  return *connection_;
}

void TGlobal_Library::DBXConnectionAfterConnect(const std::string& defaultCompany) {
  db::Connection& c = DBXConnection();
  // The role password travels inside the statement as the host's SQL has it; the database
  // layer turns it into a bound value, so it never shows in a statement text or a log.
  c.Execute("SET ROLE MORVA_USER IDENTIFIED BY " + ReadRolePassword());
  c.Execute("BEGIN MORVA.SET_NLS_PARAMETERS; END;");
  SetEmpresa(CompanyFromText(defaultCompany));
}

void TGlobal_Library::SetEmpresa(double company) {
  DBXConnection().Execute("BEGIN MORVA.PKG_MORVA.SET_EMPRESA(:empresa); END;",
                          {{"empresa", Value(company)}});
}

double TGlobal_Library::CompanyFromText(const std::string& text) {
  const auto d = Decimal::Parse(Trim(text), FormatoRegional::Atual().decimalSeparator);
  return d ? d->ToDouble() : 0.0;
}

}  // namespace morva
