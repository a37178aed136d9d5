#include "host/TGlobal_Library.h"

#include "host/InstallationSettings.h"
#include "hostdb/HostRoutines.h"
#include "platform/core/FormatoRegional.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/open/OpenConnection.h"

namespace morva {

TGlobal_Library::TGlobal_Library() = default;
TGlobal_Library::~TGlobal_Library() = default;

void TGlobal_Library::Open(const db::ConnectionParams& params, const std::string& defaultCompany) {
  Close();
  std::unique_ptr<db::Connection> c = db::OpenConnection(params, false, hostdb::HostDialect());
  connection_ = std::move(c);
  server_ = params.server;
  try {
    DBXConnectionAfterConnect(defaultCompany);
    // A server restarted under a running station: the reopened session gets the same set-up.
    connection_->SetReconnectSetUp([this](db::Connection& s) {
      RoleAndSettings(s);
      SetEmpresa(s, company_);
    });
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
  RoleAndSettings(DBXConnection());
  SetEmpresa(CompanyFromText(defaultCompany));
}

void TGlobal_Library::RoleAndSettings(db::Connection& c) {
  // The role password travels inside the statement as the host's SQL has it; the database
  // layer turns it into a bound value, so it never shows in a statement text or a log.
  const std::string rolePassword = ReadRolePassword(server_);
  try {
    c.Execute("SET ROLE MORVA_USER IDENTIFIED BY " + rolePassword);
  } catch (db::DatabaseError& e) {
    // The database's refusal, with where the password came from: the setting every
    // workstation of one database must share.
    if (std::string(e.what()).find("ORA-01979") == std::string::npos) throw;
    db::DatabaseError said("A senha do papel MORVA_USER lida de " + RolePasswordPath(server_) +
                           " foi recusada pelo banco (todas as estações de um banco usam a mesma; "
                           "MORVA_ROLE_PASSWORD_FILE indica outro arquivo): " + e.what());
    said.SetContext(e.backend(), e.statement());
    throw said;
  }
  c.Execute("BEGIN MORVA.SET_NLS_PARAMETERS; END;");
}

void TGlobal_Library::SetEmpresa(double company) { SetEmpresa(DBXConnection(), company); }

void TGlobal_Library::SetEmpresa(db::Connection& c, double company) {
  c.Execute("BEGIN MORVA.PKG_MORVA.SET_EMPRESA(:empresa); END;", {{"empresa", Value(company)}});
  company_ = company;
}

double TGlobal_Library::CompanyFromText(const std::string& text) {
  const auto d = Decimal::Parse(Trim(text), FormatoRegional::Atual().decimalSeparator);
  return d ? d->ToDouble() : 0.0;
}

}  // namespace morva
