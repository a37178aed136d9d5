/*
 * Checks the three ways of writing to a printer port: a whole label program, text lines, and raw
 * graphics. Real files show the exact bytes that arrive, while bad paths, /dev/full and a scripted
 * port make the open, write and close steps fail in turn. Each failed step has its own message for
 * the caller and leaves one line in the system log.
 */
#include <gtest/gtest.h>

#include "labels/CanalImpressora.h"
#include "platform/core/MorvaError.h"
#include "platform/print/PrinterPort.h"
#include "tests/labels/LabelFiles.h"
#include "tests/support/LogCapturado.h"

namespace morva::labels {
namespace {

using test::PrintFolder;
using test::ReadAll;

// Returns the message of what f throws, or "" when it returns normally, so comparing with "" is
// how a test asserts success.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(EnviarImpressora, WritesTheProgramAndCrLfToAFile) {
  PrintFolder folder;
  const std::string port = folder.File("zebra.prn");
  EnviarImpressora("^XA^FDprimeira^FS^XZ", port);
  EnviarImpressora("  ^XA^FDSegunda é^FS^XZ  ", port);
  // Only the second program is left because each call opens the port anew and replaces the file.
  EXPECT_EQ(ReadAll(port), "  ^XA^FDSegunda \xC3\xA9^FS^XZ  \r\n");  // the last program, untrimmed, UTF-8
}

TEST(EnviarImpressora, BlankProgramsOpenNothing) {
  PrintFolder folder;
  const std::string port = folder.File("nunca.prn");
  EnviarImpressora(" \r\n\t ", port);
  EnviarImpressora("", port);
  EXPECT_FALSE(std::filesystem::exists(port));
}

TEST(EnviarImpressora, MessagesOfEachStep) {
  test::LogCapturado log;
  EXPECT_EQ(ErrorOf([] { EnviarImpressora("^XA^XZ", "/nao/existe/pasta/zebra.prn"); }),
            "Problemas ao abrir a porta /nao/existe/pasta/zebra.prn da impressora !");
  EXPECT_EQ(ErrorOf([] { EnviarImpressora("^XA^XZ", "LPT9"); }), "Problemas ao abrir a porta LPT9 da impressora !");
  EXPECT_EQ(ErrorOf([] { EnviarImpressora("^XA^XZ", ""); }), "Problemas ao abrir conexão com a porta  da impressora !");
  // On Linux /dev/full opens normally and refuses every write for lack of space, so this reaches
  // the send step with a real port.
  EXPECT_EQ(ErrorOf([] { EnviarImpressora("^XA^XZ", "/dev/full"); }), "Problemas ao enviar dados para a impressora !");

  // Ports that fail where we say, to see which message wins.
  struct Falha : print::PrinterPort {
    bool write, close;
    Falha(bool w, bool c) : write(w), close(c) {}
    void Open() override {}
    void Write(std::string_view) override {
      if (write) throw MorvaError("EIO");
    }
    void Close() override {
      if (close) throw MorvaError("EIO");
    }
  };
  auto with = [](bool w, bool c) {
    // Stands in for the factory that turns a port name into a port; the name is ignored and the
    // flags choose the step that fails.
    return [w, c](const std::string&) -> std::unique_ptr<print::PrinterPort> { return std::make_unique<Falha>(w, c); };
  };
  // When write and close both fail, the write error is the one reported; the later close failure
  // must not hide it.
  EXPECT_EQ(ErrorOf([&] { EnviarImpressora("x", "P", with(true, true)); }),
            "Problemas ao enviar dados para a impressora !");
  EXPECT_EQ(ErrorOf([&] { EnviarImpressora("x", "P", with(false, true)); }),
            "Problemas ao fechar a conexão com a impressora !");
  EXPECT_EQ(ErrorOf([&] { EnviarImpressora("x", "P", with(false, false)); }), "");

  // Each failure is in the system log too, with its port and the system's reason.
  const auto linhas = log.Linhas();
  // Four failures come from the real ports and two from Falha; the run without failure logs
  // nothing. The indexes below follow the order of the calls, so 3 is /dev/full and 5 is the
  // failed close.
  ASSERT_EQ(linhas.size(), 6u);
  for (const auto& [prioridade, texto] : linhas) EXPECT_EQ(prioridade, PrioridadeLog::Erro) << texto;
  EXPECT_EQ(linhas[0].second.rfind("Falha de impressão na porta /nao/existe/pasta/zebra.prn: Problemas ao abrir a porta "
                                   "/nao/existe/pasta/zebra.prn da impressora ! (",
                                   0),
            0u)
      << linhas[0].second;
  EXPECT_NE(linhas[3].second.find("/dev/full"), std::string::npos) << linhas[3].second;
  EXPECT_NE(linhas[3].second.find("No space left on device"), std::string::npos) << linhas[3].second;
  EXPECT_EQ(linhas[5].second, "Falha de impressão na porta P: Problemas ao fechar a conexão com a impressora ! (EIO)");
}

TEST(ImpressoraLinhas, LinesInThePrinterCodePage) {
  PrintFolder folder;
  const std::string port = folder.File("linhas.txt");
  ImpressoraLinhas linhas;
  linhas.Abre(port);
  linhas.EscreveLinha("Açúcar €5");
  linhas.EscreveLinha("");
  linhas.EscreveLinha("中");
  linhas.Fecha();
  // The literal is split because a hex escape takes in every hex digit after it: \xFA would
  // swallow the "ca" of "car". A character outside the code page becomes "?".
  EXPECT_EQ(ReadAll(port), "A\xE7\xFA" "car \x80" "5\r\n\r\n?\r\n");
  ImpressoraLinhas falha;
  EXPECT_THROW(falha.Abre("/nao/existe/linhas.txt"), MorvaError);
}

TEST(ImpressoraGrafica, OpenReportsFailureWithoutRaising) {
  PrintFolder folder;
  ImpressoraGrafica g;
  EXPECT_FALSE(g.Abre("/nao/existe/logo.grf"));
  ASSERT_TRUE(g.Abre(folder.File("logo.grf")));
  g.Escreve("~DGR:LOGO.GRF,00002,001,FF");
  g.Fecha();
  // Nothing is appended here, unlike the CR LF that ends label programs and text lines.
  EXPECT_EQ(ReadAll(folder.File("logo.grf")), "~DGR:LOGO.GRF,00002,001,FF");
}

}  // namespace
}  // namespace morva::labels
