/*
 * Starts programs for tests, gathers their output through a pipe and inspects processes through
 * /proc. The constructor spawns the program; WaitForLine and Wait both draw on ReadSome, which
 * appends to one shared buffer, so what one reads stays available in output(). Wait reaps the
 * process, and from then on neither Signal nor the destructor uses its id, which the system may
 * have given to another process.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace morva::test {

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The name keeps its '=', so that an extra "PATHX=1" does not replace "PATH=...".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : env) replaced = replaced || extra.rfind(name, 0) == 0;
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  // These arrays point into the strings of argv and environment, which must not change until the
  // spawn is done. Each ends with the null pointer that exec expects.
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps the original pipe ends out of the program; the copies made by dup2 as 1
  // and 2 stay open. If no pipe can be made, pid_ and fd_ remain -1 and Wait returns -1.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  // A process group of its own, so that a signal meant for the program does not reach the test.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored and blocked signals survive an exec, so both are reset; otherwise the program could
  // miss a signal the test sends.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its writing end, or the read would never report the end of the output.
  close(pipeFds[1]);
  fd_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

bool ChildProcess::ReadSome(int guardSeconds) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // The limit applies to each wait for data and starts again with every read. A timeout leaves the
  // pipe open, while the end of the output closes it below.
  if (poll(&p, 1, guardSeconds * 1000) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  output_.append(buf, static_cast<size_t>(n));
  return true;
}

bool ChildProcess::WaitForLine(const std::string& text, int guardSeconds) {
  for (;;) {
    // Only whole lines count; the search goes on from the first line not yet seen.
    for (size_t nl; (nl = output_.find('\n', scanned_)) != std::string::npos; scanned_ = nl + 1)
      if (output_.substr(scanned_, nl - scanned_).find(text) != std::string::npos) {
        // The matched line is consumed, so two waits for the same text need two such lines.
        scanned_ = nl + 1;
        return true;
      }
    if (!ReadSome(guardSeconds)) return false;
  }
}

void ChildProcess::Signal(int sig) const {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

int ChildProcess::Wait(int guardSeconds) {
  while (ReadSome(guardSeconds)) {
  }
  if (pid_ <= 0) return -1;
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) return -1;
  reaped_ = true;
  // A program ended by SIGTERM (15) gives 143, as in a shell.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::pair<int, std::string> RunProgram(std::vector<std::string> argv, const std::vector<std::string>& env) {
  ChildProcess p(std::move(argv), env);
  const int code = p.Wait();
  return {code, p.output()};
}

bool ProcessAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name, which is in parentheses and may hold blanks.
  const size_t close = line.rfind(')');
  // In "12 (a b) S 1" the state is two characters after the last parenthesis; Z is a zombie and X
  // a dead process.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read; it is then skipped.
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

}  // namespace morva::test
