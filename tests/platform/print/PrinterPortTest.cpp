/*
 * Checks where a port name sends its print jobs: to a device or file path, to the default CUPS
 * queue as raw bytes, or into a folder of label files. A job goes through Prepare, Open, one or
 * more Write calls and Close, and the test then reads back what arrived. LabelFolderTest redirects
 * jobs with an environment variable and installs a preview callback; both belong to the whole
 * process, so its TearDown undoes them before another test runs. The CUPS test starts its own
 * server and skips itself where that is not possible.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/core/MorvaError.h"
#include "platform/print/CodePage.h"
#include "platform/print/PrinterPort.h"
#include "platform/print/PrintSystem.h"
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
  // Compares with the serial module itself rather than with fixed paths, so the two mappings
  // cannot drift apart unnoticed.
  for (const char* name : {"com1", "cOM2", "COM3"})
    EXPECT_EQ(PrinterDevicePath(name), serial::DevicePath(name)) << name;
}

TEST(PrinterPort, AFileIsCreatedOrEmptiedAndAMissingFolderFails) {
  const std::string folder = testing::TempDir() + "/porta-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/etiqueta.zpl";
  // The temporary stream closes at the end of the statement, so the old text is on disk before the
  // port opens the file. Its 32 characters outlast the 6 of the new job: without truncation a tail
  // of it would remain.
  std::ofstream(file) << "conteudo antigo que e mais longo";
  auto port = PrinterPort::Prepare(file);
  port->Open();
  port->Write("^XA^XZ");
  port->Close();
  EXPECT_EQ(ReadAll(file), "^XA^XZ");
  EXPECT_THROW(PrinterPort::Prepare(folder + "/nao/existe.zpl")->Open(), MorvaError);
  // An empty name is refused by Prepare itself; no Open is needed to see the error.
  EXPECT_THROW(PrinterPort::Prepare(""), MorvaError);
  std::filesystem::remove_all(folder);
}

TEST(CodePage, PrinterTextIsWindows1252WithQuestionMarksForTheRest) {
  // The literals are split after an escape because a hex escape swallows all hex digits that
  // follow: the c of "car" and the 5 would otherwise become part of the byte. The Chinese
  // character has no place in the code page and becomes one question mark, not one per UTF-8 byte.
  EXPECT_EQ(ToCodePage("Açúcar €5 中", "WINDOWS-1252"), "A\xE7\xFA" "car \x80" "5 ?");
  EXPECT_THROW(ToCodePage("x", "CODEPAGE-QUE-NAO-EXISTE"), MorvaError);
}

TEST(PrinterPort, TsprnIsARawJobOnTheDefaultCupsDestination) {
  if (!test::CupsAvailable()) GTEST_SKIP() << "needs root and Debian's cups (scripts/setup installs it)";
  test::CupsServer cups;
  ASSERT_TRUE(cups.Accepting()) << "cupsd did not start";
  EXPECT_THROW(PrinterPort::Prepare("TSPRN")->Open(), MorvaError);  // no default destination yet
  // The queue has to exist before the next command can make it the default.
  ASSERT_EQ(cups.Admin("-p zebra -v capture:" + cups.Out() + " -E"), 0);
  ASSERT_EQ(cups.Admin("-d zebra"), 0);
  // 0xE9 followed by a caret is not valid UTF-8, so any text conversion on the way would change
  // the bytes and fail the comparison.
  const std::string program = "^XA^FDBoi \xE9^FS^XZ";  // raw bytes, untouched by the print system
  auto port = PrinterPort::Prepare("tsprn");
  port->Open();
  port->Write(program);
  port->Close();
  EXPECT_EQ(cups.Captured(program.size()), program);
}

// $MORVA_ETIQUETAS_DIR set for the test's length.
class LabelFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder, and the
    // removal clears what an earlier test of this process left. The folder is not created here:
    // the first job has to do that, or Files() throws.
    folder_ = testing::TempDir() + "/etiquetas-" + std::to_string(getpid());
    std::filesystem::remove_all(folder_);
    setenv("MORVA_ETIQUETAS_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MORVA_ETIQUETAS_DIR");
    // The callback may hold references to a test's local variables, as the resolution test's does,
    // so it must not stay installed after the test body has ended.
    SetLabelPreview(nullptr);
    std::filesystem::remove_all(folder_);
  }
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) files.push_back(e.path());
    // Directory iteration has no defined order; sorting gives the tests a stable list.
    std::sort(files.begin(), files.end());
    return files;
  }
  std::string folder_;
};

TEST_F(LabelFolderTest, EveryPortNameWritesANewOwnerOnlyFileWithItsPictureBeside) {
  // Returns readable text in place of a picture, so the test can tell exactly which program the
  // callback was given.
  SetLabelPreview([](std::string_view program, int) { return "PNG of " + std::string(program); });
  // "TSPRN" without any print system, a device name, a queue-like name: all become files.
  const std::vector<std::string> ports = {"TSPRN", "LPT1", "COM3", "Zebra"};
  for (const std::string& name : ports) {
    auto port = PrinterPort::Prepare(name);
    port->Open();
    port->Write("^XA^FD" + name + "^FS^XZ");
    // A second write to the same open port belongs to the same job: it adds no file to the count
    // checked below.
    port->Write("\r\n");
    port->Close();
  }
  auto text = PrinterPort::Prepare("TSPRN");
  text->Open();
  text->Write("COURO D'ÁGUA\r\n");
  text->Close();
  const auto files = Files();
  // Four label jobs give a .zpl and a .png each, and the text job gives one file without a
  // picture: 2 * 4 + 1 = 9.
  ASSERT_EQ(files.size(), 2 * ports.size() + 1);
  int zpl = 0, png = 0, txt = 0;
  for (const auto& f : files) {
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions to be compared exactly: read and
    // write for the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    const std::string content = ReadAll(f);
    if (f.extension() == ".zpl") {
      ++zpl;
      EXPECT_EQ(content.rfind("^XA^FD", 0), 0u) << f;
      // The picture beside it has the job's name.
      auto picture = f;
      picture.replace_extension(".png");
      EXPECT_EQ(ReadAll(picture), "PNG of " + content) << f;
    } else if (f.extension() == ".png") {
      ++png;
    } else {
      ++txt;
      EXPECT_EQ(f.extension(), ".txt");
      EXPECT_EQ(content, "COURO D'ÁGUA\r\n");
    }
  }
  EXPECT_EQ(zpl, 4);
  EXPECT_EQ(png, 4);
  EXPECT_EQ(txt, 1);
  for (const std::string& name : ports) {
    const std::string port = name;
    // Each port name ends the stem of exactly one .zpl file, as in "-LPT1". The text job was also
    // sent to TSPRN, but its .txt extension keeps it out of the count.
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [&](const auto& f) {
                              return f.extension() == ".zpl" && f.stem().string().ends_with("-" + port);
                            }),
              1)
        << name;
  }
  // The print system is not asked about a port whose jobs go to the folder.
  EXPECT_FALSE(StateOfPort("TSPRN").has_value());
}

TEST_F(LabelFolderTest, AJobThatCannotBeDrawnIsStillWritten) {
  // The return type is spelled out because a body that just throws would be deduced as void, which
  // does not fit a callback returning a string.
  SetLabelPreview([](std::string_view, int) -> std::string { throw MorvaError("sem fonte"); });
  auto port = PrinterPort::Prepare("TSPRN");
  port->Open();
  port->Write("^XA^XZ");
  port->Close();
  // One file means the job was kept and no empty or partial picture was left beside it.
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(Files()[0].extension(), ".zpl");
  EXPECT_EQ(ReadAll(Files()[0].string()), "^XA^XZ");
}

// The picture of a job is drawn at the resolution the job was sent for (the label engine's
// station setting); a job sent outside any is drawn at a resolution not known (0).
TEST_F(LabelFolderTest, APictureIsDrawnAtTheResolutionItsJobWasSentFor) {
  std::vector<int> resolucoes;
  SetLabelPreview([&resolucoes](std::string_view, int dpi) {
    resolucoes.push_back(dpi);
    return std::string("PNG");
  });
  auto imprime = [] {
    auto port = PrinterPort::Prepare("TSPRN");
    port->Open();
    port->Write("^XA^XZ");
    port->Close();
  };
  imprime();
  {
    // The resolution holds for the lifetime of this object, and an inner one hides it until its
    // own scope ends. The five jobs therefore see 0, 300, 600, 300 again and 0.
    const LabelResolution trezentos(300);
    imprime();
    {
      const LabelResolution seiscentos(600);
      EXPECT_EQ(LabelResolution::Current(), 600);
      imprime();
    }
    imprime();
  }
  imprime();
  EXPECT_EQ(resolucoes, (std::vector<int>{0, 300, 600, 300, 0}));
  EXPECT_EQ(LabelResolution::Current(), 0);
}

}  // namespace
}  // namespace morva::print
