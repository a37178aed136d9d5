#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace morva::test {

// A program run as its own process, as a person runs it: standard output and error together
// on one pipe the test reads, standard input empty. Killed (SIGKILL) and reaped if the test
// forgets it.
class ChildProcess {
 public:
  // `env` entries ("NAME=value") are added to (or replace those of) this process's environment.
  explicit ChildProcess(std::vector<std::string> argv, const std::vector<std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Reads output until a line containing `text` has arrived; false when the program closed its
  // output first or nothing came for `guardSeconds` (only there so that a broken program fails
  // the test instead of hanging it).
  bool WaitForLine(const std::string& text, int guardSeconds = 120);
  // Everything read so far.
  const std::string& output() const { return output_; }
  void Signal(int sig) const;
  // Reads the rest of the output, then reaps the process: its exit code, or 128 + the signal
  // that ended it.
  int Wait(int guardSeconds = 120);

 private:
  bool ReadSome(int guardSeconds);

  pid_t pid_ = -1;
  int fd_ = -1;
  bool reaped_ = false;
  std::string output_;
  size_t scanned_ = 0;
};

// Runs a program to its end: (exit code, standard output and error together).
std::pair<int, std::string> RunProgram(std::vector<std::string> argv, const std::vector<std::string>& env = {});

// True while a process of this id exists and has not ended (a zombie counts as ended).
bool ProcessAlive(pid_t pid);

// The ids of the processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent);

}  // namespace morva::test
