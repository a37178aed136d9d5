// Ear tags read on the demo plant: the numbers its loader names for each rule, typed, through
// reader 1 and as six-digit SISBOV parts.
#include <gtest/gtest.h>

#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "tests/controlpoint/PlantaDemoFixture.h"
#include "tests/support/AcessoTela.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/TestDatabase.h"
#include "ui/TF_Aviso.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;
using forms::colors::Red;
// Function keys count from 1, so F(3) is F1 + 2, the lot key.
constexpr int F(int n) { return forms::vk::F1 + n - 1; }

// The day serves both as the screen's server clock and as the date bound in the slaughter query,
// so the two cannot drift apart.
const DateTime kDia = DateTime::FromDate(2026, 12, 15);

// Drives the real screen over the demo plant: Exemplo looks up a number by its description, Abre
// opens a fresh screen for a company, and the modal handler answers whatever dialog comes up so
// that no test waits for an operator. Notices are kept in avisos_ for the tests to count.
class LeiturasDemo : public PlantaDemoFixture {
 protected:
  void SetUp() override {
    PlantaDemoFixture::SetUp();
    if (IsSkipped()) return;
    services_.onModal = [this](forms::TForm& f) {
      if (f.name == "F_Aviso") {
        auto& a = static_cast<ui::TF_Aviso&>(f);
        avisos_.push_back(a.lblAviso.caption);
        f.DispatchClick(a.btnOk);
        return;
      }
      // Whatever is not F_Aviso is taken to be the lot dialog, so a test that brings up another
      // kind of form needs its own branch before this cast.
      auto& d = static_cast<TF_PontoControlePesquisaLote&>(f);
      d.Q_PesquisaLote.SetRecNo(1);  // the day's first lot
      d.Type(forms::vk::Return);
    };
  }
  // Matches the start of the description and returns the first hit. A miss fails the test but does
  // not stop it: the caller goes on with an empty number.
  std::string Exemplo(const std::string& prefixo) {
    for (const auto& [o_que, numero] : resumo_.examples)
      if (o_que.rfind(prefixo, 0) == 0) return numero;
    ADD_FAILURE() << "no example " << prefixo;
    return "";
  }
  // Company 1: the lot is chosen with F3 (its first lot, destination UE), comparing mode.
  TF_PontoControleRastreabilidade1& Abre(const char* empresa = "1") {
    // The old screen was built on the library's connection, so it goes before the library is
    // opened again. References from an earlier Abre are dead from here on.
    tela_.reset();
    library_.Open(database_->params(), empresa);
    tela_ = std::make_unique<TF_PontoControleRastreabilidade1>(library_.DBXConnection());
    // Set before Show, so anything the screen reads while opening already sees kDia.
    tela_->relogioServidor = [](db::Connection&) { return kDia; };
    services_.Show(*tela_);
    if (std::string(empresa) == "1") tela_->Type(F(3));
    return *tela_;
  }
  // Cuts the six-digit part, leaving one last digit off in both lengths: 1053100012345671 has 16
  // characters and gives 234567 from position 9, while a 14-character number is cut from position
  // 7. A number shorter than 9 characters makes substr throw.
  static std::string Parte(const std::string& numero) {
    return numero.size() == 14 ? numero.substr(7, 6) : numero.substr(9, 6);
  }
  TGlobal_Library library_;
  ScriptedServices services_;
  // Declared after library_ and services_, so it is destroyed before the connection and the
  // services it uses.
  std::unique_ptr<TF_PontoControleRastreabilidade1> tela_;
  std::vector<std::string> avisos_;
};

TEST_P(LeiturasDemo, PenRegistrationsThatDifferMarkTheirField) {
  struct Caso {
    const char* exemplo;
    int vermelho;  // 0 sex, 1 age, 2 breed
  };
  const Caso casos[] = {{"Registro de curral difere em sexo", 0},
                        {"Registro de curral difere em faixa", 1},
                        {"Registro de curral difere em raça", 2}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.exemplo);
    auto& t = Abre();
    t.LeitoresDaEstacao().ComDataPacket.OnPacket(Exemplo(c.exemplo));  // reader 1
    EXPECT_TRUE(t.Operacao().leuBrinco);
    EXPECT_EQ(t.LinhaMensagem().caption, "Brinco OK");
    // The order must follow the numbering of vermelho, which is compared with the index below.
    const forms::TControl* campos[] = {&Componente<forms::TEdit>(t, "edtSexo"),
                                       &Componente<forms::TEdit>(t, "edtIdade"),
                                       &Componente<forms::TLookupList>(t, "dblkRaca")};
    // Checks both ways: with vermelho 1 the age field must be red and the sex and breed fields
    // must not.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(campos[i]->color == Red, i == c.vermelho) << i;
    // The difference does not refuse the reading, which still says "Brinco OK"; it shows in the
    // classification.
    EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), "NE");
  }
}

TEST_P(LeiturasDemo, ADocumentWithPreSlaughterHistoryIsConfirmedWithItsReasonsAtThePen) {
  // Without the substitute EcoTrace service the demo's configuration would refuse every
  // confirmation (as a dead service should): the plant is taken here without it.
  auto c = database_->OpenRaw();
  // Deleted before Abre, so the library and the screen start without the integration.
  c->Execute("DELETE FROM MORVA_MAT.INTEGRACAO_RECURSO");
  c->Execute("DELETE FROM MORVA_MAT.INTEGRACAO_API");
  auto& t = Abre();
  t.ProcessaLeitura(Exemplo("D.I.A. com histórico pré-abate"));
  ASSERT_TRUE(t.Operacao().leuBrinco);
  t.Type(F(4));               // company 1 reads a badge at this point
  t.ProcessaLeitura("4321");
  t.Type(F(9));               // and the gender: the first of the list
  ASSERT_FALSE(AcessoTela::Generos(t).IsEmpty());
  // The key comes from the dataset's current row under the list's own keyField, so the test names
  // no column.
  Componente<forms::TLookupList>(t, "DBLkGenero")
      .SetKeyValue(AcessoTela::Generos(t).FieldValue(Componente<forms::TLookupList>(t, "DBLkGenero").keyField));
  t.Type(forms::vk::Return);
  t.Type(F(10));              // and the reception stamp: the first of the lot's
  ASSERT_FALSE(AcessoTela::Carimbos(t).IsEmpty());
  Componente<forms::TLookupList>(t, "dblkCarimbo")
      .SetKeyValue(AcessoTela::Carimbos(t).FieldValue(Componente<forms::TLookupList>(t, "dblkCarimbo").keyField));
  t.Type(forms::vk::Return);
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  ASSERT_EQ(t.LinhaMensagem().caption, "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  // The inner join gives one row per recorded reason, so a record without reasons comes back
  // empty. The classification repeats on each row, and reading it from the first is enough.
  DataSet r = library_.DBXConnection().Query(
      "SELECT R.RESULTADO_CLASSIFICACAO, H.PONTO_CONTROLE FROM MORVA_PEC.REGISTRO_ABATE R "
      "JOIN MORVA_PEC.HISTORICO_ANOMALIA H ON H.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE "
      "WHERE R.NUMERO_BRINCO = :b",
      {{"b", Value(Exemplo("D.I.A. com histórico pré-abate"))}});
  ASSERT_FALSE(r.IsEmpty());
  EXPECT_EQ(r.FieldText(0), "NE");
  bool curral = false;
  // Reasons from other control points may come first, so all rows are searched.
  for (r.First(); !r.Eof(); r.Next()) curral = curral || r.FieldText(1) == "CUR";
  EXPECT_TRUE(curral) << "no pre-slaughter reason recorded at the pen";
}

TEST_P(LeiturasDemo, ADocumentWithPreSlaughterHistory) {
  const std::string numero = Exemplo("D.I.A. com histórico pré-abate");
  // The full number and its six-digit part must end in the same state, with the full number in the
  // field.
  for (const std::string& lido : {numero, Parte(numero)}) {
    SCOPED_TRACE(lido);
    auto& t = Abre();
    t.Type(F(2));
    Componente<forms::TEdit>(t, "edtBrinco").SetText(lido);  // typed
    t.Type(forms::vk::Return);
    EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), numero);
    EXPECT_TRUE(t.Operacao().leuBrinco);
    EXPECT_EQ(t.LinhaMensagem().caption, "D.I.A. vencido na origem");
    EXPECT_TRUE(t.Registro().anomalias.desclassificadoPreAbate);
    EXPECT_EQ(AcessoTela::ResultadoClassificacao(t), "NE");
  }
}

TEST_P(LeiturasDemo, AnAmbiguousPartIsRefusedAndADocumentIsReadOnceADate) {
  auto& t = Abre();
  t.ProcessaLeitura(Exemplo("Parte SISBOV ambígua"));
  // Exactly one notice, already answered by the fixture's handler, and no animal identified.
  ASSERT_EQ(avisos_.size(), 1u);
  EXPECT_FALSE(t.Operacao().leuBrinco);
  // The lot's first animals are slaughtered already.
  const DataSet feito = library_.DBXConnection().Query(
      "SELECT NUMERO_BRINCO FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :d AND CODIGO_EMPRESA = 1 "
      "ORDER BY ID_REGISTRO_ABATE",
      {{"d", Value(kDia)}});
  ASSERT_GT(feito.RecordCount(), 0);
  // Company 1 in the query is the one Abre opens by default, so this number was already
  // slaughtered on the screen's own date.
  t.ProcessaLeitura(feito.TextAt(0, 0));
  EXPECT_EQ(t.LinhaMensagem().caption, "Brinco já foi lido");
  EXPECT_FALSE(Componente<forms::TButton>(t, "btnConfirma").enabled);
}

TEST_P(LeiturasDemo, APartSharedWithAnOldDocumentTakesTheNewest) {
  auto& t = Abre("2");  // the schedule's lot, whose fourth document has the part
  ASSERT_TRUE(t.Operacao().selecionouLoteAbate);
  t.ProcessaLeitura(Exemplo("Parte SISBOV repetida"));
  // Unlike the ambiguous part, this one is settled without asking the operator.
  EXPECT_TRUE(avisos_.empty());
  EXPECT_TRUE(t.Operacao().leuBrinco);
  EXPECT_FALSE(t.Registro().DIA.idDIA.IsNull());
  // The example is itself only the six digits, so the field must now hold a full number whose part
  // matches it.
  EXPECT_EQ(Parte(Componente<forms::TEdit>(t, "edtBrinco").Text()), Exemplo("Parte SISBOV repetida"));
}

// gtest runs a TEST_P suite only once it is instantiated; without this line none of the tests
// above would run.
MORVA_INSTANTIATE_BACKENDS(LeiturasDemo);

}  // namespace
}  // namespace morva::test
