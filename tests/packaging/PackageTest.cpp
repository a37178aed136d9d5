#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "morva/Versao.h"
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
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static inline fs::path work_, deb_;
};

// The programs the package puts in /usr/bin: each must answer --version and have its man page.
const char* const kInstalledPrograms[] = {"morva-host", "morva-hostdb", "morva-ecotrace-sim", "morva-painel",
                                          "morva-ecotrace-envio"};

TEST_F(Package, HoldsTheModuleTheHostTheToolsTheScriptsTheSoundAndASampleConnection) {
  const fs::path root = work_ / "root" / "usr";
  for (const char* file : {"bin/morva-host", "bin/morva-hostdb", "bin/morva-ecotrace-sim",
                           "lib/morva/libPontoControleRastreabilidade.so", "share/morva/hostdb/schema.sql",
                           "share/morva/Erro.wav", "../etc/morva/host.txt.example"})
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

TEST_F(Package, EveryInstalledProgramAnswersVersionAndHasItsManPage) {
  const fs::path root = work_ / "root";
  std::set<std::string> inBin;
  for (const auto& entry : fs::directory_iterator(root / "usr/bin")) inBin.insert(entry.path().filename());
  EXPECT_EQ(inBin, std::set<std::string>(std::begin(kInstalledPrograms), std::end(kInstalledPrograms)));
  for (const std::string& program : inBin) {
    const auto [code, version] = test::RunProgram({(root / "usr/bin" / program).string(), "--version"});
    EXPECT_EQ(code, 0) << program << ": " << version;
    EXPECT_EQ(version, program + " " + kVersao + "\n");
    // The man page as man shows it: its name line, the help text (accents intact) and the version.
    const fs::path page = root / "usr/share/man/man1" / (program + ".1.gz");
    ASSERT_TRUE(fs::is_regular_file(page)) << page;
    const auto [shown, text] = test::RunProgram({"man", "-l", page.string()},
                                                {"MANPAGER=cat", "MANWIDTH=100", "LC_ALL=C.UTF-8"});
    EXPECT_EQ(shown, 0) << program << ": " << text;
    EXPECT_NE(text.find(program + " - "), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("[Uu]so: +" + program))) << text;
    EXPECT_NE(text.find(program + " " + kVersao), std::string::npos) << text;
    // The files it reads and the variables it heeds have their sections.
    EXPECT_NE(text.find("\nFILES\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nENVIRONMENT\n"), std::string::npos) << text;
    // Accents as written: neither lost ("??") nor read as Latin-1 ("Ã§").
    EXPECT_EQ(text.find("??"), std::string::npos) << text;
    EXPECT_EQ(text.find("\u00c3"), std::string::npos) << text;
  }
}

TEST_F(Package, FollowsDebianConventionsAndLintianFindsNoError) {
  const fs::path root = work_ / "root";
  const fs::path doc = root / "usr/share/doc/morva-ponto-controle";
  // The documentation under the package's name, with a machine-readable copyright and a changelog.
  EXPECT_FALSE(fs::exists(root / "usr/share/doc/morva"));
  const std::string copyright = Read(doc / "copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
      << copyright;
  EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos) << copyright;
  const auto [unzipped, changelog] = test::RunProgram({"zcat", (doc / "changelog.Debian.gz").string()});
  EXPECT_EQ(unzipped, 0) << changelog;
  EXPECT_EQ(changelog.rfind("morva-ponto-controle (" + std::string(kVersao) + "-", 0), 0u) << changelog;

  // A real maintainer, not a local address.
  const auto [fieldRead, maintainer] = test::RunProgram({"dpkg-deb", "-f", deb_.string(), "Maintainer"});
  EXPECT_EQ(fieldRead, 0);
  EXPECT_TRUE(std::regex_search(maintainer, std::regex("^[^<]+ <[^@<>]+@[a-z0-9.-]+\\.[a-z]+>"))) << maintainer;
  EXPECT_EQ(maintainer.find("localhost"), std::string::npos) << maintainer;

  // The screen's menu entry is valid, runs an installed program and shows an installed icon.
  const fs::path entry = root / "usr/share/applications/morva-host.desktop";
  const auto [valid, said] = test::RunProgram({"desktop-file-validate", entry.string()});
  EXPECT_EQ(valid, 0) << said;
  const std::string desktop = Read(entry);
  EXPECT_NE(desktop.find("\nExec=morva-host "), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nIcon=morva-host\n"), std::string::npos) << desktop;
  const std::string icon = Read(root / "usr/share/icons/hicolor/scalable/apps/morva-host.svg");
  EXPECT_NE(icon.find("<svg"), std::string::npos);

  // Everything in /etc/morva is a conffile of the package.
  const auto [listed, conffiles] = test::RunProgram({"dpkg-deb", "-I", deb_.string(), "conffiles"});
  EXPECT_EQ(listed, 0) << conffiles;
  int etcFiles = 0;
  for (const auto& file : fs::recursive_directory_iterator(root / "etc")) {
    if (!file.is_regular_file()) continue;
    ++etcFiles;
    const std::string installed = "/" + fs::relative(file.path(), root).string();
    EXPECT_NE(conffiles.find(installed + "\n"), std::string::npos) << installed << " not in:\n" << conffiles;
  }
  EXPECT_GE(etcFiles, 3);

  // The services name settings and programs that the package installs (or the system has:
  // /usr/bin/env).
  for (const char* unit : {"morva-painel.service", "morva-ecotrace-envio.service"}) {
    const std::string text = Read(root / "usr/lib/systemd/system" / unit);
    const std::regex settings("^EnvironmentFile=(/etc/\\S+)", std::regex::multiline);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, settings)) << unit;
    EXPECT_TRUE(fs::is_regular_file(root / m[1].str().substr(1))) << unit << ": " << m[0];
    ASSERT_TRUE(std::regex_search(text, m, std::regex("^ExecStart=(.*)$", std::regex::multiline))) << unit;
    const std::string start = m[1];
    const std::regex program("/usr/bin/([a-z-]+)");
    bool ours = false;
    for (std::sregex_iterator p(start.begin(), start.end(), program), end; p != end; ++p) {
      const std::string path = (*p)[0];
      ours = ours || fs::exists(root / path.substr(1));
      EXPECT_TRUE(fs::exists(root / path.substr(1)) || fs::exists(path)) << unit << ": " << path;
    }
    EXPECT_TRUE(ours) << unit << ": " << start;
  }

  // The installed README names no build tree, and every path of the package it names exists;
  // in /etc/morva only the password files that the administrator makes are not shipped.
  const std::string readme = Read(doc / "README");
  EXPECT_EQ(readme.find("build/"), std::string::npos);
  const std::regex path("(/(usr|etc)/[A-Za-z0-9._/-]*[A-Za-z0-9_/])");
  int paths = 0;
  for (std::sregex_iterator m(readme.begin(), readme.end(), path), end; m != end; ++m, ++paths) {
    const std::string named = (*m)[1].str();
    const bool secret = std::regex_search(named, std::regex("^/etc/morva/([a-z-]+-senha|role-password)$"));
    EXPECT_TRUE(secret || fs::exists(root / named.substr(1))) << named;
  }
  EXPECT_GT(paths, 10);

  // lintian: warnings may stay, errors not, nor any hardening tag.
  const auto [linted, report] = test::RunProgram({"lintian", "--fail-on", "error", deb_.string()});
  EXPECT_EQ(linted, 0) << report;
  EXPECT_EQ(report.find("\nE: "), std::string::npos) << report;
  EXPECT_NE(report.rfind("E: ", 0), 0u) << report;
  EXPECT_EQ(report.find("hardening"), std::string::npos) << report;
}

// Every shipped binary is built with Debian's hardening: position-independent, relocations
// read-only and bound at start (relro, BIND_NOW), the stack protector and fortified calls.
TEST_F(Package, EveryShippedBinaryIsHardened) {
  const fs::path root = work_ / "root";
  std::vector<fs::path> binaries = {root / "usr/lib/morva/libPontoControleRastreabilidade.so"};
  for (const char* program : kInstalledPrograms) binaries.push_back(root / "usr/bin" / program);
  for (const fs::path& binary : binaries) {
    SCOPED_TRACE(binary.filename().string());
    const auto [h, header] = test::RunProgram({"readelf", "-W", "-h", binary.string()});
    ASSERT_EQ(h, 0) << header;
    EXPECT_TRUE(std::regex_search(header, std::regex("Type: +DYN"))) << header;  // PIE (or the module)
    const auto [l, segments] = test::RunProgram({"readelf", "-W", "-l", binary.string()});
    EXPECT_NE(segments.find("GNU_RELRO"), std::string::npos) << segments;
    const auto [d, dynamic] = test::RunProgram({"readelf", "-W", "-d", binary.string()});
    EXPECT_TRUE(std::regex_search(dynamic, std::regex("\\(FLAGS\\).*BIND_NOW|\\(FLAGS_1\\).*NOW"))) << dynamic;
    if (binary.parent_path().filename() == "bin") {
      EXPECT_TRUE(std::regex_search(dynamic, std::regex("\\(FLAGS_1\\).*PIE"))) << dynamic;
    }
    const auto [s, symbols] = test::RunProgram({"readelf", "-W", "--dyn-syms", binary.string()});
    EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos);
    EXPECT_TRUE(std::regex_search(symbols, std::regex("__[a-z_]+_chk@"))) << "no fortified call";
  }
}

// The operators' group: made by the package's postinst, with adduser's addgroup.
TEST_F(Package, MakesTheOperatorsGroup) {
  const auto [code, postinst] = test::RunProgram({"dpkg-deb", "-I", deb_.string(), "postinst"});
  ASSERT_EQ(code, 0) << postinst;
  EXPECT_NE(postinst.find("addgroup --system morva"), std::string::npos) << postinst;
  const auto [read, depends] = test::RunProgram({"dpkg-deb", "-f", deb_.string(), "Depends"});
  EXPECT_NE(depends.find("adduser"), std::string::npos) << depends;
}

}  // namespace
}  // namespace morva
