#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/PrivateFiles.h"
#include "tests/support/ChildProcess.h"

namespace morva::test {

// The plant's operators' group for a test run as root: the machine's own when it has one, else
// one made for the test and removed after it, with throwaway accounts in it or outside it.
// Tests that use it take turns (a lock), so that none removes the group under another.
class GrupoMorva {
 public:
  GrupoMorva() {
    if (geteuid() != 0) {
      motivo_ = "only root can make the operator accounts and the group " + std::string(kGrupoMorva);
      return;
    }
    lock_ = open("/tmp/morva-grupo-teste.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    if (!getgrnam(kGrupoMorva)) {
      const auto [code, out] = RunProgram({"groupadd", "--system", kGrupoMorva});
      if (code != 0) {
        motivo_ = "groupadd " + std::string(kGrupoMorva) + " failed: " + out;
        return;
      }
      criado_ = true;
    }
    gid_ = getgrnam(kGrupoMorva)->gr_gid;
  }
  ~GrupoMorva() {
    for (const std::string& u : usuarios_) RunProgram({"userdel", u});
    if (criado_) RunProgram({"groupdel", kGrupoMorva});
    if (lock_ >= 0) close(lock_);
  }
  GrupoMorva(const GrupoMorva&) = delete;
  GrupoMorva& operator=(const GrupoMorva&) = delete;

  // Empty when the group is there; else why the test cannot run.
  const std::string& motivo() const { return motivo_; }
  gid_t gid() const { return gid_; }

  // A new account without a home, in the group or not; its uid, or 0 when it could not be made.
  uid_t Usuario(const std::string& nome, bool noGrupo) {
    std::vector<std::string> args = {"useradd", "--system", "--no-create-home", "--no-user-group", "--gid",
                                     "nogroup", "--shell", "/usr/sbin/nologin"};
    if (noGrupo) args.insert(args.end(), {"--groups", kGrupoMorva});
    args.push_back(nome);
    if (RunProgram(args).first != 0) return 0;
    usuarios_.push_back(nome);
    const passwd* p = getpwnam(nome.c_str());
    return p ? p->pw_uid : 0;
  }

  // A command line that runs `argv` as that account, with its groups.
  static std::vector<std::string> Como(const std::string& nome, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + nome, "--regid=nogroup", "--init-groups", "--"});
    return argv;
  }

 private:
  std::string motivo_;
  int lock_ = -1;
  bool criado_ = false;
  gid_t gid_ = 0;
  std::vector<std::string> usuarios_;
};

}  // namespace morva::test
