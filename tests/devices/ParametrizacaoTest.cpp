#include <gtest/gtest.h>

#include "devices/CarregarParametrizacaoPeriferico.h"
#include "host/TGlobal_Library.h"
#include "tests/support/TestDatabase.h"

namespace morva::devices {
namespace {

class ParametrizacaoTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    library_.Open(database_->params(), "1");
  }
  TGlobal_Library library_;
};

TEST_P(ParametrizacaoTest, StationWithoutARowGetsTheResetRecord) {
  const TParametrizacaoPeriferico p = CarregarParametrizacaoPeriferico(library_.DBXConnection(), 1, "NINGUEM");
  EXPECT_FALSE(p.Parametrizado);
  EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
  EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
  EXPECT_EQ(p.PortaComunicacaoLeitor, "");
  EXPECT_EQ(p.Paridade, TParidadePeriferico::ppNenhum);
  EXPECT_EQ(p.ControleFluxoLeitor, TControleFluxo::cfNenhum);
}

TEST_P(ParametrizacaoTest, ColumnsFollowTheirRules) {
  library_.DBXConnection().Execute(
      "INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, ARMAZENA_BUFFER, BALANCA, PORTA, "
      "CARACTER_ESTAB, CARACTER_ZERADA, VARIACAO_VERIFICACAO_PESO, PARIDADE, CONTROLE_FLUXO, PORTA_LEITOR, "
      "TIPO_LEITOR, STRING_INICIO_LEITOR, STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR, BITS_PARADA_LEITOR, "
      "PARIDADE_LEITOR, CONTROLE_FLUXO_LEITOR, PARIDADE_LEITOR_2, CONTROLE_FLUXO_LEITOR_2, ATIVA_LEITOR_2, "
      "PORTA_LEITOR_2, UTILIZA_ESTABILIZACAO_BALANCA, USA_SPOOL_IMPRESSAO_ETIQUETA, TERMINAL_SEM_PORTA_SERIAL) "
      "VALUES ('LINHA-09', 3, 1, 'toledo', 'com4', 'ST', NULL, 0.5, 'ímpar', 'software', 'com3', 'S', '#', :fim, "
      "19200, 1.5, 'impar', 'qualquer', '', 'Hardware', 1, 'com5', 0, 1, 0)",
      {{"fim", Value("\r\n")}});
  const TParametrizacaoPeriferico p = CarregarParametrizacaoPeriferico(library_.DBXConnection(), 3, "LINHA-09");
  EXPECT_TRUE(p.Parametrizado);
  EXPECT_TRUE(p.ArmazenaBuffer);
  EXPECT_EQ(p.Balanca, "TOLEDO");
  EXPECT_EQ(p.PortaComunicacao, "COM4");
  EXPECT_EQ(p.CaracterEstab, "S");
  EXPECT_EQ(p.CaracterOsc, "");
  EXPECT_EQ(p.VariacaoVerificacaoPeso, 0.0);  // read as a whole number
  EXPECT_EQ(p.Paridade, TParidadePeriferico::ppImpar);
  EXPECT_EQ(p.ControleFluxo, TControleFluxo::cfSoftware);
  EXPECT_EQ(p.PortaComunicacaoLeitor, "COM3");
  EXPECT_EQ(p.StringInicioLeitor, "#");
  EXPECT_EQ(p.StringFimLeitor, "\r\n");
  EXPECT_EQ(p.BitsSegundosLeitor, 19200);
  EXPECT_EQ(p.BitsParadaLeitor, 1.5);
  EXPECT_EQ(p.ParidadeLeitor, TParidadePeriferico::ppEspaco);  // no accent: not "ÍMPAR"
  EXPECT_EQ(p.ControleFluxoLeitor, TControleFluxo::cfNenhum);
  EXPECT_EQ(p.ParidadeLeitor2, TParidadePeriferico::ppEspaco);
  EXPECT_EQ(p.ControleFluxoLeitor2, TControleFluxo::cfHardware);
  EXPECT_EQ(p.AtivaLeitor2, 1);
  EXPECT_EQ(p.PortaComunicacaoLeitor2, "COM5");
  EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);
  EXPECT_TRUE(p.UsaSpoolImpressaoEtiqueta);
  EXPECT_EQ(p.TerminalSemPortaSerial, 0);
}

TEST_P(ParametrizacaoTest, DevicePathsStayAsWritten) {
  library_.DBXConnection().Execute(
      "INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, PORTA_LEITOR, PORTA_LEITOR_2, PORTA) "
      "VALUES ('LINHA-10', 3, '/dev/ttyUSB0', '/dev/pts/7', 'com2')");
  const TParametrizacaoPeriferico p = CarregarParametrizacaoPeriferico(library_.DBXConnection(), 3, "LINHA-10");
  EXPECT_EQ(p.PortaComunicacaoLeitor, "/dev/ttyUSB0");
  EXPECT_EQ(p.PortaComunicacaoLeitor2, "/dev/pts/7");
  EXPECT_EQ(p.PortaComunicacao, "COM2");
}

TEST(Paridade, TextRules) {
  const std::pair<const char*, TParidadePeriferico> p[] = {
      {"Nenhum", TParidadePeriferico::ppNenhum}, {"par", TParidadePeriferico::ppPar},
      {"ÍMPAR", TParidadePeriferico::ppImpar},   {"Ímpar", TParidadePeriferico::ppImpar},
      {"marca", TParidadePeriferico::ppMarca},   {"", TParidadePeriferico::ppEspaco},
      {"Espaço", TParidadePeriferico::ppEspaco}};
  for (const auto& [text, value] : p) EXPECT_EQ(ParidadeDeTexto(text), value) << text;
  EXPECT_EQ(ControleFluxoDeTexto("hardware"), TControleFluxo::cfHardware);
  EXPECT_EQ(ControleFluxoDeTexto(""), TControleFluxo::cfNenhum);
}

MORVA_INSTANTIATE_BACKENDS(ParametrizacaoTest);

}  // namespace
}  // namespace morva::devices
