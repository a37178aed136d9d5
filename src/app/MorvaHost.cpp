// morva-host: the host stand-in. Loads the module with dlopen, hands it the connection
// parameter text and calls its entries in the host's order: DBSyncXE, the screen, LibExit.
#include <dlfcn.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool listening = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return listening;
}

// The substitute service this process started for the demo; stopped when it ends.
pid_t demoService = -1;

void StopDemoService() {
  if (demoService <= 0) return;
  kill(demoService, SIGTERM);
  int status = 0;
  waitpid(demoService, &status, 0);
  demoService = -1;
}

// The substitute service's program: beside morva-host (installed), or where the build puts it.
std::string ServiceProgram() {
  const std::string folder = ExecutableFolder();
  for (const std::string& candidate :
       {folder + "/morva-ecotrace-sim", folder + "/../../tools/morva-ecotrace-sim/morva-ecotrace-sim"})
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  return {};
}

// Starts the substitute service on `port`, its messages appended to `log`; empty when it
// answers, else why not.
std::string StartDemoService(int port, const std::string& folder) {
  const std::string program = ServiceProgram();
  if (program.empty()) return "o programa morva-ecotrace-sim não está ao lado de morva-host (" + ExecutableFolder() + ")";
  const std::string log = folder + "/ecotrace-sim.log";
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) return "não foi possível abrir " + log + ": " + std::strerror(errno);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // It goes with this process, however this process ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    setpgid(0, 0);  // a Ctrl-C in the terminal reaches morva-host, which stops it in order
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    const std::string portText = std::to_string(port), requests = folder + "/ecotrace-requests.jsonl";
    execl(program.c_str(), program.c_str(), "--port", portText.c_str(), "--log", requests.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out);
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  demoService = pid;
  std::atexit(StopDemoService);
  for (int i = 0; i < 200; ++i) {  // 10 s at most: it answers in milliseconds
    if (Listening(port)) return {};
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      demoService = -1;
      return "morva-ecotrace-sim terminou ao iniciar (veja " + log + "; outro programa usa a porta " +
             std::to_string(port) + "?)";
    }
    usleep(50 * 1000);
  }
  StopDemoService();
  return "morva-ecotrace-sim não respondeu em 10 s (veja " + log + ")";
}

// The demo plant reports every confirmation to its EcoTrace service on loopback: without it
// each confirmation fails after its attempts. A demo launched from the menu has no terminal,
// so the service is started here; when that fails the operator is told why, in a window
// before the screen (and on the terminal).
void EnsureDemoService(morva::db::Connection& c, const std::string& folder) {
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
  if (port <= 0 || port > 65535 || Listening(port)) return;
  const std::string why = StartDemoService(port, folder);
  if (why.empty()) {
    std::cerr << "morva-host: serviço EcoTrace da demonstração iniciado em " << prefix << port
              << " (morva-ecotrace-sim; termina com a tela)\n";
    return;
  }
  const std::string text = "O serviço EcoTrace da demonstração não responde em " + prefix + std::to_string(port) +
                           " e não pôde ser iniciado: " + why +
                           ".\nSem ele toda confirmação falha. Inicie-o em outro terminal com\n  morva-ecotrace-sim --port " +
                           std::to_string(port);
  std::cerr << "morva-host: " << text << "\n(scripts/run inicia os dois juntos)\n";
  morva::qt::ShowWarningWindow(".:: Advertência ::.", text);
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
  if (const int days = morva::hostdb::MoveDemoToDay(*c, today, morva::DateTime::Now()))
    std::cerr << "morva-host: planta de demonstração movida " << days << (days == 1 ? " dia" : " dias")
              << " para hoje (" << today.ToDateText() << ")\n";
  EnsureDemoService(*c, folder);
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
      morva::VerificaNomeEstacao(morva::NomeEstacao());  // before the demo keeps it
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
    std::cerr << "morva-host: " << morva::TextoExibidoEmLinhas(e.Explicacao()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "morva-host: " << morva::TextoExibidoEmLinhas(e.what()) << "\n";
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
      // Offscreen, as asked on the command line, nobody can use the screen: once its picture
      // is written the session ends (a screen on a display, or offscreen for want of one,
      // stays up).
      morva::qt::RepeatUntil(100, [path = options.screenshot, &status, sized, done = options.offscreen] {
        if (*sized != 2) return false;
        const auto saved = morva::qt::SaveScreenshot(path);
        if (saved == morva::qt::Screenshot::NoWindowYet) return false;
        if (saved == morva::qt::Screenshot::Saved) {
          std::cerr << "morva-host: tela gravada em " << path << std::endl;
          if (done) morva::qt::CloseAllWindows();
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
    std::cerr << "morva-host: " << morva::TextoExibidoEmLinhas(e.what()) << "\n";
    status = 1;
  }
  libExit();
  return status;
}
