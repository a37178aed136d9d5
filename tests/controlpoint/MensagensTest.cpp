// The message lines as the operator reads them: a message keeps the colour its step gave it
// until the next one, and the confirmation that fills a lot shows both its outcomes.
#include <gtest/gtest.h>

#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;
using forms::colors::Red;
using forms::colors::White;

class Mensagens : public PontoControleFixture {
 protected:
  TF_PontoControleRastreabilidade1& ComLote(int lote) {
    auto& t = Abre();
    DialogoEscolhe(lote);
    t.Type(forms::vk::F1 + 2);
    return t;
  }
  // The document of `id` registered on the day in lot 11.
  void Registrado(int id, int documento, const std::string& numero) {
    Sql("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
        "SEQUENCIA_ABATE, NUMERO_BRINCO, ID_DIA, SEXO, ID_IDADE) VALUES (:i, :d, 1, 11, :i, :n, :dia, 'M', 2)",
        {{"i", Value(id)}, {"d", Value(Dia())}, {"n", Value(numero)}, {"dia", Value(documento)}});
  }
};

// Refusals that a reading causes stay red after the reading's closing refresh (and any later
// one), as they are from a key; the next message brings its own colour.
TEST_P(Mensagens, ARefusalFromAReaderKeepsItsColourUntilTheNextMessage) {
  Parametros("", "");
  Registrado(90, 1, "1053100012345671");
  for (int i = 0; i < 5; ++i) Abatido(200 + i, 12, 11 + i);
  struct Caso {
    int lote;
    const char* lido;
    const char* mensagem;
  };
  const Caso casos[] = {{101, "1053100012345671", "Brinco já foi lido"}, {102, "1055000054321091", "Lote Esgotado !"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lido);
    auto& t = ComLote(c.lote);
    t.LeitoresDaEstacao().ComDataPacket.OnPacket(c.lido);
    EXPECT_EQ(Mensagem(), c.mensagem);
    EXPECT_EQ(CorMensagem(), Red);
    AcessoTela::DesativaCampos(t);
    AcessoTela::AtualizaBotaoConfirma(t);
    EXPECT_EQ(CorMensagem(), Red);
    // The same refusal typed in the ear-tag field: the same colour.
    t.Type(forms::vk::F1 + 1);
    t.TypeText(c.lido);
    t.Type(forms::vk::Return);
    EXPECT_EQ(Mensagem(), c.mensagem);
    EXPECT_EQ(CorMensagem(), Red);
  }
  // A guidance message after a refusal is white again.
  auto& t = ComLote(101);
  t.LeitoresDaEstacao().ComDataPacket.OnPacket("1053100012345671");
  ASSERT_EQ(CorMensagem(), Red);
  t.LeitoresDaEstacao().ComDataPacket.OnPacket("1053100012345682");
  EXPECT_EQ(Mensagem(), "Brinco OK");
  EXPECT_EQ(CorMensagem(), White);
}

// The animal that fills its lot: "CONFIRMADO!" on the message line and the red "LOTE
// ENCERRADO!" both; the next reading is refused while the lot stays chosen (manual mode).
TEST_P(Mensagens, TheConfirmationThatFillsALotShowsBothOutcomes) {
  Parametros("", "");
  for (int i = 0; i < 4; ++i) Abatido(200 + i, 12, 11 + i);
  auto& t = ComLote(102);
  t.ProcessaLeitura("1055000054321091");
  ASSERT_TRUE(t.Operacao().leuBrinco) << Mensagem();
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(CorMensagem(), White);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, "LOTE ENCERRADO!");
  EXPECT_EQ(t.LinhaMensagemTecnica().font.color, Red);
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblQuantidade").caption, "5 - 5");
  t.ProcessaLeitura("1053100012345682");
  EXPECT_EQ(Mensagem(), "Lote Esgotado !");
  EXPECT_EQ(CorMensagem(), Red);

  // A confirmation that leaves room in the lot says nothing about it.
  Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = 200");
  auto& outra = ComLote(101);
  outra.ProcessaLeitura("1053100012345682");
  outra.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << outra.LinhaMensagemTecnica().caption;
  EXPECT_EQ(outra.LinhaMensagemTecnica().caption, "");
}

// A command scanned from a sheet made for another point (a gender where this plant informs
// none) is said on the message line; the animal and the step stay as they were.
TEST_P(Mensagens, AScannedCommandThisPointDoesNotTakeSaysSo) {
  Parametros("", "");
  auto& t = ComLote(101);
  t.ProcessaLeitura("1053100012345671");
  ASSERT_TRUE(t.Operacao().leuBrinco) << Mensagem();
  const int passo = Passo();
  t.LeitoresDaEstacao().ComDataPacket.OnPacket("G1");
  EXPECT_EQ(Mensagem(), "Comando \"G1\" ignorado: este ponto não informa Gênero");
  EXPECT_EQ(CorMensagem(), Red);
  EXPECT_EQ(Passo(), passo);
  EXPECT_TRUE(t.Operacao().leuBrinco);
}

// Nothing swallowed: a reading the step does not take says what to do (the animal on the
// screen stays), and an animal refused as already read leaves the screen.
TEST_P(Mensagens, AnIgnoredReadingSaysWhatToDoAndARefusedAnimalLeavesTheScreen) {
  Parametros("", "");
  Registrado(90, 2, "1053100012345682");
  auto& t = Abre();
  t.ProcessaLeitura("1053100012345671");  // no lot yet
  EXPECT_EQ(Mensagem(), "Leitura ignorada: tecle F3 para escolher o lote");
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  t.ProcessaLeitura("1053100012345671");
  ASSERT_TRUE(t.Operacao().leuBrinco);
  t.Type(forms::vk::F1 + 4);  // F5: the sex step
  t.LeitoresDaEstacao().ComDataPacket.OnPacket("1053100012345682");
  EXPECT_EQ(Mensagem(), "Leitura ignorada: tecle F2 para ler outro brinco");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  EXPECT_TRUE(t.Operacao().leuBrinco);

  t.Type(forms::vk::F1 + 1);
  t.LeitoresDaEstacao().ComDataPacket.OnPacket("1053100012345682");
  EXPECT_EQ(Mensagem(), "Brinco já foi lido");
  EXPECT_EQ(CorMensagem(), Red);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "?");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").Text(), "");
  EXPECT_FALSE(t.Operacao().leuBrinco);
  t.Type(forms::vk::F1 + 11);  // F12 asks for an ear tag, and none is shown
  EXPECT_EQ(Mensagem(), "Informe o BRINCO para poder CONFIRMAR!");
}

// A failure that no step names (here the table gone, as a lost server or a full disk would
// fail the statements) puts a Portuguese message on the main line, never a blank one.
TEST_P(Mensagens, ADatabaseFailureAtTheConfirmationIsSaidOnTheMainLine) {
  Parametros("", "");
  auto& t = ComLote(101);
  t.ProcessaLeitura("1053100012345671");
  ASSERT_TRUE(t.Operacao().leuBrinco);
  Sql("ALTER TABLE MORVA_PEC.REGISTRO_ABATE RENAME TO REGISTRO_ABATE_FORA");
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "Falha na confirmação: o animal NÃO foi registrado!");
  EXPECT_EQ(CorMensagem(), Red);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption.rfind("Mensagem Técnica: ", 0), 0u) << t.LinhaMensagemTecnica().caption;
  EXPECT_GT(t.LinhaMensagemTecnica().caption.size(), std::string("Mensagem Técnica: ").size());
}

MORVA_INSTANTIATE_BACKENDS(Mensagens);

}  // namespace
}  // namespace morva::test
