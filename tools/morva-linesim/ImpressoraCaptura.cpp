#include "tools/morva-linesim/ImpressoraCaptura.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/MorvaError.h"

namespace morva::linesim {

namespace fs = std::filesystem;

bool ImpressoraCaptura::Disponivel() {
  return geteuid() == 0 && fs::exists("/usr/sbin/cupsd") && fs::exists("/usr/sbin/lpadmin") &&
         fs::exists("/usr/lib/cups/daemon/cups-exec") && getpwnam("lp") != nullptr && getgrnam("lp") != nullptr;
}

std::string ImpressoraCaptura::Fila(int estacao) { return "linesim" + std::to_string(estacao); }

ImpressoraCaptura::ImpressoraCaptura(int estacoes) {
  if (!Disponivel())
    throw MorvaError("as etiquetas precisam de um cupsd próprio: rode como root com o pacote cups instalado");
  char modelo[] = "/tmp/morva-linesim-cups.XXXXXX";
  if (!mkdtemp(modelo)) throw MorvaError("mkdtemp falhou");
  pasta_ = modelo;
  for (const char* d : {"spool", "cache", "state", "log", "run", "bin/backend", "bin/daemon", "out"})
    fs::create_directories(pasta_ + "/" + d);
  fs::copy_file("/usr/lib/cups/daemon/cups-exec", pasta_ + "/bin/daemon/cups-exec");
  // The queue's device: appends each job to the file its URI names.
  const std::string backend = pasta_ + "/bin/backend/capture";
  std::ofstream(backend) << "#!/bin/sh\n"
                            "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture to file\"'; exit 0; fi\n"
                            "out=${DEVICE_URI#capture:}\n"
                            "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n";
  fs::permissions(backend, fs::perms(0755));
  socket_ = pasta_ + "/run/cups.sock";
  std::ofstream(pasta_ + "/cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nMaxJobs 0\n"
                                        << "PreserveJobHistory No\nPreserveJobFiles No\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
  std::ofstream(pasta_ + "/cups-files.conf")
      << "RequestRoot " << pasta_ << "/spool\nCacheDir " << pasta_ << "/cache\nStateDir " << pasta_ << "/state\n"
      << "ServerRoot " << pasta_ << "\nServerBin " << pasta_ << "/bin\nAccessLog " << pasta_ << "/log/access_log\n"
      << "ErrorLog " << pasta_ << "/log/error_log\nPageLog " << pasta_ << "/log/page_log\nUser lp\nGroup lp\n";
  // cupsd runs as lp and refuses backends others could change: the folders are lp's, bin/ root's.
  const passwd* lp = getpwnam("lp");
  const group* lpg = getgrnam("lp");
  for (const auto& e : fs::recursive_directory_iterator(pasta_))
    if (e.path().string().find("/bin/") == std::string::npos && chown(e.path().c_str(), lp->pw_uid, lpg->gr_gid) != 0)
      throw MorvaError("chown " + e.path().string() + " falhou");
  if (chown(pasta_.c_str(), lp->pw_uid, lpg->gr_gid) != 0 || chmod(pasta_.c_str(), 0755) != 0)
    throw MorvaError("chown " + pasta_ + " falhou");
  pid_ = fork();
  if (pid_ == 0) {
    execl("/usr/sbin/cupsd", "cupsd", "-c", (pasta_ + "/cupsd.conf").c_str(), "-s",
          (pasta_ + "/cups-files.conf").c_str(), "-f", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500 && !Aceitando(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!Aceitando()) throw MorvaError("o cupsd das etiquetas não começou a atender em " + socket_);
  for (int e = 1; e <= estacoes; ++e) {
    const std::string cmd = "CUPS_SERVER=" + socket_ + " /usr/sbin/lpadmin -p " + Fila(e) + " -v capture:" + pasta_ +
                            "/out/" + Fila(e) + ".zpl -E >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw MorvaError("lpadmin não criou a fila " + Fila(e));
  }
}

ImpressoraCaptura::~ImpressoraCaptura() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  if (!pasta_.empty()) fs::remove_all(pasta_, ec);
}

bool ImpressoraCaptura::Aceitando() const {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_.c_str());
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

std::string ImpressoraCaptura::Capturado(int estacao) const {
  std::ifstream in(pasta_ + "/out/" + Fila(estacao) + ".zpl", std::ios::binary);
  std::ostringstream t;
  t << in.rdbuf();
  return t.str();
}

}  // namespace morva::linesim
