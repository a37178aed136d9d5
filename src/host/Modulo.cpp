/*
 * Carries out the module's entry calls: connecting, setting the company, opening screens and
 * shutting down. DBSyncXE parses the host's parameter text, checks the station name and opens the
 * session in Global_Library, which the modal path later uses to read the server's clock. Non-modal
 * screens are kept in telas_ until LibExit, while a modal one lives only for its call. After
 * LibExit the library is gone and calls that need it raise MorvaError.
 */
#include "host/Modulo.h"

#include "host/Utilitarios.h"
#include "platform/core/FormatoRegional.h"
#include "platform/core/LogSistema.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/forms/ScreenServices.h"
#include "platform/forms/TForm.h"

namespace morva {

ParametrosConexao ParametrosConexao::Parse(const std::string& text) {
  ParametrosConexao p;
  bool seen[4] = {false, false, false, false};
  static const char* kNames[4] = {"SERVER NAME", "USER NAME", "PASSWORD", "DEFAULT COMPANY"};
  std::string* targets[4] = {&p.serverName, &p.userName, &p.password, &p.defaultCompany};
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      const std::string name = line.substr(0, eq);
      for (int i = 0; i < 4; ++i) {
        // The name must match all the text before "=", so "USER NAME =x" with a space before the
        // sign is not recognised.
        if (!seen[i] && SameText(name, kNames[i])) {
          *targets[i] = line.substr(eq + 1);
          seen[i] = true;
        }
      }
    }
    if (end >= text.size()) break;
    // CR LF is one break: in "A\r\nB" the end is 1 and the next line starts at 3, not at an empty
    // line at 2.
    pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return p;
}

Modulo::Modulo() : library_(std::make_unique<TGlobal_Library>()) {
  FormatoRegional f = FormatoRegional::Atual();
  // Only the short date changes; the rest of the current regional format is kept.
  f.shortDateFormat = "dd/mm/yyyy";
  FormatoRegional::DefinirAtual(f);
  relogioServidor = [](db::Connection& c) { return DataHoraServidor(c); };
}

Modulo::~Modulo() = default;

TGlobal_Library& Modulo::Global_Library() {
  if (!library_) throw MorvaError("O módulo já foi liberado (LibExit)");
  return *library_;
}

void Modulo::DBSyncXE(const std::string& parameterText) {
  const ParametrosConexao p = ParametrosConexao::Parse(parameterText);
  // Before anything is opened: the name keys every setting of the station.
  VerificaNomeEstacao(NomeEstacao());
  db::ConnectionParams params;
  params.server = p.serverName;
  params.user = p.userName;
  params.password = p.password;
  Global_Library().Open(params, p.defaultCompany);
  RegistraLogSistema(PrioridadeLog::Info, "Ponto de controle iniciado na estação " + NomeEstacao() + ", empresa " +
                                              (p.defaultCompany.empty() ? "padrão" : p.defaultCompany));
}

void Modulo::SetEmpresa(double company) { Global_Library().SetEmpresa(company); }

void Modulo::Ex_F_PontoControleRastreabilidade1(uint32_t modalFlag) {
  if (!criaTela) throw MorvaError("A tela do ponto de controle não está disponível neste módulo");
  forms::ScreenServices& services = forms::ScreenServices::Current();
  // A flag of 256 has a zero low byte and so opens non-modal.
  const bool modal = (modalFlag & 0xFF) != 0;
  std::unique_ptr<forms::TForm> tela = criaTela();
  ultima_ = tela.get();
  if (!modal) {
    telas_.push_back(std::move(tela));
    // tela is empty after the move, so the screen is reached through ultima_, which does not own
    // it.
    services.Show(*ultima_);
    return;
  }
  const double servidor = relogioServidor(Global_Library().DBXConnection()).Days();
  const double local = relogioLocal().Days();
  // Clocks count in days, so 0.125 is 3 hours; a gap of exactly 3 hours still opens the screen.
  if (servidor - 0.125 > local || servidor + 0.125 < local) {
    services.MessageBox("Data/hora do servidor é muito diferente do computador local.", "Atenção",
                        forms::MsgIcon::Warning, forms::MsgButtons::Ok);
  } else {
    services.ShowModal(*tela);
  }
  // tela is destroyed on return, so the pointer must not outlive it.
  ultima_ = nullptr;
}

void Modulo::LibExit() {
  // Screens go before the library because they use its connection.
  telas_.clear();
  ultima_ = nullptr;
  // The test keeps a second LibExit from logging the closing again.
  if (library_) RegistraLogSistema(PrioridadeLog::Info, "Ponto de controle encerrado na estação " + NomeEstacao());
  library_.reset();
}

}  // namespace morva
