#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "app/HostOptions.h"
#include "platform/core/MorvaError.h"

namespace morva::app {
namespace {

TEST(HostOptions, OneWayToConnectAndNoPasswordOnTheCommandLine) {
  const HostOptions demo =
      HostOptions::Parse({"--demo", "--offscreen", "--screenshot", "/tmp/s.png", "--journal", "/tmp/j.jsonl"});
  EXPECT_TRUE(demo.demo);
  EXPECT_EQ(demo.journal, "/tmp/j.jsonl");
  EXPECT_TRUE(demo.offscreen);
  EXPECT_EQ(demo.screenshot, "/tmp/s.png");
  const HostOptions server = HostOptions::Parse({"--server", "postgresql://x/y", "--user", "u", "--company", "2",
                                                 "--password-file", "/p", "--non-modal"});
  EXPECT_EQ(server.server, "postgresql://x/y");
  EXPECT_EQ(server.company, "2");
  EXPECT_TRUE(server.nonModal);
  EXPECT_THROW(HostOptions::Parse({}), MorvaError);
  EXPECT_THROW(HostOptions::Parse({"--demo", "--server", "x"}), MorvaError);
  EXPECT_THROW(HostOptions::Parse({"--server", "x", "--password", "segredo"}), MorvaError);
  EXPECT_THROW(HostOptions::Parse({"--screenshot"}), MorvaError);
  EXPECT_THROW(HostOptions::Parse({"--demo", "--journal"}), MorvaError);
  const HostOptions sized = HostOptions::Parse({"--demo", "--size", "1366x768"});
  EXPECT_EQ(sized.width, 1366);
  EXPECT_EQ(sized.height, 768);
  EXPECT_EQ(HostOptions::Parse({"--demo"}).width, 0);
  for (const char* size : {"1366", "x768", "1366x", "1366X768", "-1x5", "100x100", "99999x768", "1366x768x2", ""})
    EXPECT_THROW(HostOptions::Parse({"--demo", "--size", size}), MorvaError) << size;
  EXPECT_TRUE(HostOptions::Parse({"--help"}).help);
  // --version needs no way of connecting, as --help.
  EXPECT_TRUE(HostOptions::Parse({"--version"}).version);
  EXPECT_FALSE(HostOptions::Parse({"--demo"}).version);
  for (const char* company : {"abc", "NaN", "1e309", "", "-1", "2.5"})
    EXPECT_THROW(HostOptions::Parse({"--demo", "--company", company}), MorvaError) << company;
}

TEST(HostOptions, AConnectionFileReadsAsTheHostsTextDoes) {
  const std::string file = testing::TempDir() + "/connection-bom.txt";
  const std::string text = "SERVER NAME=sqlite:/d.db\r\nUSER NAME=u\r\nPASSWORD=p\r\n";
  std::string utf16;
  for (char c : text) utf16 += std::string{c, '\0'};
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF" + text, text},
      {text, text},
      {"\xFF\xFE" + utf16, text},
      {"\xEF\xBB\xBFPASSWORD=\xC3\xA7\n", "PASSWORD=\xC3\xA7\n"},
  };
  for (const auto& [content, expected] : cases) {
    std::remove(file.c_str());
    std::ofstream(file, std::ios::binary) << content;
    chmod(file.c_str(), 0600);
    EXPECT_EQ(ReadConnectionFile(file), expected);
  }
}

TEST(HostOptions, OnlyARegularPrivateFileIsRead) {
  const std::string fifo = testing::TempDir() + "/connection.fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = testing::TempDir() + "/connection-big.txt";
  std::ofstream(big) << std::string(kMaxSettingFile + 1, 'x');
  chmod(big.c_str(), 0600);
  for (const std::string& path : {fifo, std::string("/dev/zero"), testing::TempDir(), big}) {
    EXPECT_THROW(ReadConnectionFile(path), MorvaError) << path;  // and returns: a FIFO is not waited on
    EXPECT_THROW(ReadPrivateFile(path, true), MorvaError) << path;
  }
  std::remove(fifo.c_str());
}

TEST(HostOptions, ParameterTextAndPrivateFiles) {
  EXPECT_EQ(ParameterText("sqlite:/d.db", "u", "p", "1"),
            "SERVER NAME=sqlite:/d.db\r\nUSER NAME=u\r\nPASSWORD=p\r\nDEFAULT COMPANY=1\r\n");
  const std::string file = testing::TempDir() + "/connection.txt";
  std::ofstream(file) << "PASSWORD=segredo\r\nSERVER NAME=x\r\n";
  chmod(file.c_str(), 0644);
  try {
    ReadPrivateFile(file, false);
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos);
  }
  chmod(file.c_str(), 0600);
  EXPECT_EQ(ReadPrivateFile(file, true), "PASSWORD=segredo");
  EXPECT_EQ(ReadPrivateFile(file, false), "PASSWORD=segredo\r\nSERVER NAME=x\r\n");
  EXPECT_THROW(ReadPrivateFile(file + ".nao", true), MorvaError);
}

}  // namespace
}  // namespace morva::app
