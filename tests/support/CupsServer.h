// A real cupsd started for one test on a Unix socket, as root, whose queues can capture raw
// jobs into a file: how "TSPRN" is tried without a printer.
#pragma once

#include <cups/cups.h>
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
#include <string>
#include <thread>

namespace morva::test {

namespace fs = std::filesystem;

// False where the test cannot start one (not root, or Debian's cups missing).
inline bool CupsAvailable() {
  return geteuid() == 0 && fs::exists("/usr/sbin/cupsd") && getpwnam("lp") != nullptr;
}

class CupsServer {
 public:
  CupsServer() {
    char tmpl[] = "/tmp/morva-cups.XXXXXX";
    dir_ = mkdtemp(tmpl);
    for (const char* d : {"spool", "cache", "state", "log", "run", "bin/backend", "bin/daemon", "out"})
      fs::create_directories(dir_ + "/" + d);
    fs::copy_file("/usr/lib/cups/daemon/cups-exec", dir_ + "/bin/daemon/cups-exec");
    const std::string backend = dir_ + "/bin/backend/capture";
    std::ofstream(backend) << "#!/bin/sh\n"
                              "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture to file\"'; exit 0; fi\n"
                              "out=${DEVICE_URI#capture:}\n"
                              "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n";
    fs::permissions(backend, fs::perms(0755));
    std::ofstream(dir_ + "/cupsd.conf") << "Listen " << dir_ << "/run/cups.sock\nLogLevel warn\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
    std::ofstream(dir_ + "/cups-files.conf")
        << "RequestRoot " << dir_ << "/spool\nCacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\n"
        << "ServerRoot " << dir_ << "\nServerBin " << dir_ << "/bin\nAccessLog " << dir_ << "/log/access_log\n"
        << "ErrorLog " << dir_ << "/log/error_log\nPageLog " << dir_ << "/log/page_log\nUser lp\nGroup lp\n";
    const passwd* lp = getpwnam("lp");
    const group* lpg = getgrnam("lp");
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.path().string().find("/bin/") == std::string::npos) chown(e.path().c_str(), lp->pw_uid, lpg->gr_gid);
    chown(dir_.c_str(), lp->pw_uid, lpg->gr_gid);
    chmod(dir_.c_str(), 0755);
    pid_ = fork();
    if (pid_ == 0) {
      execl("/usr/sbin/cupsd", "cupsd", "-c", (dir_ + "/cupsd.conf").c_str(), "-s",
            (dir_ + "/cups-files.conf").c_str(), "-f", static_cast<char*>(nullptr));
      _exit(127);
    }
    socket_ = dir_ + "/run/cups.sock";
    // Ready once the socket accepts a connection.
    for (int i = 0; i < 250 && !Accepting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    // The print library keeps the server it first talked to (a dialog listing destinations may
    // have asked the system's): point it at this one.
    cupsSetServer(socket_.c_str());
  }
  ~CupsServer() {
    cupsSetServer(nullptr);
    unsetenv("CUPS_SERVER");
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool Accepting() const {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_.c_str());
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
  }
  int Admin(const std::string& args) const {
    return std::system(("CUPS_SERVER=" + socket_ + " /usr/sbin/lpadmin " + args + " >/dev/null 2>&1").c_str());
  }
  std::string Out() const { return dir_ + "/out/captured.zpl"; }
  // What the queue captured, once it holds `size` bytes (jobs are printed asynchronously).
  std::string Captured(size_t size) const {
    for (int i = 0; i < 500; ++i) {
      std::error_code ec;
      if (fs::exists(Out(), ec) && fs::file_size(Out(), ec) >= size) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(Out(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string dir_, socket_;
  pid_t pid_ = -1;
};

}  // namespace morva::test
