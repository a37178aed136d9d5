// Start-up: parameters, the screen's layout by them, and the start-up failures.
#include <gtest/gtest.h>

#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using controlpoint::passo::Lote;
using forms::colors::Silver;

// Adds nothing to the shared fixture; the separate type gives these tests a suite name of their
// own for the backend instantiation at the end. A test inserts its parameter rows before Abre,
// because the expectations are about what the screen read while opening.
class Inicializacao : public PontoControleFixture {};

// Switches must come back null here, not 0, while a few settings still get a value without a row:
// both printer ports, the company, the station and the slaughter sequence type "E".
TEST_P(Inicializacao, WithoutAParametersRowEverySwitchIsOff) {
  auto& t = Abre();
  EXPECT_TRUE(AcessoTela::ParametrosTela(t).utilizaSeqLoteAutomatica.IsNull());
  EXPECT_TRUE(AcessoTela::ParametrosTela(t).pontoLeituraCracha.IsNull());
  EXPECT_EQ(AcessoTela::ParametrosTela(t).portaImpressora, "TSPRN");
  EXPECT_EQ(AcessoTela::ParametrosTela(t).portaImpressoraCouro, "TSPRN");
  EXPECT_EQ(AcessoTela::ParametrosTela(t).defaultCompany.ToInt64(), 1);
  EXPECT_EQ(AcessoTela::ParametrosTela(t).estacao.ToText(), kEstacao);
  EXPECT_EQ(AcessoTela::ParametrosTela(t).tipo_sequencia_abate.ToText(), "E");
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblCracha").caption, "Etiqueta");
  EXPECT_EQ(Componente<forms::TPanel>(t, "pnlAtalhoCracha").caption, "");
  EXPECT_FALSE(Componente<forms::TButton>(t, "B_Impressora").visible);
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlGeneroCarimbo").visible);  // neither gender nor stamp
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlTipificacaoQualidade").visible);
  // 664 is the height without the typification row; TypificationRowAndHeights expects 742 with it,
  // so the row accounts for 78.
  EXPECT_EQ(t.height, 664);
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlSequenciasGeradas").visible);
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlAvisoPontoCracha").visible);
  // The lot step is armed: F3 highlighted, the lot labels unknown.
  EXPECT_EQ(Passo(), Lote);
  EXPECT_FALSE(t.Operacao().selecionouLoteAbate);
  EXPECT_EQ(Componente<forms::TPanel>(t, "pnlAtalhoLote").color, (forms::Color{0xF7EAA4}));
  EXPECT_EQ(Componente<forms::TPanel>(t, "pnlAtalhoBrinco").color, Silver);
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblSeqLote").caption, "?");
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblQuantidade").caption, "?");
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblHabilitacao").caption, "?");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "?");
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtDataAbate").Text(), "15/12/2026");
  // The age legend comes from the bands, replacing the designed lines.
  EXPECT_EQ(Componente<forms::TMemo>(t, "mmLegendaIdade").lines,
            (std::vector<std::string>{"1 - Até 12 meses", "2 - 13 a 24 meses", "3 - 25 a 36 meses"}));
  // The reasons shown at the line; the start state leaves the box empty until F8.
  ASSERT_EQ(AcessoTela::MotivosDesclassificacao(t).RecordCount(), 2);
  EXPECT_EQ(AcessoTela::MotivosDesclassificacao(t).TextAt(0, 0), "CONTUSAO");
  EXPECT_EQ(AcessoTela::MotivosDesclassificacao(t).TextAt(1, 0), "HEMATOMA");
  EXPECT_TRUE(Componente<forms::TCheckListBox>(t, "dblkDesclassificacao").items.empty());
  // The reason acronyms are already in the record before any lot is chosen.
  EXPECT_EQ(t.Registro().anomalias.DIA.siglaMotivo, "B#D.I.A.");
  EXPECT_EQ(t.Registro().anomalias.sexoRecebimento.siglaMotivo, "S#RECEB");
}

TEST_P(Inicializacao, AParametersRowSwitchesTheScreen) {
  // Columns and values pair by position: the method gets 'C', and the last two columns, the
  // typification switch and the tolerance, get NULL. That differs from the test above, where the
  // whole row is absent.
  Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, INFORMA_GENERO_PRIMEIRO_PONTO, "
             "INFORMAR_VEICULO_PONTO1, EXIBIR_QUADRO_PONTO1, NAO_ALTERA_CLASSIF_PONTO_ANT, TOLERANCIA_MES",
             "1, 'C', 1, 1, 1, NULL, NULL");
  // The station's row is keyed by kEstacao, the same station the screen reports as its own, and
  // has to exist before the screen opens.
  Sql("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, TIPO_LEITOR, TERMINAL_SEM_PORTA_SERIAL, "
      "ATIVA_LEITOR_2) VALUES (:e, 1, 'L', 1, 1)",
      {{"e", Value(kEstacao)}});
  auto& t = Abre();
  // Method 'C' is what turns the label into "Crachá" and gives the panel its F4 caption; with no
  // row, or with method 'E', the label reads "Etiqueta".
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblCracha").caption, "Crachá");
  EXPECT_EQ(Componente<forms::TPanel>(t, "pnlAtalhoCracha").caption, "F4");
  EXPECT_EQ(AcessoTela::ParametrosTela(t).tipo_leitor.ToText(), "L");
  // Null tolerance and typification switch read as 0.
  EXPECT_EQ(AcessoTela::ParametrosTela(t).tolerancia_mes.ToInt64(), 0);
  EXPECT_EQ(AcessoTela::ParametrosTela(t).NaoAlteraClassifPontoAnt.ToInt64(), 0);
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlGeneroCarimbo").visible);
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlGeneroContainer").visible);
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlCarimboContainer").visible);
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlSequenciasGeradas").visible);
  // The generated-sequences panel widens the form by exactly its own width from a base of 700, and
  // the sum must still fit in 1024.
  EXPECT_EQ(t.width, 700 + Componente<forms::TPanel>(t, "pnlSequenciasGeradas").width);
  EXPECT_LE(t.width, 1024);
  // The RFID reader of the station: field, button and lamp shown; the badge keeps its width.
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlRFID").visible);
  EXPECT_TRUE(Componente<forms::TButton>(t, "btnLeitorRFID").visible);
  EXPECT_TRUE(Componente<forms::TLamp>(t, "ComLedRFID").visible);
  // Badge and RFID panels share one row: their widths plus a gap of 8 fill 688, so widening one
  // means narrowing the other.
  EXPECT_EQ(Componente<forms::TPanel>(t, "pnlCracha").width + 8 + Componente<forms::TPanel>(t, "pnlRFID").width, 688);
}

TEST_P(Inicializacao, TypificationRowAndHeights) {
  Parametros("NAO_ALTERA_CLASSIF_PONTO_ANT, INFORMA_GENERO_PRIMEIRO_PONTO, INFORMAR_VEICULO_PONTO1", "1, 1, 0");
  auto& t = Abre();
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlTipificacaoQualidade").visible);
  EXPECT_EQ(t.height, 742);
  // Gender without stamp: the gender half takes the stamp half's room.
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlCarimboContainer").visible);
  // The two halves are 338 and 348 wide; alone, the gender half takes both plus 10, which makes
  // 696.
  EXPECT_EQ(Componente<forms::TPanel>(t, "pnlGeneroContainer").width, 338 + 348 + 10);
  // Nothing lies outside the form, nothing overlaps the rows below it.
  for (const forms::TControl* c : t.Children()) {
    // Hidden controls may keep any position, and a timer takes no room on the form, so neither is
    // measured.
    if (!c->visible || c->kind == forms::Kind::Timer) continue;
    EXPECT_LE(c->left + c->width, t.width) << c->name;
    EXPECT_LE(c->top + c->height, t.height) << c->name;
  }
  const auto& tipificacao = Componente<forms::TPanel>(t, "pnlTipificacaoQualidade");
  // The footer has to start at or below the bottom edge of the typification row, otherwise the
  // added row would cover it.
  EXPECT_GE(Componente<forms::TPanel>(t, "pnlRodape").top, tipificacao.top + tipificacao.height);
}

TEST_P(Inicializacao, StampWithoutGenderMovesTheStampLeft) {
  Parametros("INFORMA_GENERO_PRIMEIRO_PONTO, INFORMAR_VEICULO_PONTO1, PONTO_LEITURA_CRACHA_RASTREAB", "0, 1, 2");
  auto& t = Abre();
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlGeneroContainer").visible);
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlCarimboContainer").visible);
  // With the gender half hidden the stamp half starts at the left edge, and its width becomes 348
  // + 338 + 3 = 689.
  EXPECT_EQ(Componente<forms::TPanel>(t, "pnlCarimboContainer").left, 0);
  EXPECT_EQ(Componente<forms::TPanel>(t, "pnlCarimboContainer").width, 348 + 338 + 3);
  // Badge read at point 2: its notice is shown and the badge panel is disabled.
  EXPECT_TRUE(Componente<forms::TPanel>(t, "pnlAvisoPontoCracha").visible);
  EXPECT_FALSE(Componente<forms::TPanel>(t, "pnlCracha").enabled);
}

TEST_P(Inicializacao, PrinterButtonOnlyForTheLabelMethodAtThisPoint) {
  // Both values matter to this case: 1 has the badge read at this point and 'E' is the label
  // method. The button stays hidden when there is no row at all.
  Parametros("PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE", "1, 'E'");
  auto& t = Abre();
  EXPECT_TRUE(Componente<forms::TButton>(t, "B_Impressora").visible);
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblCracha").caption, "Etiqueta");
}

// The title names the company; a company without its parameter row says so in red, and the
// screen still opens with every switch off.
TEST_P(Inicializacao, TheTitleNamesTheCompanyAndMissingParametersAreSaid) {
  struct Caso {
    const char* caso;
    bool parametros;
    const char* sql;  // changes the company's row first
    const char* titulo;
  };
  // The order of the cases matters, since changes to the company row stay from one to the next.
  // The first sets the trade name, the second clears it so the legal name "Um" shows, and the
  // third clears the legal name too, leaving only the number.
  const Caso casos[] = {
      {"row, trade name", true, "UPDATE MORVA_FIS.EMPRESA SET NOME_FANTASIA = 'Boa Vista' WHERE CODIGO_EMPRESA = 1",
       "Ponto de Controle da Rastreabilidade #1 - Boa Vista (empresa 1)"},
      {"no parameters, legal name", false, "UPDATE MORVA_FIS.EMPRESA SET NOME_FANTASIA = NULL WHERE CODIGO_EMPRESA = 1",
       "Ponto de Controle da Rastreabilidade #1 - Um (empresa 1)"},
      {"no name", false, "UPDATE MORVA_FIS.EMPRESA SET RAZAO_SOCIAL = NULL WHERE CODIGO_EMPRESA = 1",
       "Ponto de Controle da Rastreabilidade #1 - empresa 1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    // Clears the row left by the previous case; without this the cases that expect no parameters
    // would still find one.
    Sql("DELETE FROM MORVA_PEC.PARAMETROS");
    if (c.parametros) Parametros("METODO_IDENTIFICA_ANIMAL_ABATE", "'C'");
    if (c.sql) Sql(c.sql);
    auto& t = Abre();
    EXPECT_EQ(t.caption, c.titulo);
    const std::string aviso = "Empresa 1 sem parâmetros do Ponto de Controle (MORVA_PEC.PARAMETROS)";
    if (c.parametros) {
      EXPECT_EQ(t.LinhaMensagem().caption.find(aviso), std::string::npos) << t.LinhaMensagem().caption;
    } else {
      // rfind with position 0 matches only at the start, so the notice must come first but other
      // text may follow it. The branch above uses find, because there the notice must not appear
      // anywhere.
      EXPECT_EQ(t.LinhaMensagem().caption.rfind(aviso, 0), 0u) << t.LinhaMensagem().caption;
      EXPECT_EQ(t.LinhaMensagem().font.color, forms::colors::Red);
      EXPECT_EQ(Componente<forms::TLabel>(t, "lblCracha").caption, "Etiqueta");
      EXPECT_EQ(t.Operacao().atalhoAcionado, controlpoint::passo::Lote);
    }
  }
}

// Each start-up failure: the ignored ones leave defaults, the others stop the start-up there.
TEST_P(Inicializacao, StartUpFailures) {
  // Each case names the table to take away, whether FormShow must throw, and a check of how far
  // the start-up got.
  struct Caso {
    const char* tabela;
    bool para;  // the start-up stops with the error
    std::function<void(controlpoint::TF_PontoControleRastreabilidade1&)> verifica;
  };
  // The checks show where each stop falls. Without IDADE the legend ends up empty, but without
  // RACA it still has its eight designed lines, so the start-up stopped before rebuilding it.
  // Without CONFIG_MORVA the breeds are still empty.
  const Caso casos[] = {
      {"MORVA_PEC.IDADE", false,
       [](auto& t) { EXPECT_TRUE(Componente<forms::TMemo>(t, "mmLegendaIdade").lines.empty()); }},
      {"MORVA_PCP.PACOTE_GRF", false,
       [](auto& t) { EXPECT_FALSE(Componente<forms::TButton>(t, "B_CarregarGRF").visible); }},
      {"MORVA_PEC.PARAMETROS", false, [](auto& t) {
         EXPECT_TRUE(AcessoTela::ParametrosTela(t).pontoLeituraCracha.IsNull());
         EXPECT_EQ(Componente<forms::TLabel>(t, "lblCracha").caption, "Etiqueta");
       }},
      {"MORVA_PEC.RACA", true,
       [](auto& t) { EXPECT_EQ(Componente<forms::TMemo>(t, "mmLegendaIdade").lines.size(), 8u); }},
      {"MORVA_PCP.PARAMETRO_BALANCA", true, [](auto& t) {
         EXPECT_TRUE(AcessoTela::ParametrosTela(t).tipo_leitor.IsUnassigned());  // its own query failed silently first
       }},
      {"MORVA.CONFIG_MORVA", true, [](auto& t) { EXPECT_TRUE(AcessoTela::Racas(t).IsEmpty()); }},
  };
  Parametros("METODO_IDENTIFICA_ANIMAL_ABATE", "'C'");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tabela);
    const std::string tabela = c.tabela;
    // The schema keeps its dot: "MORVA_PEC.IDADE" splits into "MORVA_PEC." and "IDADE".
    const std::string esquema = tabela.substr(0, tabela.find('.') + 1);
    const std::string nome = tabela.substr(tabela.find('.') + 1);
    // SQLite keeps schemas in the table's name; PostgreSQL renames within the schema.
    const std::string novo = (GetParam() == "sqlite" ? esquema : "") + nome;
    // For IDADE the new name is "MORVA_PEC.IDADE_X" on SQLite and "IDADE_X" on PostgreSQL. Queries
    // on the old name then fail as if the table did not exist.
    Sql("ALTER TABLE " + tabela + " RENAME TO " + novo + "_X");
    // The screen is built here instead of through Abre so that FormShow can be called inside the
    // throw checks. The clock is replaced before that call, and assigning tela_ destroys the
    // previous case's screen.
    tela_ = std::make_unique<controlpoint::TF_PontoControleRastreabilidade1>(Db());
    tela_->relogioServidor = [](db::Connection&) { return Dia(); };
    if (c.para) {
      EXPECT_ANY_THROW(AcessoTela::FormShow(*tela_));
      EXPECT_EQ(tela_->Operacao().atalhoAcionado, 0);  // the workflow was not started
    } else {
      EXPECT_NO_THROW(AcessoTela::FormShow(*tela_));
      EXPECT_EQ(tela_->Operacao().atalhoAcionado, controlpoint::passo::Lote);
    }
    // Runs while the table is still renamed, so the check sees the state the failure left.
    c.verifica(*tela_);
    // The table must get its name back before the next case, or two tables would be missing at
    // once. The checks above are EXPECT, not ASSERT, so a failed one still reaches this line.
    Sql("ALTER TABLE " + tabela + "_X RENAME TO " + novo);
  }
}

// Runs the suite once per backend; GetParam above returns the backend's name.
MORVA_INSTANTIATE_BACKENDS(Inicializacao);

}  // namespace
}  // namespace morva::test
