// The ear-tag reading end to end at the screen: a document never loses its lot, a date without
// lots, and an RFID tag refused in the lot.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "controlpoint/LeituraAnimal.h"
#include "controlpoint/RegraLote.h"
#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;
using forms::colors::Red;
using forms::colors::White;

TVagaLote Vaga(int id, int numero, int sequencia, int cabecas, int abatidos) {
  TVagaLote v;
  v.idLoteAbate = Value(id);
  v.numeroLote = Value(numero);
  v.sequenciaLote = Value(sequencia);
  v.cabecas = cabecas;
  v.abatidos = abatidos;
  return v;
}

TEST(RegraLote, TheLotIsFullWhenItsRecordsReachItsHeads) {
  EXPECT_FALSE(LoteCompleto(9, 10));
  EXPECT_TRUE(LoteCompleto(10, 10));
  EXPECT_TRUE(LoteCompleto(11, 10));
  EXPECT_TRUE(LoteCompleto(0, 0));
  EXPECT_FALSE(LoteCompleto(Value::Null(), Value(10)));  // counts not read: not full
  EXPECT_TRUE(LoteCompleto(Value(10), Value(10)));
  EXPECT_FALSE(LoteEscolhido(Value::Null()));
  EXPECT_FALSE(LoteEscolhido(Value(0)));
  EXPECT_TRUE(LoteEscolhido(Value(11)));
}

// Which lot takes the animal: lot 101 (schedule 1, 10 heads) takes animals; the document may
// be of lot 101, of lot 102 (schedule 2) or of lot 100 (schedule 0).
TEST(RegraLote, WhichLotTakesTheAnimal) {
  using Caso = TLoteDoAnimal::Caso;
  struct Linha {
    const char* nome;
    std::optional<TVagaLote> atual;
    std::vector<TVagaLote> doDocumento;
    bool escala;
    Caso caso;
    const char* mensagem;
  };
  const TVagaLote l101 = Vaga(11, 101, 1, 10, 7), l102 = Vaga(12, 102, 2, 5, 0), l100 = Vaga(10, 100, 0, 4, 4);
  const Linha linhas[] = {
      {"sem lote", std::nullopt, {}, false, Caso::SemLote, ""},
      {"lote cheio", Vaga(11, 101, 1, 10, 10), {}, true, Caso::Completo, ""},
      {"sem documento", l101, {}, true, Caso::Recebe, ""},
      {"documento do lote", l101, {l100, l101}, true, Caso::Recebe, ""},
      {"documento de lote cheio", l101, {l100}, true, Caso::DocumentoDeLoteCompleto,
       "D.I.A. do Lote 100 - lote completo!"},
      {"documento de lote seguinte", l101, {l102}, true, Caso::DocumentoDeLoteSeguinte,
       "D.I.A. do Lote 102 - o Lote 101 ainda aguarda 3 animais!"},
      {"documento de outro lote, manual", l101, {l102}, false, Caso::DocumentoDeOutroLote,
       "D.I.A. do Lote 102 - não é do Lote 101!"},
      {"o lote com vaga fala pelo documento", l101, {l100, l102}, false, Caso::DocumentoDeOutroLote,
       "D.I.A. do Lote 102 - não é do Lote 101!"},
  };
  for (const Linha& l : linhas) {
    SCOPED_TRACE(l.nome);
    const TLoteDoAnimal r = LoteQueRecebe(l.atual, l.doDocumento, l.escala);
    EXPECT_EQ(r.caso, l.caso);
    EXPECT_EQ(r.Recebe(), l.caso == Caso::Recebe);
    EXPECT_EQ(r.MensagemDocumento(), l.mensagem);
  }
}

// Lot 101 (10 heads) holds documents 1 and 2, lot 102 (5 heads) document 3: each document
// reaches only its own lot's pens.
class LeituraAnimal : public PontoControleFixture {
 protected:
  int64_t Registros() {
    return Db().Query("SELECT COUNT(*) N FROM MORVA_PEC.REGISTRO_ABATE").FieldValue("N").ToInt64();
  }
  int64_t RegistrosSemDocumento() {
    return Db().Query("SELECT COUNT(*) N FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_DIA IS NULL").FieldValue("N").ToInt64();
  }
  // A refusal of the reading: red, nothing identified, the ear-tag step armed, and a
  // confirmation right after it writes nothing.
  void EsperaRecusa(TF_PontoControleRastreabilidade1& t, const std::string& mensagem) {
    EXPECT_EQ(Mensagem(), mensagem);
    EXPECT_EQ(CorMensagem(), Red);
    EXPECT_FALSE(t.Operacao().leuBrinco);
    EXPECT_TRUE(t.Registro().DIA.idDIA.IsNull());
    EXPECT_EQ(Passo(), passo::Brinco);
    EXPECT_FALSE(Componente<forms::TButton>(t, "btnConfirma").enabled);
    const int64_t antes = Registros();
    t.ProcessaLeitura("900000");
    EXPECT_EQ(Registros(), antes);
    EXPECT_NE(Mensagem(), "CONFIRMADO!");
  }
};

// Another station filled lot 101 while this screen still showed it: the schedule moves on to
// lot 102, and the fourth document of lot 101 is refused for its full lot, never registered in
// lot 102 without its document.
TEST_P(LeituraAnimal, ADocumentOfAFullLotIsRefusedNamingItsLot) {
  Parametros("UTILIZA_SEQ_ESCALA_ABATE", "1");
  auto& t = Abre();
  ASSERT_EQ(t.Registro().numeroLoteAbate.ToInt64(), 101);
  for (int i = 0; i < 10; ++i) Abatido(100 + i, 11, i + 1);
  t.ProcessaLeitura("1053100012345671");
  EsperaRecusa(t, "D.I.A. do Lote 101 - lote completo!");
  EXPECT_EQ(RegistrosSemDocumento(), 10);  // only the other station's
}

// Manual lot: a document of another lot is refused naming its lot.
TEST_P(LeituraAnimal, ADocumentOfAnotherLotIsRefusedNamingItsLot) {
  Parametros("", "");
  auto& t = Abre();
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);
  ASSERT_EQ(t.Registro().numeroLoteAbate.ToInt64(), 101);
  t.ProcessaLeitura("1055000054321091");
  EsperaRecusa(t, "D.I.A. do Lote 102 - não é do Lote 101!");
  // Its own lot takes it.
  DialogoEscolhe(102);
  t.Type(forms::vk::F1 + 2);
  t.ProcessaLeitura("1055000054321091");
  EXPECT_TRUE(t.Operacao().leuBrinco);
  EXPECT_EQ(t.Registro().DIA.idDIA.ToInt64(), 3);
}

// Schedule mode: lot 101 still waits for animals; a document of lot 102 says which lot it is
// of and how many animals lot 101 still waits for.
TEST_P(LeituraAnimal, ALaterLotsDocumentSaysHowManyTheCurrentLotWaitsFor) {
  Parametros("UTILIZA_SEQ_ESCALA_ABATE", "1");
  struct Caso {
    int registrados;
    const char* mensagem;
  };
  const Caso casos[] = {{9, "D.I.A. do Lote 102 - o Lote 101 ainda aguarda 1 animal!"},
                        {7, "D.I.A. do Lote 102 - o Lote 101 ainda aguarda 3 animais!"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.registrados);
    Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    for (int i = 0; i < c.registrados; ++i) Abatido(100 + i, 11, i + 1);
    auto& t = Abre();
    ASSERT_EQ(t.Registro().numeroLoteAbate.ToInt64(), 101);
    t.ProcessaLeitura("1055000054321091");
    EsperaRecusa(t, c.mensagem);
    // F3 again changes nothing while lot 101 waits.
    t.Type(forms::vk::F1 + 2);
    t.ProcessaLeitura("1055000054321091");
    EXPECT_EQ(Mensagem(), c.mensagem);
  }
}

// A date without lots: in either mode the reading says there is no lot, the confirmation
// refuses before writing, and no database text reaches the message lines.
TEST_P(LeituraAnimal, ADateWithoutLotsHasNoLot) {
  Sql("UPDATE MORVA_PEC.LOTE_ABATE SET DATA = :d", {{"d", Value(DateTime::FromDate(2026, 12, 1))}});
  for (const char* escala : {"0", "1"}) {
    SCOPED_TRACE(escala);
    Sql("DELETE FROM MORVA_PEC.PARAMETROS");
    Parametros("UTILIZA_SEQ_ESCALA_ABATE", escala);
    auto& t = Abre();
    DialogoEscolhe(101);  // no row: the dialog's OK finds none
    t.Type(forms::vk::F1 + 2);
    EXPECT_FALSE(t.Operacao().selecionouLoteAbate);
    t.ProcessaLeitura("1053100012345671");
    EXPECT_EQ(Mensagem(), "Leitura ignorada: tecle F3 para escolher o lote");
    EXPECT_FALSE(t.Operacao().leuBrinco);
    t.ProcessaLeitura("BC1053100012345671");  // the ear-tag command: the step's own answer
    EXPECT_EQ(Mensagem(), "Selecione o Lote para informar o Brinco!");
    EXPECT_EQ(CorMensagem(), Red);
    EXPECT_FALSE(t.Operacao().leuBrinco);
    t.ProcessaLeitura("900000");
    EXPECT_EQ(Mensagem(), "Selecione o LOTE para poder CONFIRMAR!");
    EXPECT_EQ(t.LinhaMensagemTecnica().caption.find("FOREIGN"), std::string::npos);
    EXPECT_EQ(t.LinhaMensagemTecnica().caption.find("foreign"), std::string::npos);
    EXPECT_EQ(Registros(), 0);
  }
}

// The reading's rules as a table against the unit: what the screen would hand it, what it
// identifies or refuses.
TEST_P(LeituraAnimal, TheReadingsRules) {
  Parametros("", "");  // a document is found through its order's company parameters
  Abatido(50, 11, 1);  // ear tag "REG50" in lot 101
  Sql("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
      "SEQUENCIA_ABATE, NUMERO_BRINCO, ID_DIA) VALUES (51, :d, 1, 11, 2, '1053100012345682', 2)",
      {{"d", Value(Dia())}});
  using R = TAnimalLido::Resultado;
  struct Caso {
    const char* nome;
    std::string numero;
    std::optional<TVagaLote> lote;
    bool escala;
    R resultado;
    const char* mensagem;
    TCorMensagem cor;
    int passo;
    int64_t idDia;  // 0: no document
  };
  const TVagaLote l101 = Vaga(11, 101, 1, 10, 2);
  const Caso casos[] = {
      {"sem lote", "1053100012345671", std::nullopt, false, R::Aviso, "Selecione o Lote para informar o Brinco!",
       TCorMensagem::Vermelha, 0, 0},
      {"lote esgotado", "1053100012345671", Vaga(11, 101, 1, 10, 10), false, R::Aviso, "Lote Esgotado !",
       TCorMensagem::Vermelha, 0, 0},
      {"número vazio", "?", l101, false, R::Aviso, "Informe o Número do BRINCO antes!", TCorMensagem::Branca,
       passo::Brinco, 0},
      {"documento do lote", "1053100012345671", l101, false, R::Identificado, "Brinco OK", TCorMensagem::Branca, 0, 1},
      {"pela parte SISBOV", "234567", l101, false, R::Identificado, "Brinco OK", TCorMensagem::Branca, 0, 1},
      {"documento já registrado na data", "1053100012345682", l101, false, R::Recusa, "Brinco já foi lido",
       TCorMensagem::Vermelha, 0, 0},
      {"documento de outro lote", "1055000054321091", l101, false, R::Recusa,
       "D.I.A. do Lote 102 - não é do Lote 101!", TCorMensagem::Vermelha, passo::Brinco, 0},
      {"documento do lote seguinte, escala", "1055000054321091", l101, true, R::Recusa,
       "D.I.A. do Lote 102 - o Lote 101 ainda aguarda 8 animais!", TCorMensagem::Vermelha, passo::Brinco, 0},
      {"número sem documento", "77777", l101, false, R::Identificado, "D.I.A. Não Localizado!", TCorMensagem::Atual,
       0, 0},
      {"número já lido no lote", "REG50", l101, false, R::Recusa, "Brinco já foi lido", TCorMensagem::Vermelha, 0,
       0},
      {"sigla", "SB", l101, false, R::Identificado, "Animal Sem Brinco!", TCorMensagem::Branca, 0, 0},
  };
  TLeituraAnimal unidade(Db());
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TEntradaLeitura e;
    e.numero = c.numero;
    e.dataAbate = Dia();
    e.lote = c.lote;
    e.escala = c.escala;
    e.siglaDestino = "UE";
    e.siglas.SB = "SB", e.siglas.NR = "NR", e.siglas.SB_EX = "SB-EX";
    const TAnimalLido a = unidade.LeBrinco(e);
    EXPECT_EQ(a.resultado, c.resultado);
    EXPECT_EQ(a.mensagem, c.mensagem);
    EXPECT_EQ(a.cor, c.cor);
    EXPECT_EQ(a.passo, c.passo);
    EXPECT_EQ(Presente(a.documento.idDIA) ? a.documento.idDIA.ToInt64() : 0, c.idDia);
  }
  // The document's age band comes with it: 20 months.
  TEntradaLeitura e;
  e.numero = "1053100012345671";
  e.dataAbate = Dia();
  e.lote = l101;
  const TAnimalLido a = unidade.LeBrinco(e);
  EXPECT_EQ(a.documento.idade.meses.ToInt64(), 20);
  EXPECT_EQ(a.documento.idade.idFaixa.ToInt64(), 2);
  EXPECT_EQ(a.documento.sexo.value.ToText(), "M");
  EXPECT_EQ(Registros(), 2);  // a reading writes nothing
}

// An RFID reader at this station; a tag already used in lot 101.
class LeituraRFID : public LeituraAnimal {
 protected:
  void SetUp() override {
    LeituraAnimal::SetUp();
    if (IsSkipped()) return;
    Parametros("", "");
    Sql("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, TERMINAL_SEM_PORTA_SERIAL, ATIVA_LEITOR_2) "
        "VALUES (:e, 1, 1, 1)",
        {{"e", Value(kEstacao)}});
    Abatido(9001, 11, 1, 1, "982000000000001");  // an id the record sequence never gives
  }
  TF_PontoControleRastreabilidade1& Lido() {
    auto& t = Abre();
    DialogoEscolhe(101);
    t.Type(forms::vk::F1 + 2);
    t.ProcessaLeitura("1053100012345671");
    EXPECT_TRUE(t.Operacao().leuBrinco);
    t.LeitoresDaEstacao().ComDataPacketRFID.OnPacket("982000000000001");
    EXPECT_TRUE(t.Operacao().erroLeituraRFID);
    return t;
  }
  Value TagDoRegistro() {
    return Db().Query("SELECT TAG_RFID FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE <> 9001").FieldValue("TAG_RFID");
  }
};

// A refused tag blocks the confirmation, also by the confirm command at once.
TEST_P(LeituraRFID, ARefusedTagBlocksTheConfirmation) {
  auto& t = Lido();
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "O Identificador RFID já foi lido neste lote!");
  EXPECT_EQ(Registros(), 1);
  EXPECT_TRUE(t.Operacao().erroLeituraRFID);
  EXPECT_TRUE(t.Operacao().leuBrinco);  // the animal stays
}

// ... until the next RFID check succeeds: the new tag is written.
TEST_P(LeituraRFID, TheNextGoodTagUnblocks) {
  auto& t = Lido();
  t.LeitoresDaEstacao().ComDataPacketRFID.OnPacket("982000000000002");
  EXPECT_FALSE(t.Operacao().erroLeituraRFID);
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(TagDoRegistro().ToText(), "982000000000002");
}

// ... or until the 2 s clearing ends: then the animal goes without a tag.
TEST_P(LeituraRFID, TheTwoSecondClearingUnblocks) {
  auto& t = Lido();
  relogio_->Avanca(1999);
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Registros(), 1);
  relogio_->Avanca(2000);
  EXPECT_FALSE(t.Operacao().erroLeituraRFID);
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  EXPECT_TRUE(TagDoRegistro().IsNull());
}

MORVA_INSTANTIATE_BACKENDS(LeituraAnimal);
MORVA_INSTANTIATE_BACKENDS(LeituraRFID);

}  // namespace
}  // namespace morva::test
