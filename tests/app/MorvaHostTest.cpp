#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

// morva-host as a person runs it, on a data folder of its own.
class MorvaHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: CTest runs them at once.
    folder_ = fs::path(testing::TempDir()) /
              ("morva-host-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::pair<int, std::string> Run(std::vector<std::string> args) {
    args.insert(args.begin(), MORVA_HOST_BIN);
    return test::RunProgram(args, {"XDG_DATA_HOME=" + folder_.string(), "QT_QPA_PLATFORM=offscreen",
                                   "MORVA_ROLE_PASSWORD_FILE=" + (folder_ / "role-password").string(),
                                   "MORVA_DB_PASSWORD="});
  }
  fs::path folder_;
};

TEST_F(MorvaHost, AScreenshotIntoAFolderThatDoesNotExistFailsAtOnce) {
  const std::string picture = (folder_ / "nao-existe" / "tela.png").string();
  const auto [code, output] = Run({"--demo", "--offscreen", "--screenshot", picture});
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("a pasta de --screenshot não existe: " + (folder_ / "nao-existe").string()),
            std::string::npos)
      << output;
  // Nothing was started: not even the demo database.
  EXPECT_FALSE(fs::exists(folder_ / "morva" / "demo.db"));
}

TEST_F(MorvaHost, APasswordInTheServerAddressIsRefusedAndNeverPrinted) {
  const std::string connection = (folder_ / "host.txt").string();
  std::ofstream(connection) << "SERVER NAME=postgresql://morva:s3cr3t@127.0.0.1:1/host\r\nUSER NAME=morva\r\n"
                               "PASSWORD=\r\nDEFAULT COMPANY=1\r\n";
  chmod(connection.c_str(), 0600);
  const std::vector<std::vector<std::string>> ways = {
      {"--server", "postgresql://morva:s3cr3t@127.0.0.1:1/host", "--offscreen"},
      {"--server", "postgresql://127.0.0.1:1/host?password=s3cr3t", "--offscreen"},
      {"--connection", connection, "--offscreen"},
  };
  for (const auto& way : ways) {
    const auto [code, output] = Run(way);
    EXPECT_EQ(code, 1) << output;
    EXPECT_EQ(output.find("s3cr3t"), std::string::npos) << output;
    EXPECT_NE(output.find("não leva senha"), std::string::npos) << output;
    EXPECT_NE(output.find("PASSWORD="), std::string::npos) << output;
  }
}

// Without its EcoTrace service the demo would fail every confirmation: that is said before
// the screen opens, with the command that starts it.
TEST_F(MorvaHost, TheDemoSaysAtOnceWhichServiceToStart) {
  // The demo plant's service port; another program holding it cannot be told apart here.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(18087);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(probe);
  if (!free) GTEST_SKIP() << "127.0.0.1:18087 is in use (a scripts/run?)";
  test::ChildProcess host({MORVA_HOST_BIN, "--demo", "--offscreen"},
                          {"XDG_DATA_HOME=" + folder_.string(), "QT_QPA_PLATFORM=offscreen",
                           "MORVA_ROLE_PASSWORD_FILE=", "MORVA_DB_PASSWORD="});
  ASSERT_TRUE(host.WaitForLine("tela aberta")) << host.output();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.output();
  const std::string output = host.output();
  const size_t warning = output.find("o serviço EcoTrace da demonstração não responde em http://127.0.0.1:18087");
  EXPECT_NE(warning, std::string::npos) << output;
  EXPECT_NE(output.find("morva-ecotrace-sim --port 18087"), std::string::npos) << output;
  EXPECT_LT(warning, output.find("tela aberta")) << output;
}

}  // namespace
}  // namespace morva
