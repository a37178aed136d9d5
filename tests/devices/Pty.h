#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace morva::test {

// A pseudo-terminal as a real serial device: the slave is the reader's port (opened by its
// path), the test writes into the master. Closing the master is the device being unplugged.
struct Pty {
  int master = -1;
  std::string path;
  Pty() {
    int slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
      path = name;
      close(slave);
      // A program the test starts must not hold the device's other end: closing it here has
      // to be the device unplugged.
      fcntl(master, F_SETFD, FD_CLOEXEC);
    }
  }
  ~Pty() { Unplug(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  void Write(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Unplug() {
    if (master >= 0) close(master);
    master = -1;
  }
};

}  // namespace morva::test
