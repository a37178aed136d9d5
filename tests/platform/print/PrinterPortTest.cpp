#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/core/MorvaError.h"
#include "platform/print/CodePage.h"
#include "platform/print/PrinterPort.h"
#include "platform/serial/PortNames.h"
#include "tests/support/CupsServer.h"

namespace morva::print {
namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PrinterPort, NamesMapToDevices) {
  // The host's device names in any letter case; COMn through the serial ports' own mapping.
  const std::pair<const char*, const char*> cases[] = {
      {"PRN", "/dev/lp0"},       {"prn", "/dev/lp0"},          {"LPT1", "/dev/lp0"},
      {"LPT3", "/dev/lp2"},      {"lpt2", "/dev/lp1"},         {"COM2", "/dev/ttyS1"},
      {"com2", "/dev/ttyS1"},    {"Com12", "/dev/ttyS11"},     {"TSPRN", ""},
      {"tsprn", ""},             {"/dev/usb/lp0", "/dev/usb/lp0"}, {"/tmp/Zebra.PRN", "/tmp/Zebra.PRN"},
      {"etiqueta.zpl", "etiqueta.zpl"}, {"\\\\servidor\\zebra", "\\\\servidor\\zebra"}};
  for (const auto& [name, path] : cases) EXPECT_EQ(PrinterDevicePath(name), path) << name;
  for (const char* name : {"com1", "cOM2", "COM3"})
    EXPECT_EQ(PrinterDevicePath(name), serial::DevicePath(name)) << name;
}

TEST(PrinterPort, AFileIsCreatedOrEmptiedAndAMissingFolderFails) {
  const std::string folder = testing::TempDir() + "/porta-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/etiqueta.zpl";
  std::ofstream(file) << "conteudo antigo que e mais longo";
  auto port = PrinterPort::Prepare(file);
  port->Open();
  port->Write("^XA^XZ");
  port->Close();
  EXPECT_EQ(ReadAll(file), "^XA^XZ");
  EXPECT_THROW(PrinterPort::Prepare(folder + "/nao/existe.zpl")->Open(), MorvaError);
  EXPECT_THROW(PrinterPort::Prepare(""), MorvaError);
  std::filesystem::remove_all(folder);
}

TEST(CodePage, PrinterTextIsWindows1252WithQuestionMarksForTheRest) {
  EXPECT_EQ(ToCodePage("Açúcar €5 中", "WINDOWS-1252"), "A\xE7\xFA" "car \x80" "5 ?");
  EXPECT_THROW(ToCodePage("x", "CODEPAGE-QUE-NAO-EXISTE"), MorvaError);
}

TEST(PrinterPort, TsprnIsARawJobOnTheDefaultCupsDestination) {
  if (!test::CupsAvailable()) GTEST_SKIP() << "needs root and Debian's cups (scripts/setup installs it)";
  test::CupsServer cups;
  ASSERT_TRUE(cups.Accepting()) << "cupsd did not start";
  EXPECT_THROW(PrinterPort::Prepare("TSPRN")->Open(), MorvaError);  // no default destination yet
  ASSERT_EQ(cups.Admin("-p zebra -v capture:" + cups.Out() + " -E"), 0);
  ASSERT_EQ(cups.Admin("-d zebra"), 0);
  const std::string program = "^XA^FDBoi \xE9^FS^XZ";  // raw bytes, untouched by the print system
  auto port = PrinterPort::Prepare("tsprn");
  port->Open();
  port->Write(program);
  port->Close();
  EXPECT_EQ(cups.Captured(program.size()), program);
}

}  // namespace
}  // namespace morva::print
