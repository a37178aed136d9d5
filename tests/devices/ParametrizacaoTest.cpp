/*
 * Writes rows into PARAMETRO_BALANCA, loads them by company and station, and checks how the stored
 * texts and numbers become fields of TParametrizacaoPeriferico. The fixture opens a session on the
 * backend under test, and the loader works on that session's connection. One test carries the
 * loaded record on into TLeitores over a pseudo-terminal, so a row is followed from the table to a
 * delivered reading. The last two tests use no database: they cover the text conversions and the
 * configuration folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "devices/CarregarParametrizacaoPeriferico.h"
#include "devices/Estacao.h"
#include "devices/Leitores.h"
#include "platform/core/MorvaError.h"
#include "host/TGlobal_Library.h"
#include "platform/forms/TLamp.h"
#include "tests/devices/Pty.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/TestDatabase.h"

namespace morva::devices {
namespace {

class ParametrizacaoTest : public test::BackendTest {
 protected:
  // A skip raised in the base SetUp returns only from that function, so it has to be tested here
  // before database_ is used.
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    library_.Open(database_->params(), "1");
  }
  TGlobal_Library library_;
};

TEST_P(ParametrizacaoTest, StationWithoutARowGetsTheResetRecord) {
  // The two stabilisation settings start at 1, not 0, so a loader that merely zeroed the record
  // would switch them off for a station without a row.
  const TParametrizacaoPeriferico p = CarregarParametrizacaoPeriferico(library_.DBXConnection(), 1, "NINGUEM");
  EXPECT_FALSE(p.Parametrizado);
  EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
  EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
  EXPECT_EQ(p.Leitor.PortaComunicacao, "");
  EXPECT_EQ(p.Paridade, TParidadePeriferico::ppNenhum);
  EXPECT_EQ(p.Leitor.ControleFluxo, TControleFluxo::cfNenhum);
}

TEST_P(ParametrizacaoTest, ColumnsFollowTheirRules) {
  // Columns left out of the INSERT stay NULL and are checked too. The end-of-packet text is bound
  // as :fim because it holds a carriage return and a line feed.
  library_.DBXConnection().Execute(
      "INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, ARMAZENA_BUFFER, BALANCA, PORTA, "
      "CARACTER_ESTAB, CARACTER_ZERADA, VARIACAO_VERIFICACAO_PESO, PARIDADE, CONTROLE_FLUXO, PORTA_LEITOR, "
      "TIPO_LEITOR, STRING_INICIO_LEITOR, STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR, BITS_PARADA_LEITOR, "
      "PARIDADE_LEITOR, CONTROLE_FLUXO_LEITOR, PARIDADE_LEITOR_2, CONTROLE_FLUXO_LEITOR_2, ATIVA_LEITOR_2, "
      "PORTA_LEITOR_2, UTILIZA_ESTABILIZACAO_BALANCA, USA_SPOOL_IMPRESSAO_ETIQUETA, TERMINAL_SEM_PORTA_SERIAL, "
      "PORTA_LEITOR_PH, STRING_INICIO_LEITOR_PH, BITS_SEGUNDOS_LEITOR_PH, PARIDADE_LEITOR_PH, TERMINAL_DIF) "
      "VALUES ('LINHA-09', 3, 1, 'toledo', 'com4', 'ST', NULL, 0.5, 'ímpar', 'software', 'com3', 'S', '#', :fim, "
      "19200, 1.5, 'impar', 'qualquer', '', 'Hardware', 1, 'com5', 0, 1, 0, 'com6', '@', 4800, 'par', 7)",
      {{"fim", Value("\r\n")}});
  const TParametrizacaoPeriferico p = CarregarParametrizacaoPeriferico(library_.DBXConnection(), 3, "LINHA-09");
  EXPECT_TRUE(p.Parametrizado);
  EXPECT_TRUE(p.ArmazenaBuffer);
  EXPECT_EQ(p.Balanca, "TOLEDO");
  EXPECT_EQ(p.PortaComunicacao, "COM4");
  // Only the first character of the column is kept: 'ST' gives "S".
  EXPECT_EQ(p.CaracterEstab, "S");
  EXPECT_EQ(p.CaracterOsc, "");
  EXPECT_EQ(p.VariacaoVerificacaoPeso, 0.0);  // read as a whole number
  EXPECT_EQ(p.Paridade, TParidadePeriferico::ppImpar);
  EXPECT_EQ(p.ControleFluxo, TControleFluxo::cfSoftware);
  EXPECT_EQ(p.Leitor.PortaComunicacao, "COM3");
  EXPECT_EQ(p.Leitor.StringInicio, "#");
  EXPECT_EQ(p.Leitor.StringFim, "\r\n");
  EXPECT_EQ(p.Leitor.BitsSegundos, 19200);
  EXPECT_EQ(p.Leitor.BitsParada, 1.5);
  // Parity text that matches no known word falls to ppEspaco, while unknown flow control,
  // 'qualquer' below, falls to cfNenhum. The two fallbacks differ and must not be merged.
  EXPECT_EQ(p.Leitor.Paridade, TParidadePeriferico::ppEspaco);  // no accent: not "ÍMPAR"
  EXPECT_EQ(p.Leitor.ControleFluxo, TControleFluxo::cfNenhum);
  EXPECT_EQ(p.Leitor2.Paridade, TParidadePeriferico::ppEspaco);
  EXPECT_EQ(p.Leitor2.ControleFluxo, TControleFluxo::cfHardware);
  EXPECT_EQ(p.AtivaLeitor2, 1);
  // The pH reader's group comes from its own suffixed columns, as the others do.
  EXPECT_EQ(p.LeitorPH.PortaComunicacao, "COM6");
  EXPECT_EQ(p.LeitorPH.StringInicio, "@");
  EXPECT_EQ(p.LeitorPH.BitsSegundos, 4800);
  EXPECT_EQ(p.LeitorPH.Paridade, TParidadePeriferico::ppPar);
  // BITS_SEGUNDOS_LEITOR_2 was not given, so the second reader gets 0 and does not inherit the
  // first reader's 19200.
  EXPECT_EQ(p.Leitor2.BitsSegundos, 0);
  EXPECT_EQ(p.terminalDIF, 7);
  EXPECT_EQ(p.Leitor2.PortaComunicacao, "COM5");
  // A stored 0 has to override the reset value of 1.
  EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);
  EXPECT_TRUE(p.UsaSpoolImpressaoEtiqueta);
  EXPECT_EQ(p.TerminalSemPortaSerial, 0);
}

TEST_P(ParametrizacaoTest, PortNamesAreUpperCasedOnlyWhenTheyAreTheHostsDeviceNames) {
  struct Case { const char* column; const char* expected; };
  // A port is upper-cased when it is com or lpt followed by a number, or is prn or tsprn. Paths
  // and names such as ttyACM0 must stay as typed, because device file names are case sensitive.
  // "com" and "comx" carry no number, so they are left alone.
  const Case cases[] = {{"com3", "COM3"},         {"Com12", "COM12"},       {"lpt1", "LPT1"},
                        {"prn", "PRN"},           {"tsprn", "TSPRN"},       {"/dev/pts/3", "/dev/pts/3"},
                        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"ttyACM0", "ttyACM0"}, {"comx", "comx"},
                        {"com", "com"},           {"", ""}};
  int n = 0;
  for (const Case& c : cases) {
    // A station name for each case (LINHA-P1, LINHA-P2 and so on) gives every load its own row to
    // find.
    const std::string estacao = "LINHA-P" + std::to_string(++n);
    library_.DBXConnection().Execute(
        "INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, PORTA, PORTA_LEITOR, PORTA_LEITOR_2, "
        "PORTA_LEITOR_PH) VALUES (:e, 3, :p, :p, :p, :p)",
        {{"e", Value(estacao)}, {"p", Value(c.column)}});
    const TParametrizacaoPeriferico p = CarregarParametrizacaoPeriferico(library_.DBXConnection(), 3, estacao);
    EXPECT_EQ(p.PortaComunicacao, c.expected) << c.column;
    EXPECT_EQ(p.Leitor.PortaComunicacao, c.expected) << c.column;
    EXPECT_EQ(p.Leitor2.PortaComunicacao, c.expected) << c.column;
    EXPECT_EQ(p.LeitorPH.PortaComunicacao, c.expected) << c.column;
  }
}

// The README's recipe: a station row naming a pseudo-terminal, packets written into its other end.
TEST_P(ParametrizacaoTest, AStationRowNamingAPseudoTerminalOpensItAndReads) {
  test::Pty leitor;
  library_.DBXConnection().Execute(
      "INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, PORTA_LEITOR, TIPO_LEITOR, "
      "STRING_INICIO_LEITOR, STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR, BITS_DADOS_LEITOR, BITS_PARADA_LEITOR, "
      "TERMINAL_SEM_PORTA_SERIAL) VALUES ('LINHA-PTY', 3, :porta, 'S', '#', :fim, 9600, 8, 1, 0)",
      {{"porta", Value(leitor.path)}, {"fim", Value("\r")}});
  const TParametrizacaoPeriferico p = CarregarParametrizacaoPeriferico(library_.DBXConnection(), 3, "LINHA-PTY");
  test::ScriptedServices services;
  forms::TLamp led{nullptr, "ComLed1"};
  std::vector<std::string> lidos;
  TLeitores leitores;
  // The callback holds a reference to lidos, which is declared before leitores and therefore
  // outlives it.
  leitores.ProcessaLeitura = [&](const std::string& t) { lidos.push_back(t); };
  // The lamp is bound before Abre so that the opening itself can light it, as checked below.
  leitores.BindLamps(&led, nullptr);
  leitores.Abre(p);
  // The streamed text is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(services.messages.empty()) << services.messages.front().text;
  ASSERT_TRUE(leitores.ComPort.Connected());
  EXPECT_TRUE(led.lit);
  // '#' and '\r' are the start and end texts stored in the row. They frame the packet and are
  // stripped, leaving the 16 digits.
  leitor.Write("#0105310000123456\r");
  // Bytes may arrive in several pieces, so pumping goes on until a reading is delivered. A pump
  // that handles nothing ends the loop, and a lost packet then fails the comparison instead of
  // hanging the test.
  while (lidos.empty() && services.Pump(1000) > 0) {
  }
  EXPECT_EQ(lidos, std::vector<std::string>{"0105310000123456"});
  leitores.ComPort.Close();
}

TEST(Paridade, TextRules) {
  const std::pair<const char*, TParidadePeriferico> p[] = {
      {"Nenhum", TParidadePeriferico::ppNenhum}, {"par", TParidadePeriferico::ppPar},
      {"ÍMPAR", TParidadePeriferico::ppImpar},   {"Ímpar", TParidadePeriferico::ppImpar},
      {"marca", TParidadePeriferico::ppMarca},   {"", TParidadePeriferico::ppEspaco},
      {"Espaço", TParidadePeriferico::ppEspaco}};
  // Case is ignored even for the accented letter, so "Ímpar" and "ÍMPAR" agree. Empty text gives
  // ppEspaco, not ppNenhum.
  for (const auto& [text, value] : p) EXPECT_EQ(ParidadeDeTexto(text), value) << text;
  EXPECT_EQ(ControleFluxoDeTexto("hardware"), TControleFluxo::cfHardware);
  EXPECT_EQ(ControleFluxoDeTexto(""), TControleFluxo::cfNenhum);
}

// Supplies the backend parameter to the TEST_P bodies; without it they would have no instance to
// run.
MORVA_INSTANTIATE_BACKENDS(ParametrizacaoTest);

TEST(PastaConfiguracao, PrivateToTheUserAndNeverALink) {
  // mkdtemp overwrites the six X's in place, so the string must be modifiable.
  std::string base = (std::filesystem::temp_directory_path() / "morva-config.XXXXXX").string();
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv. From here on, old
  // serves only to tell an absent variable from an empty one.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  EXPECT_EQ(PastaConfiguracao(), base + "/morva/");
  struct stat st {};
  ASSERT_EQ(stat((base + "/morva").c_str(), &st), 0);
  // The mask drops the file-type bits. 0700 leaves access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link planted where the folder goes, pointing at another folder: refused.
  std::filesystem::remove(base + "/morva");
  std::filesystem::create_directory(base + "/outra");
  // stat follows links and would report an ordinary directory here, so the refusal depends on
  // examining the link itself.
  std::filesystem::create_directory_symlink(base + "/outra", base + "/morva");
  EXPECT_THROW(PastaConfiguracao(), MorvaError);
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace morva::devices
