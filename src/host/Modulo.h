#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/TGlobal_Library.h"
#include "platform/core/DateTime.h"

namespace morva::forms {
class TForm;
}

namespace morva {

// The connection parameter text of DBSyncXE, by its rules: lines split at CR LF, LF or CR;
// a name is everything before the first "=" (compared without case, untrimmed); the value
// everything after it, untrimmed; the first occurrence counts; a missing name gives "".
struct ParametrosConexao {
  std::string serverName, userName, password, defaultCompany;
  static ParametrosConexao Parse(const std::string& text);
};

// The module-wide state behind the four entries: Global_Library, the screens opened, and
// what the entries do (the exported functions only forward here).
class Modulo {
 public:
  Modulo();
  ~Modulo();

  TGlobal_Library& Global_Library();

  // Opens the connection with its session set-up; errors reach the host unchanged.
  void DBSyncXE(const std::string& parameterText);
  void SetEmpresa(double company);
  // Creates a new screen; only the lowest byte of the flag counts (0: non-modal). Modal
  // opening first compares the server's clock with the workstation's: more than 3 hours
  // apart shows "Data/hora do servidor é muito diferente do computador local." and no screen.
  void Ex_F_PontoControleRastreabilidade1(uint32_t modalFlag);
  // Releases the screens and Global_Library (closing the connection).
  void LibExit();

  // What the entries use, replaceable in tests.
  std::function<std::unique_ptr<forms::TForm>()> criaTela;
  std::function<DateTime()> relogioLocal = [] { return DateTime::Now(); };
  std::function<DateTime(db::Connection&)> relogioServidor;

  // The most recently created screen (nullptr after a modal one ended).
  forms::TForm* F_PontoControleRastreabilidade1() const { return ultima_; }

 private:
  std::unique_ptr<TGlobal_Library> library_;
  std::vector<std::unique_ptr<forms::TForm>> telas_;  // non-modal screens live until LibExit
  forms::TForm* ultima_ = nullptr;
};

}  // namespace morva
