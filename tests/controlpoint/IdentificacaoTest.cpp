// Identification of the animal: how a reading becomes a document number, the duplicates of
// the date and the lot, the pre-slaughter history, the pen registration and the badge.
#include <gtest/gtest.h>

#include "controlpoint/LeituraAnimal.h"
#include "platform/core/Texto.h"
#include "tests/controlpoint/PontoControleFixture.h"
#include "ui/TF_Aviso.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;
using forms::colors::Red;
using forms::colors::White;
constexpr int F(int n) { return forms::vk::F1 + n - 1; }

const char* const kAmbiguo =
    "Operação não permitida! \rIdentificado mais de um brinco com o número informado.\rInforme o brinco inteiro.";

// Comparing mode, badge read at this point; lot 101 (destination UE: B#D.I.A. and S#D.I.A.)
// or 102 (China: no reason, its own "SB" identification "SEM BRINCO").
class Identificacao : public PontoControleFixture {
 protected:
  void SetUp() override {
    PontoControleFixture::SetUp();
    if (IsSkipped()) return;
    Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, MODO_DESCLASSIFICACAO_RASTREAB",
               "1, 'C', 2");
    services_.onModal = [this](forms::TForm& f) {
      if (f.name == "F_PontoControlePesquisaLote") {
        auto& d = static_cast<TF_PontoControlePesquisaLote&>(f);
        for (int r = 1; r <= d.Q_PesquisaLote.RecordCount(); ++r) {
          d.Q_PesquisaLote.SetRecNo(r);
          if (d.Q_PesquisaLote.FieldValue("NUMERO_LOTE").ToInt64() == lote_) break;
        }
        d.Type(forms::vk::Return);
      } else if (f.name == "F_Aviso") {
        auto& a = static_cast<ui::TF_Aviso&>(f);
        avisos_.push_back(a.lblAviso.caption);
        f.DispatchClick(a.btnOk);
      }
    };
  }
  TF_PontoControleRastreabilidade1& ComLote(int lote = 101) {
    auto& t = Abre();
    lote_ = lote;
    t.Type(F(3));
    return t;
  }
  // A document of an order of `data` (company 1), received but in no lot.
  void Documento(int id, const std::string& numero, const DateTime& data, const char* sexo = "M") {
    Sql("INSERT INTO MORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, DATA_ABATE, "
        "ID_ENTIDADE_PROPRIETARIO) VALUES (:i, 1, :d, 1)",
        {{"i", Value(100 + id)}, {"d", Value(data)}});
    Sql("INSERT INTO MORVA_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO) VALUES (:i, :i)",
        {{"i", Value(100 + id)}});
    Sql("INSERT INTO MORVA_PEC.GTA (ID_GTA, ID_RECEBIMENTO_GADO, NUMERO_GTA, DESCLASSIFICADO) VALUES (:i, :i, 'X', 0)",
        {{"i", Value(100 + id)}});
    Sql("INSERT INTO MORVA_PEC.DIA (ID_DIA, ID_GTA, NUMERO_DIA, SEXO, IDADE_MESES, DESCLASSIFICADO) "
        "VALUES (:d, :g, :n, :s, 20, 0)",
        {{"d", Value(id)}, {"g", Value(100 + id)}, {"n", Value(numero)}, {"s", Value(sexo)}});
  }
  // A slaughter record of `data` with that ear tag, document and badge.
  void Registro(int id, int lote, const std::string& brinco, const Value& dia, const DateTime& data,
                const std::string& cracha = "") {
    Sql("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
        "SEQUENCIA_ABATE, NUMERO_BRINCO, ID_DIA, SEXO, CRACHA) VALUES (:i, :d, 1, :l, :i, :b, :dia, 'M', :c)",
        {{"i", Value(id)}, {"d", Value(data)}, {"l", Value(lote)}, {"b", Value(brinco)}, {"dia", dia},
         {"c", cracha.empty() ? Value::Null() : Value(cracha)}});
  }
  int lote_ = 101;
  std::vector<std::string> avisos_;
};

// The ear-tag step turns a reading into the number looked up.
TEST_P(Identificacao, ResolvingAReading) {
  // 16 digits: SISBOV part at 10-15; 14 digits: at 8-13.
  Documento(20, "10531000177777714", Dia());   // 17 characters: never a candidate
  Documento(21, "10531007777771", Dia());      // 14 characters, part 777777
  Documento(22, "105310009888888", Dia());     // 15 characters, part 888888 (at 10-15)
  struct Caso {
    const char* lido;
    const char* numero;
  };
  const Caso casos[] = {
      {" 234567 ", "1053100012345671"},          // the lot's document
      {"777777", "10531007777771"},              // a 14-digit document
      {"888888", "0105310009888888"},            // found by the date's orders, 15 → 16 characters
      {"555555", "555555"},                      // no document: looked up as read
      {"123456789012345", "0123456789012345"},   // 15 characters get a leading zero
      {"SB 4711", "SB"},                         // the reader's "SB " prefix
      {"SB-EX1", "SB-EX"},
      {"NR-99", "NR"},
      {"1053100012345671", "1053100012345671"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lido);
    auto& t = ComLote();
    ASSERT_EQ(Passo(), passo::Brinco);
    t.ProcessaLeitura(c.lido);
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), c.numero);
  }
  // Outside the ear-tag step the text is only trimmed: read as the badge.
  for (const char* cracha : {" 234567 ", "123456789012345"}) {
    SCOPED_TRACE(cracha);
    auto& t = ComLote();
    t.ProcessaLeitura("1053100012345671");
    ASSERT_EQ(Passo(), passo::Cracha);
    t.ProcessaLeitura(cracha);
    EXPECT_EQ(t.Registro().numeroCracha.ToText(), Trim(cracha));
  }
  EXPECT_TRUE(avisos_.empty());
}

TEST_P(Identificacao, ASixDigitPartOfTwoDocumentsOfTheNewestDateIsRefusedWithTheNotice) {
  Documento(20, "1059900012345679", Dia());  // the same part as the lot's first document
  auto& t = ComLote();
  t.ProcessaLeitura("234567");
  EXPECT_EQ(avisos_, std::vector<std::string>{kAmbiguo});
  // Nothing else: no ear tag, no message, the step stays.
  EXPECT_FALSE(t.Operacao().leuBrinco);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "?");
  EXPECT_EQ(Mensagem(), "");
  EXPECT_EQ(Passo(), passo::Brinco);
  EXPECT_FALSE(Componente<forms::TButton>(t, "btnConfirma").enabled);
}

TEST_P(Identificacao, ASixDigitPartResolvesToTheNewestDateAndSkipsRegisteredDocuments) {
  Documento(20, "1059900012345679", DateTime(Dia().Days() - 30));  // older order, same part
  auto& t = ComLote();
  t.ProcessaLeitura("234567");
  EXPECT_TRUE(avisos_.empty());
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  EXPECT_EQ(Mensagem(), "Brinco OK");
  EXPECT_TRUE(t.Operacao().leuBrinco);

  // Once the newest is registered, the older one is the only candidate left.
  Registro(50, 11, "1053100012345671", Value(1), Dia());
  auto& u = ComLote();
  u.ProcessaLeitura("234567");
  EXPECT_EQ(Componente<forms::TEdit>(u, "edtBrinco").Text(), "1059900012345679");
  EXPECT_EQ(Mensagem(), "D.I.A. Não Localizado!");  // not a document of this lot
}

TEST_P(Identificacao, SeveralDocumentsOfTheDateTakeTheOneOfTheLotsPens) {
  // Two 15-character documents of the date share a part (so Q_14Digitos skips them), one in
  // the pens of each lot.
  Sql("UPDATE MORVA_PEC.DIA SET NUMERO_DIA = '105310009432109' WHERE ID_DIA = 1");
  Sql("UPDATE MORVA_PEC.DIA SET NUMERO_DIA = '105500009432109' WHERE ID_DIA = 3");
  struct Caso {
    int cadastraGtaLote;  // 1: a document is its GTA's lot's, whatever pen it came through
    int lote;
    const char* numero;
  };
  // With the company's GTA rule the lot's document is the one whose GTA is registered to it
  // (GTA 2 to lot 101 and GTA 1 to lot 102 here), as the document's own check decides.
  const Caso casos[] = {{0, 101, "0105310009432109"},
                        {0, 102, "0105500009432109"},
                        {1, 101, "0105500009432109"},
                        {1, 102, "0105310009432109"}};
  Sql("UPDATE MORVA_PEC.GTA SET ID_LOTE_ABATE = CASE ID_GTA WHEN 1 THEN 12 ELSE 11 END");
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.cadastraGtaLote) + " " + std::to_string(c.lote));
    Sql("UPDATE MORVA_PEC.PARAMETROS SET CADASTRAR_GTA_LOTE_ABATE = " + std::to_string(c.cadastraGtaLote));
    auto& t = ComLote(c.lote);
    t.ProcessaLeitura("432109");
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), c.numero);
  }
  EXPECT_TRUE(avisos_.empty());
}

TEST_P(Identificacao, TypedNumbersMustBeDigitsOrExactlyAnAcronym) {
  struct Caso {
    const char* digitado;
    const char* mensagem;
    bool leu;
  };
  const Caso casos[] = {
      {"SB 4711", "NÚMERO DO BRINCO INVÁLIDO!", false},  // read, it would be "SB"
      {"?", "NÚMERO DO BRINCO INVÁLIDO!", false},
      {"12A4", "NÚMERO DO BRINCO INVÁLIDO!", false},
      {"SB", "Animal Sem Brinco!", true},
      {"1053100012345671", "Brinco OK", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.digitado);
    auto& t = ComLote();
    t.Type(F(2));
    Componente<forms::TEdit>(t, "edtBrinco").SetText(c.digitado);
    t.Type(forms::vk::Return);
    EXPECT_EQ(Mensagem(), c.mensagem);
    EXPECT_EQ(t.Operacao().leuBrinco, c.leu);
  }
}

TEST_P(Identificacao, DuplicatesByDocumentAndByNumber) {
  const DateTime ontem(Dia().Days() - 1);
  struct Caso {
    const char* nome;
    std::function<void()> registra;
    int lote;
    const char* lido;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"document registered on the date, other lot", [&] { Registro(50, 12, "X", Value(1), Dia()); }, 101,
       "1053100012345671", "Brinco já foi lido"},
      {"document registered the day before", [&] { Registro(50, 11, "X", Value(1), ontem); }, 101,
       "1053100012345671", "Brinco OK"},
      {"default acronym twice in the lot", [&] { Registro(50, 11, "SB", Value::Null(), Dia()); }, 101, "SB 1",
       "Brinco já foi lido"},
      {"default acronym in another lot", [&] { Registro(50, 12, "SB", Value::Null(), Dia()); }, 101, "SB 1",
       "Animal Sem Brinco!"},
      {"acronym the destination defines", [&] { Registro(50, 12, "SEM BRINCO", Value::Null(), Dia()); }, 102,
       "SB 1", "Animal Sem Brinco!"},
      {"unknown number twice in the lot", [&] { Registro(50, 11, "4711", Value::Null(), Dia()); }, 101, "4711",
       "Brinco já foi lido"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    c.registra();
    auto& t = ComLote(c.lote);
    t.ProcessaLeitura(c.lido);
    EXPECT_EQ(Mensagem(), c.mensagem);
    const bool duplicado = std::string(c.mensagem) == "Brinco já foi lido";
    EXPECT_EQ(t.Operacao().leuBrinco, !duplicado);
    EXPECT_FALSE(duplicado && Componente<forms::TButton>(t, "btnConfirma").enabled);
  }
}

// A document belongs to the lot through the lot's pens, or, where the company registers GTAs
// to lots, through its GTA's lot.
TEST_P(Identificacao, TheDocumentOfTheLotByTheCompanysRule) {
  struct Caso {
    int cadastraGtaLote;
    const char* loteDaGta;
    bool achado;
    const char* mensagem;
  };
  // A document registered to another lot is that lot's: refused naming it, never an animal
  // without document here.
  const Caso casos[] = {{0, "NULL", true, "Brinco OK"},
                        {0, "12", true, "Brinco OK"},
                        {1, "NULL", false, "D.I.A. Não Localizado!"},
                        {1, "11", true, "Brinco OK"},
                        {1, "12", false, "D.I.A. do Lote 102 - não é do Lote 101!"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.cadastraGtaLote) + " " + c.loteDaGta);
    Sql("UPDATE MORVA_PEC.PARAMETROS SET CADASTRAR_GTA_LOTE_ABATE = " + std::to_string(c.cadastraGtaLote));
    Sql(std::string("UPDATE MORVA_PEC.GTA SET ID_LOTE_ABATE = ") + c.loteDaGta + " WHERE ID_GTA = 1");
    auto& t = ComLote();
    t.ProcessaLeitura("1053100012345671");
    EXPECT_EQ(t.Registro().DIA.idDIA.IsNull(), !c.achado);
    EXPECT_EQ(Mensagem(), c.mensagem);
  }
}

TEST_P(Identificacao, ANumberWithoutDocumentMarksTheDocumentChecks) {
  auto& t = ComLote();
  t.ProcessaLeitura("4711");
  const TAnomalia& a = t.Registro().anomalias;
  EXPECT_TRUE(a.DIA.desclassificado && a.idade.desclassificado && a.raca.desclassificado);
  EXPECT_FALSE(a.sexo.desclassificado);  // set, then compared with no document sex
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").color, Red);  // UE disqualifies B#D.I.A.
  EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), "NE");
  auto& u = ComLote(102);  // China does not
  u.ProcessaLeitura("4711");
  EXPECT_NE(Componente<forms::TEdit>(u, "edtBrinco").color, Red);
  EXPECT_EQ(AcessoTela::ResultadoClassificacao(u), "EX");
}

TEST_P(Identificacao, PreSlaughterHistoryOfTheDocumentAndItsGta) {
  Sql("INSERT INTO MORVA_PEC.MOTIVO_DESCLASSIFICACAO (SIGLA, DESCRICAO, VISIB_CALHA, ATIVO) VALUES "
      "('DOC-VENC', 'D.I.A. vencido', 0, 1), ('GTA-IRREG', 'GTA irregular', 0, 1), ('OUTRO', 'Outro', 0, 1)");
  Sql("INSERT INTO MORVA_PEC.DESTINO_ABATE_MOTIVO (ID_DESTINO_ABATE, MOTIVO_DESCLASSIFICACAO, DESCLASSIFICA) VALUES "
      "(1, 'DOC-VENC', 1), (1, 'GTA-IRREG', 1), (1, 'OUTRO', 0)");
  Sql("UPDATE MORVA_PEC.DIA SET DESCLASSIFICADO = 1 WHERE ID_DIA = 1");
  Sql("UPDATE MORVA_PEC.GTA SET DESCLASSIFICADO = 1 WHERE ID_GTA = 1");
  Sql("INSERT INTO MORVA_PEC.HISTORICO_ANOMALIA_DIA (ID_HISTORICO_ANOMALIA_DIA, ID_DIA, MOTIVO_DESCLASSIFICACAO, "
      "RESULTADO_CLASSIFICACAO) VALUES (1, 1, 'DOC-VENC', 'NE'), (2, 1, 'OUTRO', 'NE')");
  Sql("INSERT INTO MORVA_PEC.HISTORICO_ANOMALIA_GTA (ID_HISTORICO_ANOMALIA_GTA, ID_GTA, MOTIVO_DESCLASSIFICACAO, "
      "RESULTADO_CLASSIFICACAO) VALUES (1, 1, 'GTA-IRREG', 'NE')");
  // The reading's own answer: the reasons, red.
  TEntradaLeitura e;
  e.numero = "1053100012345671";
  e.dataAbate = Dia();
  e.lote.emplace();
  e.lote->idLoteAbate = Value(11), e.lote->numeroLote = Value(101), e.lote->sequenciaLote = Value(1);
  e.lote->cabecas = 10;
  e.siglaDestino = "UE";
  const TAnimalLido lido = TLeituraAnimal(Db()).LeBrinco(e);
  EXPECT_EQ(lido.mensagem, "GTA irregular,D.I.A. vencido");
  EXPECT_EQ(lido.cor, TCorMensagem::Vermelha);
  EXPECT_TRUE(lido.desclassificadoPreAbate);
  // At the screen.
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");
  EXPECT_TRUE(t.Operacao().leuBrinco);
  EXPECT_EQ(Mensagem(), "GTA irregular,D.I.A. vencido");
  const TAnomalia& a = t.Registro().anomalias;
  EXPECT_TRUE(a.desclassificadoPreAbate);
  ASSERT_EQ(a.preAbate.size(), 2u);
  EXPECT_EQ(a.preAbate[0].siglaMotivo, "GTA-IRREG");
  EXPECT_EQ(a.preAbate[1].siglaMotivo, "DOC-VENC");
  EXPECT_EQ(a.preAbate[1].resultadoClassificacao, "NE");
  EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), "NE");
  // The second document of the GTA carries the GTA's reason only.
  auto& u = ComLote();
  u.ProcessaLeitura("1053100012345682");
  EXPECT_EQ(Mensagem(), "GTA irregular");
}

TEST_P(Identificacao, ThePenRegistrationReplacesWhatDiffers) {
  Sql("INSERT INTO MORVA_PEC.REGISTRO_CURRAL (ID_REGISTRO_CURRAL, ID_LOTE_ABATE, ID_DIA, SEXO, ID_IDADE, "
      "IDADE_MESES, ID_RACA) VALUES (1, 11, 1, 'F', 3, 30, 2), (2, 11, 2, 'M', 1, 10, 1), (3, 12, 3, 'M', 1, 5, 2)");
  struct Caso {
    int lote;
    const char* lido;
    const char* sexo;
    const char* idade;
    const char* raca;
    bool sexoVermelho;
  };
  const Caso casos[] = {
      {101, "1053100012345671", "F", "3", "Angus", true},    // all three differ
      {101, "234568", "M", "1", "Nelore", false},            // same sex and band: only the breed
      {101, "1055000054321091", "", "", "", false},          // the pen row is of another lot
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.lido);
    auto& t = ComLote(c.lote);
    t.ProcessaLeitura(c.lido);
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), c.sexo);
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").Text(), c.idade);
    EXPECT_EQ(Componente<forms::TLookupList>(t, "dblkRaca").Text(), c.raca);
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").color == Red, c.sexoVermelho);
  }
  // The pen's breed is the animal's, and with it its slaughter line.
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");
  EXPECT_EQ(t.Registro().raca.idRaca.ToInt64(), 2);
  EXPECT_TRUE(t.Registro().anomalias.raca.desclassificado);
  EXPECT_TRUE(t.Registro().anomalias.idade.desclassificado);
  EXPECT_EQ(t.Registro().sexo.value.ToText(), "F");
  EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), "NE");
}

TEST_P(Identificacao, RefusalsBeforeTheDocument) {
  // The ear-tag command reads whatever the step: without a lot, with an empty number, in a
  // full lot.
  auto& t = Abre();
  t.ProcessaLeitura("BC1053100012345671");
  EXPECT_EQ(Mensagem(), "Selecione o Lote para informar o Brinco!");
  EXPECT_EQ(CorMensagem(), Red);
  auto& u = ComLote();
  u.ProcessaLeitura("BC");
  EXPECT_EQ(Mensagem(), "Informe o Número do BRINCO antes!");
  EXPECT_EQ(Passo(), passo::Brinco);
  AcessoTela::RegistroAbate(u).quantidadeCbAbatidaLote = u.Registro().quantidadeCbLote;
  u.ProcessaLeitura("1053100012345671");
  EXPECT_EQ(Mensagem(), "Lote Esgotado !");
  EXPECT_FALSE(u.Operacao().leuBrinco);
}

TEST_P(Identificacao, ABadgeIsUsedOnceADate) {
  Registro(50, 12, "REG", Value::Null(), Dia(), "777");
  Registro(51, 12, "REG2", Value::Null(), DateTime(Dia().Days() - 1), "888");
  struct Caso {
    const char* cracha;
    bool leu;
    int passo;
  };
  for (const Caso& c : {Caso{"777", false, passo::Cracha}, Caso{"888", true, passo::Sexo}}) {
    SCOPED_TRACE(c.cracha);
    auto& t = ComLote();
    t.ProcessaLeitura("1053100012345671");
    ASSERT_EQ(Passo(), passo::Cracha);
    EXPECT_FALSE(Componente<forms::TButton>(t, "btnConfirma").enabled);
    t.ProcessaLeitura(c.cracha);
    EXPECT_EQ(t.Operacao().leuCracha, c.leu);
    EXPECT_EQ(Passo(), c.passo);
    EXPECT_EQ(Componente<forms::TButton>(t, "btnConfirma").enabled, c.leu);
    if (!c.leu) {
      EXPECT_EQ(Mensagem(), "Crachá já lido nesta data de abate (15/12/2026) !");
      EXPECT_TRUE(t.Registro().numeroCracha.IsNull());
    } else {
      EXPECT_EQ(t.Registro().numeroCracha.ToText(), c.cracha);
    }
  }
  // Without an ear tag the badge asks for it.
  auto& t = ComLote();
  AcessoTela::LeCracha(t, "999");
  EXPECT_EQ(Mensagem(), "Informe o BRINCO para poder continuar!");
  EXPECT_EQ(Passo(), passo::Brinco);
}

TEST_P(Identificacao, AfterAnAcronymTheClassificationStaysForTheNextAcronymOnly) {
  auto& t = ComLote();
  t.ProcessaLeitura("SB 1");
  Componente<forms::TEdit>(t, "edtSexo").SetText("F");
  Componente<forms::TEdit>(t, "edtIdade").SetText("3");
  Componente<forms::TLookupList>(t, "dblkRaca").SetKeyValue(Value(2));
  AcessoTela::ValidaSexo(t);
  AcessoTela::ResolveFaixaIdade(t);
  AcessoTela::AtribuiRaca(t);
  AcessoTela::LeCracha(t, "501");
  AcessoTela::btnConfirmaClick(t);  // the last confirmation was for "SB"
  ASSERT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  t.Type(F(2));
  t.ProcessaLeitura("NR");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "F");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").Text(), "3");
  EXPECT_EQ(Componente<forms::TLookupList>(t, "dblkRaca").Text(), "Angus");
  EXPECT_EQ(t.Registro().sexo.value.ToText(), "F");
  t.Type(F(2));
  t.ProcessaLeitura("1053100012345671");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "M");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").Text(), "2");
  EXPECT_EQ(Componente<forms::TLookupList>(t, "dblkRaca").Text(), "Nelore");
  // With the parameter set, an acronym clears it too.
  Sql("UPDATE MORVA_PEC.PARAMETROS SET LIMPA_BRINCO_PRIMEIRO_PONTO = 1");
  auto& u = ComLote();
  u.ProcessaLeitura("SB 1");
  Componente<forms::TEdit>(u, "edtSexo").SetText("F");
  AcessoTela::vDIAOld(u) = "SB";
  u.Type(F(2));
  u.ProcessaLeitura("NR");
  EXPECT_EQ(Componente<forms::TEdit>(u, "edtSexo").Text(), "");
}

MORVA_INSTANTIATE_BACKENDS(Identificacao);

}  // namespace
}  // namespace morva::test
