// "TSPRN" against a real cupsd started here on a Unix socket, whose default queue captures
// raw jobs into a file.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "labels/CanalImpressora.h"
#include "platform/core/MorvaError.h"
#include "tests/labels/LabelFiles.h"

namespace morva::labels {
namespace {

namespace fs = std::filesystem;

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
  }
  ~CupsServer() {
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
    return test::ReadAll(Out());
  }

 private:
  std::string dir_, socket_;
  pid_t pid_ = -1;
};

TEST(Cups, TsprnIsARawJobOnTheDefaultDestination) {
  if (geteuid() != 0 || !fs::exists("/usr/sbin/cupsd") || !getpwnam("lp"))
    GTEST_SKIP() << "needs root and Debian's cups (scripts/setup installs it)";
  CupsServer cups;
  ASSERT_TRUE(cups.Accepting()) << "cupsd did not start";
  // No default destination yet: the open step's message.
  try {
    EnviarImpressora("^XA^XZ", "TSPRN");
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_STREQ(e.what(), "Problemas ao abrir a porta TSPRN da impressora !");
  }
  ASSERT_EQ(cups.Admin("-p zebra -v capture:" + cups.Out() + " -E"), 0);
  ASSERT_EQ(cups.Admin("-d zebra"), 0);
  const std::string first = "^XA^CI28^FDBoi é^FS^XZ", second = "^XA^FD12345^FS^XZ", logo = "~DGR:LOGO.GRF,1,1,FF";
  EnviarImpressora(first, "TSPRN");
  EnviarImpressora(second, "tsprn");  // the host's device names in any letter case
  ImpressoraGrafica grafica;
  ASSERT_TRUE(grafica.Abre("Prn"));  // "PRN" is the system printer for graphics
  grafica.Escreve(logo);
  grafica.Fecha();
  const std::string expected = first + "\r\n" + second + "\r\n" + logo;
  EXPECT_EQ(cups.Captured(expected.size()), expected);
}

}  // namespace
}  // namespace morva::labels
