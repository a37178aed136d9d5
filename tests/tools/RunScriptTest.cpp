#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

// A socket listening on a free port of 127.0.0.1 while it lives.
class Listener {
 public:
  Listener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// scripts/run without its build step, in a data folder of its own, on a port of its own.
class RunScript : public ::testing::Test {
 protected:
  // A folder of this test's own: CTest runs the tests of one program at once in processes of
  // their own.
  void SetUp() override {
    data_ = fs::path(testing::TempDir()) /
            ("run-script-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(data_);
    fs::create_directories(data_);
  }
  void TearDown() override { fs::remove_all(data_); }
  std::vector<std::string> Env(int port, int painelPort = 0) const {
    if (painelPort == 0) {
      Listener free;
      painelPort = free.port();
    }
    return {"MORVA_RUN_NO_BUILD=1", "XDG_DATA_HOME=" + data_.string(),
            "MORVA_RUN_ECOTRACE_PORT=" + std::to_string(port), "MORVA_RUN_PAINEL_PORT=" + std::to_string(painelPort),
            "MORVA_ROLE_PASSWORD_FILE=",
            "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR="};
  }
  static std::vector<std::string> Command() { return {MORVA_SOURCE_DIR "/scripts/run", "--offscreen"}; }
  fs::path data_;
};

TEST_F(RunScript, AnySignalToTheScriptStopsEverythingItStarted) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Listener free;
    Listener freePainel;
    const int port = free.port(), painelPort = freePainel.port();
    free.Close();
    freePainel.Close();
    test::ChildProcess run(Command(), Env(port, painelPort));
    ASSERT_TRUE(run.WaitForLine("The control point is running")) << run.output();
    ASSERT_TRUE(run.WaitForLine("stop ")) << run.output();
    const std::string block = run.output();
    EXPECT_NE(block.find("screen     offscreen"), std::string::npos) << block;
    EXPECT_NE(block.find((data_ / "morva/demo.db").string()), std::string::npos) << block;
    EXPECT_NE(block.find((data_ / "morva/role-password").string()), std::string::npos) << block;
    EXPECT_NE(block.find("labels     " + (data_ / "morva/etiquetas").string()), std::string::npos) << block;
    EXPECT_NE(block.find("http://127.0.0.1:" + std::to_string(port)), std::string::npos) << block;
    EXPECT_NE(block.find("kill " + std::to_string(run.pid())), std::string::npos) << block;
    // The supervisor's panel, on its own port, answers on the demo database.
    EXPECT_NE(block.find("panel      http://127.0.0.1:" + std::to_string(painelPort) + "/"), std::string::npos) << block;
    const auto [rc, json] = test::RunProgram(
        {"/usr/bin/curl", "-s", "http://127.0.0.1:" + std::to_string(painelPort) + "/api/versao"}, {});
    EXPECT_EQ(rc, 0);
    EXPECT_NE(json.find("\"versao\""), std::string::npos) << json;
    // Qt's start-up notices ask nothing of the user and stay off the terminal.
    EXPECT_EQ(block.find("XDG_RUNTIME_DIR"), std::string::npos) << block;

    const std::vector<pid_t> started = test::ChildrenOf(run.pid());
    EXPECT_GE(started.size(), 3u);  // the service, the panel and morva-host, besides the output filter
    run.Signal(sig);
    EXPECT_EQ(run.Wait(), 128 + sig) << run.output();
    for (const pid_t p : started) EXPECT_FALSE(test::ProcessAlive(p)) << p << "\n" << run.output();
  }
}

TEST_F(RunScript, APortInUseStopsTheRunWithAMessage) {
  Listener other;
  const auto [code, output] = test::RunProgram(Command(), Env(other.port()));
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("127.0.0.1:" + std::to_string(other.port()) + ": a porta já está em uso"), std::string::npos)
      << output;
  EXPECT_NE(output.find("another scripts/run"), std::string::npos) << output;
  EXPECT_EQ(output.find("tela aberta"), std::string::npos) << output;
}

}  // namespace
}  // namespace morva
