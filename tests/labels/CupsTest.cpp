// "TSPRN" against a real cupsd started here on a Unix socket, whose default queue captures
// raw jobs into a file.
#include <gtest/gtest.h>

#include "labels/CanalImpressora.h"
#include "labels/EFalhaImpressora.h"
#include "labels/EstadoImpressora.h"
#include "labels/PortasImpressao.h"
#include "platform/core/MorvaError.h"
#include "tests/support/CupsServer.h"

namespace morva::labels {
namespace {

TEST(Cups, TsprnIsARawJobOnTheDefaultDestination) {
  if (!test::CupsAvailable()) GTEST_SKIP() << "needs root and Debian's cups (scripts/setup installs it)";
  test::CupsServer cups;
  ASSERT_TRUE(cups.Accepting()) << "cupsd did not start";
  // No default destination yet: the open step's message.
  try {
    EnviarImpressora("^XA^XZ", "TSPRN");
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_STREQ(e.what(), "Problemas ao abrir a porta TSPRN da impressora !");
  }
  EXPECT_EQ(EstadoImpressora("TSPRN"), "CUPS: nenhuma impressora padrão definida");
  ASSERT_EQ(cups.Admin("-p zebra -v capture:" + cups.Out() + " -E"), 0);
  ASSERT_EQ(cups.Admin("-d zebra"), 0);
  // The printer dialogs offer the destination after the host's names.
  EXPECT_EQ(PortasEtiqueta(), (std::vector<std::string>{"PRN", "TSPRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3",
                                                         "zebra"}));
  EXPECT_EQ(PortasGrafico().back(), "zebra");
  const std::string first = "^XA^CI28^FDBoi é^FS^XZ", second = "^XA^FD12345^FS^XZ", logo = "~DGR:LOGO.GRF,1,1,FF";
  EnviarImpressora(first, "TSPRN");
  EnviarImpressora(second, "tsprn");  // the host's device names in any letter case
  const std::string byName = "^XA^FDfila^FS^XZ";
  EnviarImpressora(byName, "zebra");  // a destination by its name, as the printer dialogs list it
  ImpressoraGrafica grafica;
  ASSERT_TRUE(grafica.Abre("Prn"));  // "PRN" is the system printer for graphics
  grafica.Escreve(logo);
  grafica.Fecha();
  const std::string expected = first + "\r\n" + second + "\r\n" + byName + "\r\n" + logo;
  EXPECT_EQ(cups.Captured(expected.size()), expected);
  EXPECT_EQ(EstadoImpressora("TSPRN"), "");  // nothing wrong to report
  EXPECT_EQ(EstadoImpressora("/tmp/x.prn"), "");  // files are not the print system's

  // A stopped queue that refuses jobs: the channel's failure, and CUPS's own words for why.
  ASSERT_EQ(std::system(("CUPS_SERVER=" + std::string(getenv("CUPS_SERVER")) +
                         " /usr/sbin/cupsdisable -r 'Sem etiquetas' zebra && CUPS_SERVER=" +
                         std::string(getenv("CUPS_SERVER")) + " /usr/sbin/cupsreject zebra")
                            .c_str()),
            0);
  try {
    EnviarImpressora("^XA^XZ", "TSPRN");
    FAIL();
  } catch (const EFalhaImpressora& e) {
    EXPECT_STREQ(e.what(), "Problemas ao abrir a porta TSPRN da impressora !");
    EXPECT_EQ(e.Porta(), "TSPRN");
  }
  const std::string estado = EstadoImpressora("TSPRN");
  EXPECT_EQ(estado.rfind("CUPS: impressora zebra parada, não aceita trabalhos (paused", 0), 0u) << estado;
  // The queue by its own name, as the printer dialogs list it.
  EXPECT_EQ(EstadoImpressora("zebra"), estado);
}

// Without a print server: what the print library reports, for the default destination only
// (a bare name that is no destination is a file).
TEST(Cups, AnUnreachablePrintSystemIsSaidSo) {
  setenv("CUPS_SERVER", "/nao-existe/cups.sock", 1);
  cupsSetServer("/nao-existe/cups.sock");
  EXPECT_EQ(EstadoImpressora("TSPRN"), "CUPS: serviço de impressão indisponível");
  EXPECT_EQ(EstadoImpressora("zebra"), "");
  EXPECT_EQ(EstadoImpressora("COM1"), "");
  cupsSetServer(nullptr);
  unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace morva::labels
