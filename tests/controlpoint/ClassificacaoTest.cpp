// Classification rules: sex against the document, the GTAs and the reception; age bands with
// tolerance and chronology; breed and slaughter line; genders; typification and quality; the
// type-ahead of the lists; the classification result.
#include <gtest/gtest.h>

#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;
using forms::colors::Red;
constexpr int F(int n) { return forms::vk::F1 + n - 1; }

// Label method (no badge), gender shown; lot 101 (UE: B#D.I.A., S#D.I.A.) or 102 (China).
class Classificacao : public PontoControleFixture {
 protected:
  void Com(const std::string& modo, const std::string& extras = "", const std::string& valores = "") {
    Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, INFORMA_GENERO_PRIMEIRO_PONTO, "
               "MODO_DESCLASSIFICACAO_RASTREAB" + extras,
               "1, 'E', 1, " + modo + valores);
  }
  TF_PontoControleRastreabilidade1& Le(const std::string& numero, int lote = 101) {
    auto& t = Abre();
    DialogoEscolhe(lote);
    t.Type(F(3));
    t.ProcessaLeitura(numero);
    return t;
  }
  void Registros(int lote, const char* sexo, int quantos) {
    for (int i = 0; i < quantos; ++i) {
      const int id = 100 + proximo_++;
      Sql("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
          "SEQUENCIA_ABATE, NUMERO_BRINCO, SEXO) VALUES (:i, :d, 1, :l, :i, :b, :s)",
          {{"i", Value(id)}, {"d", Value(Dia())}, {"l", Value(lote)}, {"b", Value("R" + std::to_string(id))},
           {"s", Value(sexo)}});
    }
  }
  int proximo_ = 0;
};

TEST_P(Classificacao, SexAgainstTheDocumentComparingOrToggling) {
  // Document 3 is a female of lot 102; lot 102 takes destination UE here.
  Sql("UPDATE MORVA_PEC.LOTE_ABATE SET ID_DESTINO_ABATE = 1 WHERE ID_LOTE_ABATE = 12");
  Com("2");
  auto& t = Le("1055000054321091", 102);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").Text(), "F");
  EXPECT_FALSE(t.Registro().anomalias.sexo.desclassificado);
  Componente<forms::TEdit>(t, "edtSexo").SetText("M");
  AcessoTela::ValidaSexo(t);
  EXPECT_TRUE(t.Registro().anomalias.sexo.desclassificado);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").color, Red);
  EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), "NE");
  AcessoTela::ValidaSexo(t);  // comparing: the same answer again
  EXPECT_TRUE(t.Registro().anomalias.sexo.desclassificado);
  Componente<forms::TEdit>(t, "edtSexo").SetText("F");
  AcessoTela::ValidaSexo(t);
  EXPECT_FALSE(t.Registro().anomalias.sexo.desclassificado);
  EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), "EX");

  // Toggling: the document's own sex is no anomaly; each change of the sex turns the flag,
  // whether F5 toggles it or a command or the field sets it; the same sex again changes nothing.
  Sql("UPDATE MORVA_PEC.PARAMETROS SET MODO_DESCLASSIFICACAO_RASTREAB = 1");
  auto& u = Le("1055000054321091", 102);
  std::vector<std::string> vistos;
  auto visto = [&] {
    vistos.push_back(Componente<forms::TEdit>(u, "edtSexo").Text() +
                     (u.Registro().anomalias.sexo.desclassificado ? "!" : ""));
  };
  visto();
  AcessoTela::Atalho(u, passo::Sexo);  // F5: F becomes M
  visto();
  AcessoTela::ValidaSexo(u);
  visto();
  u.ProcessaLeitura("S1");  // M again
  visto();
  u.ProcessaLeitura("S2");
  visto();
  EXPECT_EQ(vistos, (std::vector<std::string>{"F", "M!", "M!", "M!", "F"}));
  EXPECT_EQ(AcessoTela::ResultadoClassificacao(u), "EX");
  // Comparing mode only: leaving the sex field checks it.
  Componente<forms::TEdit>(u, "edtSexo").SetText("M");
  AcessoTela::edtSexoExit(u);
  EXPECT_FALSE(u.Registro().anomalias.sexo.desclassificado);
}

// Sex, age band and breed entered in order (barcodes through the reading router; "F6:3" is
// the key F6, then "3" typed and Enter), then confirmed: the record's sex, band and breed, its
// anomaly rows and its result. In toggling mode a mark follows the entered value: an entry
// that changes it marks it unless it is the document's own value again; a step or a check
// that runs again changes nothing. Both modes agree wherever the document has the value.
TEST_P(Classificacao, MarksFollowTheEnteredValueInEitherMode) {
  // Lot 101's destination (UE) disqualifies for the sex, the age band and the breed.
  Sql("INSERT INTO MORVA_PEC.MOTIVO_DESCLASSIFICACAO (SIGLA, DESCRICAO, VISIB_CALHA, ATIVO) VALUES "
      "('I#D.I.A.', 'Idade difere', 0, 1), ('R#D.I.A.', 'Raça difere', 0, 1)");
  Sql("INSERT INTO MORVA_PEC.DESTINO_ABATE_MOTIVO (ID_DESTINO_ABATE, MOTIVO_DESCLASSIFICACAO, DESCLASSIFICA) VALUES "
      "(1, 'I#D.I.A.', 1), (1, 'R#D.I.A.', 1)");
  // Document 2 gives neither sex, nor months, nor breed.
  Sql("UPDATE MORVA_PEC.DIA SET SEXO = NULL, IDADE_MESES = NULL, ID_RACA = NULL WHERE ID_DIA = 2");
  const char* const kDia = "1053100012345671";   // M, 20 months (band 2), Nelore (id 1, code 10)
  const char* const kVazio = "1053100012345682";  // no values
  struct Caso {
    const char* brinco;
    std::vector<std::string> entradas;
    const char* alternando;  // "sex/band/breed: rows: result"
    const char* comparando;  // "=": the same as toggling
  };
  const Caso casos[] = {
      {kDia, {}, "M/2/1: : EX", "="},
      {kDia, {"F6"}, "M/2/1: : EX", "="},
      {kDia, {"F7"}, "M/2/1: : EX", "="},
      {kDia, {"F6", "F6", "F7", "F7"}, "M/2/1: : EX", "="},
      {kDia, {"I3"}, "M/3/1: I#D.I.A.: NE", "="},
      {kDia, {"I3", "F6"}, "M/3/1: I#D.I.A.: NE", "="},
      {kDia, {"I3", "I3"}, "M/3/1: I#D.I.A.: NE", "="},
      {kDia, {"I3", "I1"}, "M/1/1: I#D.I.A.: NE", "="},
      {kDia, {"I3", "I2"}, "M/2/1: : EX", "="},
      {kDia, {"I2"}, "M/2/1: : EX", "="},
      {kDia, {"Iabc"}, "M/2/1: : EX", "="},
      {kDia, {"R20"}, "M/2/2: R#D.I.A.: NE", "="},
      {kDia, {"R20", "F7", "R20"}, "M/2/2: R#D.I.A.: NE", "="},
      {kDia, {"R20", "R10"}, "M/2/1: : EX", "="},
      {kDia, {"R99"}, "M/2/1: : EX", "="},
      {kDia, {"F5"}, "F/2/1: S#D.I.A.: NE", "="},
      {kDia, {"F5", "F5"}, "M/2/1: : EX", "="},
      {kDia, {"S2"}, "F/2/1: S#D.I.A.: NE", "="},
      {kDia, {"S2", "S2"}, "F/2/1: S#D.I.A.: NE", "="},
      {kDia, {"S2", "S1"}, "M/2/1: : EX", "="},
      {kDia, {"S1"}, "M/2/1: : EX", "="},
      {kDia, {"S3"}, "M/2/1: : EX", "="},
      {kDia, {"S2", "S3"}, "F/2/1: S#D.I.A.: NE", "="},
      {kDia, {"S"}, "M/2/1: : EX", "="},
      {kDia, {"S2", "I3", "R20"}, "F/3/2: S#D.I.A. I#D.I.A. R#D.I.A.: NE", "="},
      {kDia, {"F6:3"}, "M/3/1: I#D.I.A.: NE", "="},
      {kDia, {"F6:3", "F6:2"}, "M/2/1: : EX", "="},
      {kDia, {"F7:A"}, "M/2/2: R#D.I.A.: NE", "="},
      {kDia, {"F7:A", "F7:N"}, "M/2/1: : EX", "="},
      {kDia, {"F5:F"}, "F/2/1: S#D.I.A.: NE", "="},
      {kDia, {"F5:M"}, "M/2/1: : EX", "="},
      // A document without the value: comparing never marks it; toggling marks any value entered.
      {kVazio, {"F5", "F6", "F7"}, "F//: S#D.I.A.: NE", "F//: : EX"},
      {kVazio, {"S1", "I3", "R20"}, "M/3/2: S#D.I.A. I#D.I.A. R#D.I.A.: NE", "M/3/2: : EX"},
      {kVazio, {"S3"}, "//: : EX", "="},
  };
  for (const char* modo : {"1", "2"}) {
    Sql("DELETE FROM MORVA_PEC.PARAMETROS");
    Parametros("MODO_DESCLASSIFICACAO_RASTREAB", modo);
    for (const Caso& c : casos) {
      std::string entradas;
      for (const std::string& e : c.entradas) entradas += e + " ";
      SCOPED_TRACE(std::string("modo ") + modo + ", " + c.brinco + ": " + entradas);
      Sql("DELETE FROM MORVA_PEC.HISTORICO_ANOMALIA");
      Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
      auto& t = Le(c.brinco);
      ASSERT_TRUE(t.Operacao().leuBrinco);
      for (const std::string& e : c.entradas) {
        const size_t digitado = e.find(':');
        if (digitado == std::string::npos) {
          t.ProcessaLeitura(e);
          continue;
        }
        t.Type(F(std::stoi(e.substr(1, digitado - 1))));
        t.TypeText(e.substr(digitado + 1));
        t.Type(forms::vk::Return);
      }
      t.ProcessaLeitura("900000");
      ASSERT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
      const DataSet r = Db().Query("SELECT SEXO, ID_IDADE, ID_RACA, RESULTADO_CLASSIFICACAO FROM MORVA_PEC.REGISTRO_ABATE");
      ASSERT_EQ(r.RecordCount(), 1);
      const DataSet h = Db().Query(
          "SELECT MOTIVO_DESCLASSIFICACAO FROM MORVA_PEC.HISTORICO_ANOMALIA ORDER BY ID_HISTORICO_ANOMALIA");
      std::string linhas;
      for (int i = 0; i < h.RecordCount(); ++i) linhas += (i ? " " : "") + h.TextAt(i, 0);
      const std::string visto = r.TextAt(0, 0) + "/" + r.TextAt(0, 1) + "/" + r.TextAt(0, 2) + ": " + linhas + ": " +
                                r.TextAt(0, 3);
      const std::string esperado = modo == std::string("2") && std::string(c.comparando) != "=" ? c.comparando
                                                                                               : c.alternando;
      EXPECT_EQ(visto, esperado);
    }
  }
}

TEST_P(Classificacao, SexAgainstTheGtaCounts) {
  // Lot 102 (5 heads, its GTA declares 3 females) with a destination that disqualifies for
  // the sex but has no B#D.I.A.: the sex is compared with the GTA's counts.
  Sql("UPDATE MORVA_PEC.LOTE_ABATE SET ID_DESTINO_ABATE = 3 WHERE ID_LOTE_ABATE = 12");
  Sql("UPDATE MORVA_PEC.GTA SET FAIXA2_F = 3 WHERE ID_GTA = 2");
  Com("2");
  struct Caso {
    int jaRegistradas;
    bool excede;
  };
  for (const Caso& c : {Caso{2, false}, Caso{3, true}}) {
    SCOPED_TRACE(c.jaRegistradas);
    Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    Registros(12, "F", c.jaRegistradas);
    auto& t = Le("1055000054321091", 102);
    EXPECT_EQ(t.Registro().anomalias.formaClassificacao, "GTA");
    EXPECT_EQ(AcessoTela::ExcedeQuantidadeSexoGta(t, "SEXO"), c.excede);
    EXPECT_FALSE(AcessoTela::ExcedeQuantidadeSexoGta(t, "IDADE"));
    EXPECT_EQ(t.Registro().anomalias.sexo.desclassificado, c.excede);
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtSexo").color == Red, c.excede);
    EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), c.excede ? "NE" : "EX");
  }
}

TEST_P(Classificacao, SexAgainstTheReceptionForAnAnimalWithoutDocument) {
  Com("2");
  // Lot 101 received 10 males and no female.
  struct Caso {
    int machos;
    const char* sexo;
    bool excede;
  };
  for (const Caso& c : {Caso{9, "M", false}, Caso{10, "M", true}, Caso{0, "F", true}}) {
    SCOPED_TRACE(std::to_string(c.machos) + c.sexo);
    Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    Registros(11, "M", c.machos);
    auto& t = Le("4711");
    Componente<forms::TEdit>(t, "edtSexo").SetText(c.sexo);
    AcessoTela::ValidaSexo(t);
    EXPECT_EQ(t.Registro().anomalias.sexoRecebimento.desclassificado, c.excede);
  }
  // It is an anomaly row only: it never makes the result.
  auto& t = Le("SB 1");
  Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").CheckAll(true);
  AcessoTela::MarcaDesclassificacaoManual(t);
  TAnomalia a = t.Registro().anomalias;
  a.sexoRecebimento.validar = a.sexoRecebimento.desclassificado = true;
  EXPECT_EQ(ResultadoClassificacao(t.Registro().numeroBrinco.ToText(), AcessoTela::Siglas(t), a), "NR");
}

TEST_P(Classificacao, AgeToleranceInMonths) {
  Sql("INSERT INTO MORVA_PEC.IDADE (ID_IDADE, CODIGO_IDADE, DESCRICAO, MESES_INICIO, MESES_FIM) VALUES "
      "(4, 4, '37 a 48 meses', 37, 48)");
  Com("2", ", TOLERANCIA_MES, UTILIZA_TOLERANCIA_DESCL_IDADE", ", 2, 1");
  struct Caso {
    int meses;
    bool anomalia;
  };
  // Typed band 3: 25 to 36 months.
  for (const Caso& c : {Caso{23, false}, Caso{38, false}, Caso{22, true}, Caso{39, true}, Caso{30, false}}) {
    SCOPED_TRACE(c.meses);
    Sql("UPDATE MORVA_PEC.DIA SET IDADE_MESES = :m WHERE ID_DIA = 1", {{"m", Value(c.meses)}});
    auto& t = Le("1053100012345671");
    Componente<forms::TEdit>(t, "edtIdade").SetText("3");
    AcessoTela::edtIdadeExit(t);
    EXPECT_EQ(t.Registro().idade.idFaixa.ToInt64(), 3);
    EXPECT_EQ(t.Registro().anomalias.idade.desclassificado, c.anomalia);
  }
  // Without tolerance the bands are compared.
  Sql("UPDATE MORVA_PEC.PARAMETROS SET UTILIZA_TOLERANCIA_DESCL_IDADE = 0");
  Sql("UPDATE MORVA_PEC.DIA SET IDADE_MESES = 23 WHERE ID_DIA = 1");
  auto& t = Le("1053100012345671");
  Componente<forms::TEdit>(t, "edtIdade").SetText("3");
  AcessoTela::edtIdadeExit(t);
  EXPECT_TRUE(t.Registro().anomalias.idade.desclassificado);
  Componente<forms::TEdit>(t, "edtIdade").SetText("2");
  AcessoTela::edtIdadeExit(t);
  EXPECT_FALSE(t.Registro().anomalias.idade.desclassificado);
  // A document without a band never makes it an anomaly.
  Sql("UPDATE MORVA_PEC.DIA SET IDADE_MESES = 200 WHERE ID_DIA = 1");
  auto& u = Le("1053100012345671");
  Componente<forms::TEdit>(u, "edtIdade").SetText("3");
  AcessoTela::edtIdadeExit(u);
  EXPECT_FALSE(u.Registro().anomalias.idade.desclassificado);
}

TEST_P(Classificacao, ChronologyFromTheBandsFirstMonth) {
  Sql("INSERT INTO MORVA_PEC.MOTIVO_DESCLASSIFICACAO (SIGLA, DESCRICAO, VISIB_CALHA, ATIVO) VALUES "
      "('CRONO', 'Cronologia', 0, 1)");
  Sql("INSERT INTO MORVA_PEC.DESTINO_ABATE_MOTIVO (ID_DESTINO_ABATE, MOTIVO_DESCLASSIFICACAO, DESCLASSIFICA) "
      "VALUES (1, 'CRONO', 1)");
  Sql("UPDATE MORVA_PEC.DESTINO_ABATE SET MOTIVO_DESCLASS_CRONOLOGIA = 'CRONO' WHERE ID_DESTINO_ABATE = 1");
  Sql("INSERT INTO MORVA_PEC.IDADE (ID_IDADE, CODIGO_IDADE, DESCRICAO, MESES_INICIO, MESES_FIM) VALUES "
      "(4, 4, '30 a 40 meses', 30, 40)");
  Com("2", ", PONTO_DESCLASS_CRONOLOGIA", ", 'CAL'");
  struct Caso {
    const char* idade;
    bool marcada;
  };
  auto& t = Le("1053100012345671");
  for (const Caso& c : {Caso{"4", true}, Caso{"3", false}, Caso{"4", true}}) {
    Componente<forms::TEdit>(t, "edtIdade").SetText(c.idade);
    AcessoTela::edtIdadeExit(t);
    EXPECT_EQ(t.Registro().anomalias.cronologia.desclassificado, c.marcada) << c.idade;
    EXPECT_EQ(t.Registro().anomalias.cronologia.siglaMotivo, c.marcada ? "CRONO" : "") << c.idade;
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").color == Red, c.marcada) << c.idade;
    EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), c.marcada ? "NE" : "EX") << c.idade;
  }
}

TEST_P(Classificacao, GendersFollowTheAgeBandAndTheNegotiatedGenders) {
  Sql("INSERT INTO MORVA_PEC.GENERO (ID_GENERO, DESCRICAO) VALUES (2, 'Bubalinos')");
  Sql("INSERT INTO MORVA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO, ID_GENERO, ATIVO) VALUES "
      "(3, 'Búfalo', 'M', 2, 1), (4, 'Garrote', 'M', 1, 1)");
  // Bovines only of band 2; buffaloes of any band. The order of lot 101 bought oxen only.
  Sql("INSERT INTO MORVA_PEC.GENERO_IDADE (ID_GENERO_IDADE, ID_GENERO, ID_IDADE) VALUES (1, 1, 2)");
  Com("1", ", ABATE_GENERO_NAO_NEGOCIADO", ", 0");
  auto descricoes = [](const DataSet& d) {
    std::vector<std::string> v;
    for (int r = 0; r < d.RecordCount(); ++r) v.push_back(d.TextAt(r, d.FieldIndex("DESCRICAO")));
    return v;
  };
  auto& t = Le("1053100012345671");  // band 2, male
  EXPECT_EQ(descricoes(AcessoTela::Generos(t)), std::vector<std::string>{"Boi"});
  Componente<forms::TLookupList>(t, "DBLkGenero").SetKeyValue(Value(1));
  AcessoTela::ConfirmaGenero(t);
  EXPECT_EQ(t.Registro().especie.idEspecieGado.ToInt64(), 1);
  // An age code without band: no gender group, no gender, the chosen one dropped.
  Componente<forms::TEdit>(t, "edtIdade").SetText("9");
  AcessoTela::edtIdadeExit(t);
  EXPECT_EQ(AcessoTela::Generos(t).RecordCount(), 0);
  EXPECT_TRUE(t.Registro().especie.idEspecieGado.IsNull());
  EXPECT_TRUE(Db().Query("SELECT NUMERO FROM MORVA.CLAUSULA_IN WHERE CHAVE = 10").IsEmpty());
  // Any gender when the order's company slaughters genders not negotiated; the list is loaded
  // before the document's sex is on the screen, so of any sex. Band 1 leaves the buffaloes.
  Sql("UPDATE MORVA_PEC.PARAMETROS SET ABATE_GENERO_NAO_NEGOCIADO = 1");
  auto& u = Le("1053100012345671");
  EXPECT_EQ(descricoes(AcessoTela::Generos(u)), (std::vector<std::string>{"Boi", "Búfalo", "Garrote", "Vaca"}));
  Componente<forms::TEdit>(u, "edtIdade").SetText("1");
  AcessoTela::edtIdadeExit(u);
  EXPECT_EQ(descricoes(AcessoTela::Generos(u)), std::vector<std::string>{"Búfalo"});
}

// The document's months choose the band whose genders are offered; months outside every band
// offer the genders of any band, an age code without band none.
TEST_P(Classificacao, GendersOfTheDocumentsMonths) {
  Sql("INSERT INTO MORVA_PEC.GENERO_IDADE (ID_GENERO_IDADE, ID_GENERO, ID_IDADE) VALUES (1, 1, 3)");
  Com("1", ", ABATE_GENERO_NAO_NEGOCIADO", ", 1");
  struct Caso {
    int meses;
    size_t generos;
  };
  for (const Caso& c : {Caso{30, 2}, Caso{20, 0}, Caso{200, 2}}) {
    SCOPED_TRACE(c.meses);
    Sql("UPDATE MORVA_PEC.DIA SET IDADE_MESES = :m WHERE ID_DIA = 1", {{"m", Value(c.meses)}});
    auto& t = Le("1053100012345671");
    EXPECT_EQ(static_cast<size_t>(AcessoTela::Generos(t).RecordCount()), c.generos);
  }
}

TEST_P(Classificacao, LeavingTheGenderListWithAGenderNotAllowedForTheAgeClearsTheAge) {
  Sql("INSERT INTO MORVA_PEC.GENERO_IDADE (ID_GENERO_IDADE, ID_GENERO, ID_IDADE) VALUES (1, 1, 2)");
  Com("1");
  struct Caso {
    int faixa;
    bool limpa;
  };
  for (const Caso& c : {Caso{2, false}, Caso{3, true}}) {
    SCOPED_TRACE(c.faixa);
    auto& t = Le("1053100012345671");
    Componente<forms::TLookupList>(t, "DBLkGenero").SetKeyValue(Value(1));  // Boi, chosen while the band was 2
    Componente<forms::TEdit>(t, "edtIdade").SetText(std::to_string(c.faixa));
    AcessoTela::RegistroAbate(t).idade.idFaixa = Value(c.faixa);
    AcessoTela::RegistroAbate(t).idade.codigoFaixa = Value(c.faixa);
    t.Type(F(9));
    ASSERT_TRUE(Componente<forms::TLookupList>(t, "DBLkGenero").Focused());
    AcessoTela::DBLkGeneroExit(t);
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtIdade").Text().empty(), c.limpa);
    EXPECT_EQ(Componente<forms::TLabel>(t, "lblDescricaoIdadeMeses").caption.empty(), c.limpa);
    EXPECT_EQ(t.Registro().idade.idFaixa.IsNull(), c.limpa);
    EXPECT_EQ(t.Registro().idade.codigoFaixa.IsNull(), c.limpa);
  }
}

TEST_P(Classificacao, WeighingClassAndTheGendersSex) {
  Sql("INSERT INTO MORVA_PEC.CLASSIFICACAO_PESAGEM (ID_CLASSIFICACAO_PESAGEM, CODIGO_EMPRESA, ID_ESPECIE_GADO) "
      "VALUES (1, 1, 1), (2, 2, 2)");
  Com("2");
  auto& t = Le("1053100012345671");
  struct Caso {
    int empresa, genero;
    bool existe;
  };
  for (const Caso& c : {Caso{1, 1, true}, Caso{1, 2, false}, Caso{2, 2, true}, Caso{2, 99, false}})
    EXPECT_EQ(AcessoTela::ExisteClassificacaoPesagem(t, Value(c.empresa), Value(c.genero)), c.existe) << c.empresa << c.genero;
  struct Sexo {
    int genero;
    const char* sexo;
    bool confere;
  };
  for (const Sexo& c : {Sexo{1, "M", true}, Sexo{1, "F", false}, Sexo{2, "F", true}, Sexo{99, "F", true}})
    EXPECT_EQ(AcessoTela::SexoConfereGenero(t, Value(c.genero), c.sexo), c.confere) << c.genero << c.sexo;

  // The confirmation refuses them in that order: the weighing class, then the sex.
  struct Confirma {
    int genero;
    const char* sexo;
    const char* mensagem;
    int passo;
  };
  const Confirma casos[] = {
      {2, "F", "Não existe Classificação Pesagem para o Gênero Selecionado!", passo::Genero},
      {1, "F", "Sexo informado difere do Sexo do Gênero Selecionado!", passo::Sexo},
  };
  for (const Confirma& c : casos) {
    Componente<forms::TEdit>(t, "edtSexo").SetText(c.sexo);
    AcessoTela::ValidaSexo(t);
    AcessoTela::RegistroAbate(t).especie.idEspecieGado = Value(c.genero);
    AcessoTela::btnConfirmaClick(t);
    EXPECT_EQ(Mensagem(), c.mensagem);
    EXPECT_EQ(CorMensagem(), Red);
    EXPECT_EQ(Passo(), c.passo);
  }
}

TEST_P(Classificacao, SlaughterLineOfTheBreed) {
  Sql("INSERT INTO MORVA_PEC.LINHA_ABATE (ID_LINHA_ABATE, DESCRICAO, PADRAO) VALUES (2, 'Linha 2', 0)");
  Sql("INSERT INTO MORVA_PEC.RACA (ID_RACA, CODIGO_RACA, DESCRICAO, ID_LINHA_ABATE) VALUES "
      "(3, '30', 'Brangus', 2), (4, '40', 'Mestiço', NULL)");
  Com("2");
  auto& t = Le("1053100012345671");
  EXPECT_EQ(t.Registro().idLinhaAbate.ToInt64(), 1);  // the document's Nelore
  struct Caso {
    Value raca;
    int linha;
  };
  for (const Caso& c : {Caso{Value(3), 2}, Caso{Value(4), 1}, Caso{Value::Null(), 1}}) {
    Componente<forms::TLookupList>(t, "dblkRaca").SetKeyValue(c.raca);
    AcessoTela::ValidaRaca(t);
    EXPECT_EQ(t.Registro().idLinhaAbate.ToInt64(), c.linha) << c.raca.ToText();
  }
  // Without a default line a breed without line keeps the line it had.
  Sql("UPDATE MORVA_PEC.LINHA_ABATE SET PADRAO = 0");
  Componente<forms::TLookupList>(t, "dblkRaca").SetKeyValue(Value(3));
  AcessoTela::ValidaRaca(t);
  Componente<forms::TLookupList>(t, "dblkRaca").SetKeyValue(Value(4));
  AcessoTela::ValidaRaca(t);
  EXPECT_EQ(t.Registro().idLinhaAbate.ToInt64(), 2);
}

TEST_P(Classificacao, BreedAgainstTheDocument) {
  Com("2");
  auto& t = Le("1053100012345671");  // Nelore
  Componente<forms::TLookupList>(t, "dblkRaca").SetKeyValue(Value(2));
  int key = forms::vk::Return;
  AcessoTela::dblkRacaKeyDown(t, key);
  EXPECT_TRUE(t.Registro().anomalias.raca.desclassificado);
  EXPECT_EQ(t.Registro().raca.descricao.ToText(), "Angus");
  Componente<forms::TLookupList>(t, "dblkRaca").SetKeyValue(Value(1));
  AcessoTela::ValidaRaca(t);
  EXPECT_FALSE(t.Registro().anomalias.raca.desclassificado);
}

TEST_P(Classificacao, TypificationAndQualityOnlyWhenTheirRowIsShown) {
  for (int mostra : {1, 0}) {
    SCOPED_TRACE(mostra);
    Sql("DELETE FROM MORVA_PEC.PARAMETROS");
    Com("2", ", NAO_ALTERA_CLASSIF_PONTO_ANT", ", " + std::to_string(mostra));
    auto& t = Le("1053100012345671");
    t.ProcessaLeitura("T2");
    t.ProcessaLeitura("Q1");
    EXPECT_EQ(t.Registro().Tipificacao.idTipificacao.IsNull(), !mostra);
    EXPECT_EQ(t.Registro().Qualidade.idQualidade.IsNull(), !mostra);
    if (mostra) {
      EXPECT_EQ(t.Registro().Tipificacao.descricao.ToText(), "Castrado");
      EXPECT_EQ(t.Registro().Qualidade.descricao.ToText(), "Boa");
    }
    // Enter in the list confirms it the same way.
    AcessoTela::RegistroAbate(t).Tipificacao.idTipificacao = Value(1);
    int key = forms::vk::Return;
    AcessoTela::DBLkTipificacaoKeyDown(t, key);
    EXPECT_EQ(t.Registro().Tipificacao.idTipificacao.IsNull(),
              !mostra || Componente<forms::TLookupList>(t, "DBLkTipificacao").KeyValue().IsNull());
  }
}

TEST_P(Classificacao, TypeAheadInTheLists) {
  Com("2");
  auto& t = Le("1053100012345671");
  t.Type(F(7));
  ASSERT_TRUE(Componente<forms::TLookupList>(t, "dblkRaca").Focused());
  struct Passo {
    int tecla;
    const char* raca;
    const char* buffer;
  };
  const Passo passos[] = {
      {'A', "Angus", "A"},
      {'X', "Angus", "AX"},  // no breed starts so: the choice stays
      {forms::vk::Left, "Angus", ""},
      {'N', "Nelore", "N"},
      {'E', "Nelore", "NE"},
  };
  for (const Passo& p : passos) {
    t.Type(p.tecla);
    EXPECT_EQ(Componente<forms::TLookupList>(t, "dblkRaca").Text(), p.raca) << p.tecla;
    EXPECT_EQ(AcessoTela::PesquisaRaca(t), p.buffer) << p.tecla;
  }
  // Leaving and entering again starts a new search.
  t.Type(F(9));
  EXPECT_TRUE(AcessoTela::PesquisaGenero(t).empty());
  t.Type(F(7));
  EXPECT_TRUE(AcessoTela::PesquisaRaca(t).empty());

  // The reasons box holds codes and searches their descriptions.
  int f8 = F(8);
  AcessoTela::FormKeyDown(t, f8, {});
  auto& motivos = Componente<forms::TCheckListBox>(t, "dblkDesclassificacao");
  ASSERT_TRUE(motivos.Focused());
  t.Type('H');
  ASSERT_GE(motivos.itemIndex, 0);
  EXPECT_EQ(motivos.items[motivos.itemIndex].text, "HEMATOMA");
  t.Type('C');  // "HC": nothing, the item stays
  EXPECT_EQ(motivos.items[motivos.itemIndex].text, "HEMATOMA");
  motivos.CloseUp();
  EXPECT_TRUE(AcessoTela::PesquisaMotivo(t).empty());
}

TEST_P(Classificacao, ManualDisqualificationFollowsTheCheckedItems) {
  Com("2");
  auto& t = Le("1053100012345671");
  int f8 = F(8);
  AcessoTela::FormKeyDown(t, f8, {});  // the form's F8 fills the box again
  ASSERT_FALSE(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items.empty());
  Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items[0].checked = true;
  AcessoTela::dblkDesclassificacaoExit(t);
  EXPECT_TRUE(t.Registro().anomalias.desclassificadoCanaleta);
  Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").CheckAll(false);
  AcessoTela::dblkDesclassificacaoExit(t);
  EXPECT_FALSE(t.Registro().anomalias.desclassificadoCanaleta);
  // Enter marks it; the box left on the way (fields idle) keeps it while an item is checked.
  Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items[1].checked = true;
  int key = forms::vk::Return;
  AcessoTela::dblkDesclassificacaoKeyDown(t, key);
  EXPECT_TRUE(t.Registro().anomalias.desclassificadoCanaleta);
  EXPECT_EQ(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").color, forms::colors::Red);
  EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), "EX");  // the line's reasons are anomaly rows only
}

TEST_P(Classificacao, ResultOfTheClassification) {
  Com("2");
  auto& t = Le("1053100012345671");
  // The rule over the screen's acronyms and its anomalies as read, marked per case.
  TAnomalia a = t.Registro().anomalias;
  struct Caso {
    const char* numero;
    std::function<void()> marca;
    const char* resultado;
  };
  auto conta = [](TAnomaliaItem& i) { i.validar = i.desclassificado = true; };
  const Caso casos[] = {
      {"1053100012345671", [] {}, "EX"},
      {"SB", [&] { conta(a.sexo); }, "NR"},
      {"NR", [] {}, "NR"},
      {"SB-EX", [&] { conta(a.DIA); }, "EX"},
      {"1053100012345671", [&] { conta(a.DIA); }, "NE"},
      {"1053100012345671", [&] { conta(a.raca); }, "NE"},
      {"1053100012345671", [&] { conta(a.cronologia); }, "NE"},
      {"1053100012345671", [&] { a.idade.desclassificado = true; a.idade.validar = false; }, "EX"},
      {"1053100012345671", [&] { a.validarPreAbate = a.desclassificadoPreAbate = true; }, "NE"},
      {"1053100012345671", [&] { a.validarPreAbate = false; a.desclassificadoPreAbate = true; }, "EX"},
      {"1053100012345671", [&] { conta(a.sexoRecebimento); a.desclassificadoCanaleta = true; }, "EX"},
  };
  for (const Caso& c : casos) {
    for (TAnomaliaItem* i : {&a.DIA, &a.sexo, &a.idade, &a.raca, &a.cronologia, &a.sexoRecebimento})
      i->validar = i->desclassificado = false;
    a.validarPreAbate = a.desclassificadoPreAbate = a.desclassificadoCanaleta = false;
    c.marca();
    EXPECT_EQ(ResultadoClassificacao(c.numero, AcessoTela::Siglas(t), a), c.resultado) << c.numero;
  }
}

MORVA_INSTANTIATE_BACKENDS(Classificacao);

}  // namespace
}  // namespace morva::test
