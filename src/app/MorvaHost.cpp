// morva-host: the host stand-in. Loads the module with dlopen, hands it the connection
// parameter text and calls its entries in the host's order: DBSyncXE, the screen, LibExit.
#include <dlfcn.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/HostOptions.h"
#include "host/InstallationSettings.h"
#include "host/Utilitarios.h"
#include "hostdb/DemoCalendar.h"
#include "hostdb/DemoPlant.h"
#include "hostdb/HostDatabase.h"
#include "hostdb/HostRoutines.h"
#include "morva/Versao.h"
#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/TextoExibido.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/open/OpenConnection.h"
#include "qt/HostLoop.h"

namespace {

using DBSyncXEFn = void (*)(void*, void*, const char*);
using SetEmpresaFn = void (*)(double);
using ExFn = void (*)(void*, uint32_t);
using LibExitFn = void (*)();

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = write(signalPipe[1], &c, 1);
}

std::string ExecutableFolder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "." : self.parent_path().string();
}

// The demo plant reports every confirmation to its EcoTrace service on loopback: without it
// each confirmation fails after its attempts, so its absence is said before the screen opens.
void WarnWithoutDemoService(morva::db::Connection& c) {
  std::string url;
  try {
    const auto rows = c.Query("SELECT URL FROM MORVA_MAT.INTEGRACAO_API WHERE NOME = 'ECOTRACE'");
    if (!rows.IsEmpty()) url = rows.FieldText(0);
  } catch (const std::exception&) {
    return;
  }
  const std::string prefix = "http://127.0.0.1:";
  if (url.rfind(prefix, 0) != 0) return;
  const int port = std::atoi(url.c_str() + prefix.size());
  if (port <= 0 || port > 65535) return;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool listening = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  if (listening) return;
  std::cerr << "morva-host: o serviço EcoTrace da demonstração não responde em " << prefix << port
            << ": sem ele toda confirmação falha. Inicie-o em outro terminal com\n"
            << "  morva-ecotrace-sim --port " << port << "\n"
            << "(scripts/run inicia os dois juntos)\n";
}

// The embedded demo database: created with the demo plant on first use.
std::string DemoServer() {
  const std::string folder = morva::app::DataFolder();
  // The demo database and its role password live in a folder of this user's alone.
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
  morva::PrepararPastaPrivada(folder);
  const char* roleFile = std::getenv("MORVA_ROLE_PASSWORD_FILE");
  if (!roleFile || !*roleFile)
    setenv("MORVA_ROLE_PASSWORD_FILE", (folder + "/role-password").c_str(), 1);
  // The demo's labels go to files there unless MORVA_ETIQUETAS_DIR says otherwise (set empty:
  // the printers the plant names).
  if (!std::getenv("MORVA_ETIQUETAS_DIR")) setenv("MORVA_ETIQUETAS_DIR", (folder + "/etiquetas").c_str(), 1);
  const std::string path = folder + "/demo.db";
  const std::string server = "sqlite:" + path;
  morva::db::ConnectionParams p;
  p.server = server;
  auto c = morva::db::OpenConnection(p, true, morva::hostdb::HostDialectForLoading());
  // A file left by a load that was killed holds no tables: it is loaded again.
  if (!morva::hostdb::HasHostSchema(*c)) {
    std::string password;
    try {
      password = morva::ReadRolePassword();
    } catch (const morva::MorvaError&) {
      password = morva::CreateRolePassword();
    }
    std::cerr << "morva-host: criando o banco de demonstração em " << path << "\n";
    morva::hostdb::DemoOptions o;
    o.station = morva::NomeEstacao();
    morva::hostdb::LoadDemoDatabase(*c, password, o, morva::hostdb::ExistingPlant::Keep);
  }
  morva::hostdb::UpgradeRecordColumns(*c);
  if (morva::hostdb::UpgradeRoleVerifier(*c, morva::ReadRolePassword()))
    std::cerr << "morva-host: verificador da senha do papel do banco de demonstração atualizado\n";
  // The demo follows the calendar: a plant left from an earlier day is moved to today.
  const morva::DateTime today = morva::DateTime::Now().DateOnly();
  if (const int days = morva::hostdb::MoveDemoToDay(*c, today))
    std::cerr << "morva-host: planta de demonstração movida " << days << (days == 1 ? " dia" : " dias")
              << " para hoje (" << today.ToDateText() << ")\n";
  WarnWithoutDemoService(*c);
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  morva::app::HostOptions options;
  try {
    options = morva::app::HostOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "morva-host: " << e.what() << "\n" << morva::app::kHostUsage;
    return 2;
  }
  if (options.help) {
    std::cout << morva::app::kHostUsage;
    return 0;
  }
  if (options.version) {
    std::cout << "morva-host " << morva::kVersao << "\n";
    return 0;
  }
  // A picture that cannot be written is said at once, not after the screen is up.
  if (!options.screenshot.empty()) {
    std::error_code ec;
    const auto folder = std::filesystem::absolute(options.screenshot).parent_path();
    if (!std::filesystem::is_directory(folder, ec)) {
      std::cerr << "morva-host: a pasta de --screenshot não existe: " << morva::TextoExibido(folder.string())
                << "\n";
      return 1;
    }
  }
  morva::qt::QuietStartupNoise();
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (options.offscreen || ((!display || !*display) && (!wayland || !*wayland)))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

  std::string parameters;
  try {
    if (options.demo) {
      parameters = morva::app::ParameterText(DemoServer(), "", "", options.company);
    } else if (!options.connectionFile.empty()) {
      parameters = morva::app::ReadConnectionFile(options.connectionFile);
    } else {
      std::string password;
      if (!options.passwordFile.empty())
        password = morva::app::ReadPrivateFile(options.passwordFile, true);
      else if (const char* env = std::getenv("MORVA_DB_PASSWORD"))
        password = env;
      parameters = morva::app::ParameterText(options.server, options.user, password, options.company);
    }
  } catch (const morva::db::DatabaseError& e) {
    std::cerr << "morva-host: " << morva::TextoExibido(e.Explicacao()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "morva-host: " << morva::TextoExibido(e.what()) << "\n";
    return 1;
  }

  // The module writes the operator's journal where the host says.
  if (!options.journal.empty())
    setenv("MORVA_JOURNAL", std::filesystem::absolute(options.journal).c_str(), 1);
  else
    unsetenv("MORVA_JOURNAL");

  // The module beside morva-host (the build), else where the package installs it.
  std::string module = options.module;
  if (module.empty()) {
    const std::string beside = ExecutableFolder() + "/libPontoControleRastreabilidade.so";
    const std::string installed = ExecutableFolder() + "/../lib/morva/libPontoControleRastreabilidade.so";
    std::error_code ec;
    module = std::filesystem::exists(beside, ec) || !std::filesystem::exists(installed, ec) ? beside : installed;
  }
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::cerr << "morva-host: não foi possível carregar o módulo: " << dlerror() << "\n";
    return 1;
  }
  auto dbSync = reinterpret_cast<DBSyncXEFn>(dlsym(handle, "DBSyncXE"));
  auto openScreen = reinterpret_cast<ExFn>(dlsym(handle, "Ex_F_PontoControleRastreabilidade1"));
  auto libExit = reinterpret_cast<LibExitFn>(dlsym(handle, "LibExit"));
  auto setEmpresa = reinterpret_cast<SetEmpresaFn>(dlsym(handle, "SetEmpresa"));
  if (!dbSync || !openScreen || !libExit || !setEmpresa) {
    std::cerr << "morva-host: o módulo não exporta as quatro entradas\n";
    return 1;
  }

  int status = 0;
  try {
    dbSync(nullptr, nullptr, parameters.c_str());
    parameters.assign(parameters.size(), '\0');

    // SIGTERM, SIGINT, SIGHUP and SIGQUIT close the screen as its exit button would.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0)
      for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) std::signal(sig, OnSignal);
    morva::qt::WatchForHost(signalPipe[0], [] {
      char buf[16];
      while (read(signalPipe[0], buf, sizeof buf) > 0) {
      }
      morva::qt::RequestQuit();
    });
    // One line once the screen is up, saying where it is.
    morva::qt::RepeatUntil(100, [] {
      const std::string title = morva::qt::VisibleWindowTitle();
      if (title.empty()) return false;
      std::cerr << "morva-host: tela aberta (" << (morva::qt::Offscreen() ? "offscreen" : "janela") << "): "
                << title << std::endl;
      return true;
    });
    // The window at the size asked for, before its picture is taken.
    // (ready a tick after the resize, once the window has been laid out at its new size).
    auto sized = std::make_shared<int>(options.width == 0 ? 2 : 0);
    if (*sized == 0)
      morva::qt::RepeatUntil(100, [w = options.width, h = options.height, sized] {
        if (*sized == 0 && morva::qt::ResizeVisibleWindow(w, h)) *sized = 1;
        else if (*sized == 1) *sized = 2;
        return *sized == 2;
      });
    if (!options.screenshot.empty()) {
      morva::qt::RepeatUntil(100, [path = options.screenshot, &status, sized] {
        if (*sized != 2) return false;
        const auto saved = morva::qt::SaveScreenshot(path);
        if (saved == morva::qt::Screenshot::NoWindowYet) return false;
        if (saved == morva::qt::Screenshot::Saved) {
          std::cerr << "morva-host: tela gravada em " << path << std::endl;
        } else {
          std::cerr << "morva-host: não foi possível gravar a tela em " << path << "\n";
          status = 1;
          morva::qt::CloseAllWindows();
        }
        return true;
      });
    }
    openScreen(nullptr, options.nonModal ? 0u : 1u);
    if (options.nonModal) morva::qt::RunEventLoop();
  } catch (const std::exception& e) {
    std::cerr << "morva-host: " << morva::TextoExibido(e.what()) << "\n";
    status = 1;
  }
  libExit();
  return status;
}
