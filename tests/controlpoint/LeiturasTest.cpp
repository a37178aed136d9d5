// RFID tags from reader 2: the normalisation, the refusal of a tag already used in the lot and
// the timer that clears it.
#include <gtest/gtest.h>

#include "tests/controlpoint/PontoControleFixture.h"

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

MORVA_INSTANTIATE_BACKENDS(Leituras);

}  // namespace
}  // namespace morva::test
