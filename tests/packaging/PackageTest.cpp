#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ChildProcess.h"

namespace morva {
namespace {

namespace fs = std::filesystem;

// The package of this build, unpacked with dpkg -x into a folder of its own.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // CTest runs each test in a process of its own, at once: each builds and unpacks its own.
    work_ = fs::path(testing::TempDir()) / ("morva-package-" + std::to_string(getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_ / "root");
    const auto [built, log] = test::RunProgram(
        {"cpack", "--config", MORVA_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", (work_ / "out").string()});
    ASSERT_EQ(built, 0) << log;
    for (const auto& entry : fs::directory_iterator(work_ / "out"))
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    ASSERT_FALSE(deb_.empty()) << log;
    const auto [unpacked, out] = test::RunProgram({"dpkg", "-x", deb_.string(), (work_ / "root").string()});
    ASSERT_EQ(unpacked, 0) << out;
  }
  static void TearDownTestSuite() { fs::remove_all(work_); }
  static inline fs::path work_, deb_;
};

TEST_F(Package, HoldsTheModuleTheHostTheToolsTheScriptsTheSoundAndASampleConnection) {
  const fs::path root = work_ / "root" / "usr";
  for (const char* file : {"bin/morva-host", "bin/morva-hostdb", "bin/morva-ecotrace-sim",
                           "lib/morva/libPontoControleRastreabilidade.so", "share/morva/hostdb/schema.sql",
                           "share/morva/Erro.wav", "share/doc/morva/host.txt.example"})
    EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
  // The notice sound is a WAV of its own making: a RIFF/WAVE header and some sound.
  std::ifstream wav(root / "share/morva/Erro.wav", std::ios::binary);
  std::string head(12, '\0');
  wav.read(head.data(), 12);
  EXPECT_EQ(head.substr(0, 4), "RIFF");
  EXPECT_EQ(head.substr(8, 4), "WAVE");
  EXPECT_GT(fs::file_size(root / "share/morva/Erro.wav"), 4000u);
  const auto [code, info] = test::RunProgram({"dpkg-deb", "-f", deb_.string(), "Depends"});
  EXPECT_EQ(code, 0);
  for (const char* dependency : {"libqt6widgets6", "libzint", "fonts-dejavu-core"})
    EXPECT_NE(info.find(dependency), std::string::npos) << dependency << ": " << info;
}

TEST_F(Package, TheInstalledProgramsRun) {
  const fs::path bin = work_ / "root" / "usr" / "bin";
  const auto [code, help] = test::RunProgram({(bin / "morva-hostdb").string(), "--help"});
  EXPECT_EQ(code, 0) << help;
  EXPECT_NE(help.find("Uso: morva-hostdb"), std::string::npos) << help;

  // morva-host finds the installed module (not the build's) and shows the demo screen.
  const fs::path data = work_ / "data", picture = work_ / "tela.png";
  test::ChildProcess host({(bin / "morva-host").string(), "--demo", "--offscreen", "--screenshot", picture.string()},
                          {"XDG_DATA_HOME=" + data.string(), "QT_QPA_PLATFORM=offscreen", "MORVA_ROLE_PASSWORD_FILE="});
  ASSERT_TRUE(host.WaitForLine("tela gravada")) << host.output();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.output();
  EXPECT_GT(fs::file_size(picture), 1000u);
}

}  // namespace
}  // namespace morva
