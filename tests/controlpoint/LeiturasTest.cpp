// RFID tags from reader 2: the normalisation, the refusal of a tag already used in the lot and
// the timer that clears it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/devices/Pty.h"

namespace morva::test {
namespace {

using namespace controlpoint;

class Leituras : public PontoControleFixture {
 protected:
  void SetUp() override {
    PontoControleFixture::SetUp();
    if (IsSkipped()) return;
    Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE", "1, 'E'");
    // This station: an RFID reader, no serial ports opened in the test.
    Sql("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, TERMINAL_SEM_PORTA_SERIAL, ATIVA_LEITOR_2) "
        "VALUES (:e, 1, 1, 1)",
        {{"e", Value(kEstacao)}});
    Abatido(1, 11, 1, 1, "982000000000001");
  }
};

TEST_P(Leituras, TagNormalisation) {
  auto& t = Abre();
  struct Caso {
    const char* lido;
    const char* tag;
  };
  const Caso casos[] = {{" 982000000000002 ", "982000000000002"},
                        {"9820000000000021234", "982000000000002"},
                        {"ABCDEFG982000000000003XXXXXXXXXXXX", "982000000000003"},
                        {"123", "123"}};
  for (const Caso& c : casos) EXPECT_EQ(t.NormalizaTagRFID(c.lido), c.tag) << c.lido;
}

TEST_P(Leituras, ATagUsedInTheLotIsRefusedForTwoSeconds) {
  auto& t = Abre();
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  t.ProcessaLeitura("1053100012345671");
  ASSERT_TRUE(t.btnConfirma.enabled);

  t.Leitores.ComDataPacketRFID.OnPacket("982000000000001");
  EXPECT_EQ(Mensagem(), "O Identificador RFID já foi lido neste lote!");
  EXPECT_EQ(CorMensagem(), forms::colors::White);
  EXPECT_TRUE(t.operacaoTela.erroLeituraRFID);
  EXPECT_EQ(t.edtIdentificadorRFID.color, forms::colors::Red);
  EXPECT_TRUE(t.RegistroAbate.tagRFID.IsNull());
  EXPECT_FALSE(t.btnConfirma.enabled);
  EXPECT_TRUE(t.TimerLimpaMensagem.enabled);
  EXPECT_EQ(t.TimerLimpaMensagem.interval, 2000);

  relogio_->Avanca(1999);
  EXPECT_EQ(Mensagem(), "O Identificador RFID já foi lido neste lote!");
  relogio_->Avanca(1);
  EXPECT_EQ(Mensagem(), "");
  EXPECT_EQ(t.lblMensagemTecnica.caption, "");
  EXPECT_FALSE(t.operacaoTela.erroLeituraRFID);
  EXPECT_FALSE(t.TimerLimpaMensagem.enabled);
  EXPECT_EQ(t.edtIdentificadorRFID.Text(), "");
  EXPECT_EQ(t.edtIdentificadorRFID.color, forms::colors::BtnFace);
  EXPECT_EQ(t.edtIdentificadorRFID.font.color, forms::colors::Blue);
  EXPECT_TRUE(t.btnConfirma.enabled);

  // A new tag is accepted.
  t.Leitores.ComDataPacketRFID.OnPacket("982000000000009");
  EXPECT_FALSE(t.operacaoTela.erroLeituraRFID);
  EXPECT_EQ(t.RegistroAbate.tagRFID.ToText(), "982000000000009");
  EXPECT_FALSE(t.TimerLimpaMensagem.enabled);
}

TEST_P(Leituras, ReaderOnePacketsAreReadings) {
  auto& t = Abre();
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  t.operacaoTela.brincoManual = 1;
  t.Leitores.ComDataPacket.OnPacket("1053100012345671");
  EXPECT_EQ(t.operacaoTela.brincoManual, 0);  // read, not typed
  EXPECT_EQ(t.edtBrinco.Text(), "1053100012345671");
  EXPECT_TRUE(t.operacaoTela.leuBrinco);
}

// The station's readers on pseudo-terminals named by their device paths: opened when the
// screen is shown, their packets routed (reader 1 to the readings, reader 2 to the RFID tag),
// closed with the screen.
class LeitoresDaEstacao : public PontoControleFixture {
 protected:
  void SetUp() override {
    PontoControleFixture::SetUp();
    if (IsSkipped()) return;
    tmp_ = testing::TempDir() + "/leitores-tela-" + std::to_string(getpid());
    std::filesystem::create_directories(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);  // PORT.INI goes to the module's temporary folder
    Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE", "1, 'E'");
    Sql("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, TERMINAL_SEM_PORTA_SERIAL, PORTA_LEITOR, "
        "TIPO_LEITOR, STRING_INICIO_LEITOR, STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR, BITS_DADOS_LEITOR, "
        "BITS_PARADA_LEITOR, ATIVA_LEITOR_2, PORTA_LEITOR_2, TIPO_LEITOR_2, STRING_FIM_LEITOR_2, "
        "BITS_SEGUNDOS_LEITOR_2, BITS_DADOS_LEITOR_2, BITS_PARADA_LEITOR_2) "
        "VALUES (:e, 1, 0, :p1, 'S', :i, :f, 9600, 8, 1, 1, :p2, 'S', :f2, 9600, 8, 1)",
        {{"e", Value(kEstacao)}, {"p1", Value(leitor1_.path)}, {"i", Value("\x02")}, {"f", Value("\x03")},
         {"p2", Value(leitor2_.path)}, {"f2", Value("\r\n")}});
  }
  void TearDown() override {
    PontoControleFixture::TearDown();
    unsetenv("TMPDIR");
    std::error_code ec;
    std::filesystem::remove_all(tmp_, ec);
  }
  // Runs the event loop's part until the condition holds or nothing more comes.
  void Recebe(const std::function<bool()>& pronto) {
    while (!pronto() && services_.Pump(1000) > 0) {
    }
  }
  test::Pty leitor1_, leitor2_;
  std::string tmp_;
};

TEST_P(LeitoresDaEstacao, OpenedAtShowRoutedAndClosedAtClose) {
  auto& t = Abre();
  EXPECT_TRUE(t.Leitores.ComPort.Connected());
  EXPECT_TRUE(t.Leitores.ComPortRFID.Connected());
  EXPECT_TRUE(t.ComLed1.lit);
  EXPECT_TRUE(services_.messages.empty());
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);

  leitor1_.Write("\x02" "1053100012345671\x03");
  Recebe([&t] { return t.operacaoTela.leuBrinco; });
  EXPECT_EQ(t.edtBrinco.Text(), "1053100012345671");
  EXPECT_EQ(Mensagem(), "Brinco OK");
  leitor2_.Write("982000000000777\r\n");
  Recebe([&t] { return !t.RegistroAbate.tagRFID.IsNull(); });
  EXPECT_EQ(t.edtIdentificadorRFID.Text(), "982000000000777");
  EXPECT_EQ(t.RegistroAbate.tagRFID.ToText(), "982000000000777");

  t.Close();
  EXPECT_FALSE(t.Leitores.ComPort.Connected());
  EXPECT_FALSE(t.Leitores.ComPortRFID.Connected());
  EXPECT_FALSE(t.ComLed1.lit);
}

MORVA_INSTANTIATE_BACKENDS(Leituras);
MORVA_INSTANTIATE_BACKENDS(LeitoresDaEstacao);

}  // namespace
}  // namespace morva::test
