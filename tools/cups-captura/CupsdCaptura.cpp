/*
 * Runs a private CUPS server whose queues write print jobs to files, so that a caller can read
 * back the bytes it printed. Construction builds a temporary folder with configuration and
 * backend, starts cupsd as a child process and returns only once its socket accepts connections.
 * Queues are then added through lpadmin, and captures are read from the output folder, with
 * polling because jobs arrive asynchronously. Stopping ends the child first and then deletes the
 * folder, captures included.
 */
#include "tools/cups-captura/CupsdCaptura.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/MorvaError.h"

namespace morva::cupscaptura {

namespace fs = std::filesystem;

namespace {

constexpr auto kPasso = std::chrono::milliseconds(20);
// 500 steps of 20 ms make the 10 s limit, used both for the server's start and for a capture.
constexpr int kPassos = 500;

// The queue's device: appends each job to the file its URI names.
constexpr const char* kBackend =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture to file\"'; exit 0; fi\n"
    "out=${DEVICE_URI#capture:}\n"
    "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n";

void Grava(const std::string& caminho, const std::string& texto) {
  std::ofstream f(caminho, std::ios::binary);
  f << texto;
  // A failed open or write leaves the stream in error, so this one check after the flush covers
  // them all.
  if (!f.flush()) throw MorvaError("não foi possível gravar " + caminho);
}

}  // namespace

// Root is needed to hand the folder over to lp and to let cupsd switch to that user.
bool CupsdCaptura::Disponivel() {
  return geteuid() == 0 && fs::exists("/usr/sbin/cupsd") && fs::exists("/usr/sbin/lpadmin") &&
         fs::exists("/usr/lib/cups/daemon/cups-exec") && getpwnam("lp") != nullptr && getgrnam("lp") != nullptr;
}

CupsdCaptura::CupsdCaptura(const Opcoes& opcoes) {
  if (!Disponivel()) throw MorvaError("um cupsd próprio precisa de root, do pacote cups e do usuário lp");
  try {
    Prepara(opcoes);
  } catch (...) {
    // The destructor will not run: stop what was started and remove the folder here.
    Para();
    throw;
  }
}

void CupsdCaptura::Prepara(const Opcoes& opcoes) {
  std::string modelo = "/tmp/" + opcoes.prefixo + ".XXXXXX";
  if (!mkdtemp(modelo.data())) throw MorvaError("mkdtemp falhou");
  // mkdtemp has replaced the X's in place. The name is kept at once, so that Para can remove the
  // folder if a later step throws.
  pasta_ = modelo;
  for (const char* d : {"spool", "cache", "state", "log", "run", "bin/backend", "bin/daemon", "out"})
    fs::create_directories(pasta_ + "/" + d);
  // ServerBin points at this bin folder, and cupsd looks for its helper cups-exec under daemon/
  // there.
  fs::copy_file("/usr/lib/cups/daemon/cups-exec", pasta_ + "/bin/daemon/cups-exec");
  const std::string backend = pasta_ + "/bin/backend/capture";
  Grava(backend, kBackend);
  // A newly written file is not executable. Access for others also matters: cupsd runs a backend
  // that lacks it as root instead of lp.
  fs::permissions(backend, fs::perms(0755));
  socket_ = pasta_ + "/run/cups.sock";
  std::ostringstream conf;
  conf << "Listen " << socket_ << "\nLogLevel warn\n";
  if (opcoes.semHistorico) conf << "MaxJobs 0\nPreserveJobHistory No\nPreserveJobFiles No\n";
  conf << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
       << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
  Grava(pasta_ + "/cupsd.conf", conf.str());
  Grava(pasta_ + "/cups-files.conf",
        "RequestRoot " + pasta_ + "/spool\nCacheDir " + pasta_ + "/cache\nStateDir " + pasta_ + "/state\n" +
            "ServerRoot " + pasta_ + "\nServerBin " + pasta_ + "/bin\nAccessLog " + pasta_ + "/log/access_log\n" +
            "ErrorLog " + pasta_ + "/log/error_log\nPageLog " + pasta_ + "/log/page_log\nUser lp\nGroup lp\n");
  // cupsd runs as lp and refuses backends others could change: the folders are lp's, bin/ root's.
  const passwd* lp = getpwnam("lp");
  const group* lpg = getgrnam("lp");
  for (const auto& e : fs::recursive_directory_iterator(pasta_))
    if (e.path().string().find("/bin/") == std::string::npos && chown(e.path().c_str(), lp->pw_uid, lpg->gr_gid) != 0)
      throw MorvaError("chown " + e.path().string() + " falhou");
  // The iterator above does not visit the folder itself, and mkdtemp made it 0700; 0755 lets other
  // users reach the socket inside.
  if (chown(pasta_.c_str(), lp->pw_uid, lpg->gr_gid) != 0 || chmod(pasta_.c_str(), 0755) != 0)
    throw MorvaError("chown " + pasta_ + " falhou");
  // Built before the fork, so the child has nothing left to do but exec.
  const std::string cupsdConf = pasta_ + "/cupsd.conf", filesConf = pasta_ + "/cups-files.conf";
  pid_ = fork();
  if (pid_ < 0) throw MorvaError("fork do cupsd falhou");
  if (pid_ == 0) {
    // With -f cupsd stays in the foreground, so pid_ is the server itself and Para can signal it
    // and wait for it.
    execl("/usr/sbin/cupsd", "cupsd", "-c", cupsdConf.c_str(), "-s", filesConf.c_str(), "-f",
          static_cast<char*>(nullptr));
    // Reached only if the exec failed; _exit keeps the child from running the parent's exit
    // handlers or flushing its buffers.
    _exit(127);
  }
  for (int i = 0; i < kPassos && !Aceitando(); ++i) std::this_thread::sleep_for(kPasso);
  if (!Aceitando()) throw MorvaError("o cupsd não começou a atender em " + socket_);
}

CupsdCaptura::~CupsdCaptura() { Para(); }

// May run on a half-built object or twice: pid_ and pasta_ tell what there is to undo and are
// reset afterwards. The wait comes before the removal, so cupsd no longer writes into the folder
// while it is deleted.
void CupsdCaptura::Para() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Removal errors are dropped, since this runs in the destructor and while another exception is
  // being handled.
  std::error_code ec;
  if (!pasta_.empty()) fs::remove_all(pasta_, ec);
  pasta_.clear();
}

// Tries a real connection, because a socket file may exist with nobody listening on it.
bool CupsdCaptura::Aceitando() const {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_.c_str());
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

int CupsdCaptura::Lpadmin(const std::string& argumentos) const {
  // CUPS_SERVER, set for this one command, steers lpadmin to the private socket instead of the
  // system's server.
  return std::system(("CUPS_SERVER=" + socket_ + " /usr/sbin/lpadmin " + argumentos + " >/dev/null 2>&1").c_str());
}

std::string CupsdCaptura::Saida(const std::string& nome) const { return pasta_ + "/out/" + nome; }

void CupsdCaptura::AdicionaFila(const std::string& fila, const std::string& nome) const {
  // The backend strips "capture:" from this URI and appends to the path that is left. After -p, -E
  // enables the queue and lets it accept jobs.
  if (Lpadmin("-p " + fila + " -v capture:" + Saida(nome) + " -E") != 0)
    throw MorvaError("lpadmin não criou a fila " + fila);
}

// Gives an empty string while no job has created the file yet.
std::string CupsdCaptura::Capturado(const std::string& nome) const {
  std::ifstream in(Saida(nome), std::ios::binary);
  std::ostringstream t;
  t << in.rdbuf();
  return t.str();
}

std::string CupsdCaptura::Capturado(const std::string& nome, std::size_t bytes) const {
  for (int i = 0; i < kPassos; ++i) {
    std::error_code ec;
    if (fs::exists(Saida(nome), ec) && fs::file_size(Saida(nome), ec) >= bytes) break;
    std::this_thread::sleep_for(kPasso);
  }
  // Also reached when the time is up, so the result may be shorter than asked; the caller has to
  // check its length.
  return Capturado(nome);
}

}  // namespace morva::cupscaptura
