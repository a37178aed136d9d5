#pragma once

#include <memory>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionParams.h"

namespace morva {

// The module's data module: owns DBXConnection, the one database session every screen uses.
class TGlobal_Library {
 public:
  TGlobal_Library();
  ~TGlobal_Library();

  // Opens the connection and runs DBXConnectionAfterConnect. `defaultCompany` is the
  // "DEFAULT COMPANY" text. On any failure the connection is left closed and the error (the
  // database's text unchanged) is raised; a connection already open is closed first.
  void Open(const db::ConnectionParams& params, const std::string& defaultCompany);
  void Close();
  bool Connected() const { return connection_ != nullptr; }

  // Raises MorvaError "Conexão com o banco de dados não está aberta" while closed.
  db::Connection& DBXConnection();

  // The session set-up: role (password from the installation setting), language settings,
  // company. The first failing statement stops it and raises.
  void DBXConnectionAfterConnect(const std::string& defaultCompany);

  // Sets the session's company (the same call as the set-up's third step).
  void SetEmpresa(double company);

  // The "DEFAULT COMPANY" text as a number with the workstation's decimal separator;
  // 0 when empty or not a number.
  static double CompanyFromText(const std::string& text);

 private:
  // Role, language settings and company on the session as it is now.
  void RoleAndSettings(db::Connection& c);
  void SetEmpresa(db::Connection& c, double company);

  std::unique_ptr<db::Connection> connection_;
  std::string server_;  // whose role password setting the session uses
  double company_ = 0;  // set again on a session the server dropped and gave back
};

}  // namespace morva
