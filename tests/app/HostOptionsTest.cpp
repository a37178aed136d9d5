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
  EXPECT_TRUE(HostOptions::Parse({"--help"}).help);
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
