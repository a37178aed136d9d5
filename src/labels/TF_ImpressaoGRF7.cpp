/*
 * Shows graphics packages and layouts in two tabs, lets the operator tick packages and opens the
 * sending screen with their files. Selections reach the SQL through the scratch table CLAUSULA_IN:
 * key 99 holds layout ids that are read here and cleared by the exit button, and key 1 holds the
 * ticked packages, refilled at each confirmation. The ticks live in the SELECIONADO column of
 * Q_Grf, which the grid, the mark buttons and the confirmation share. The file list built here,
 * Q_GrfItem, is then worked on directly by the sending screen.
 */
#include "labels/TF_ImpressaoGRF7.h"

#include "host/Utilitarios.h"
#include "labels/PortasImpressao.h"
#include "labels/TF_ImpressaoGRF7_Enviar.h"
#include "labels/TF_PortaImpressao7.h"
#include "platform/db/Connection.h"
#include "platform/forms/ScreenServices.h"

namespace morva::labels {

using namespace forms;

namespace {
// The constant 0 gives the grid an unticked mark column that the package table does not supply;
// FormShow and the mark buttons change it in the data set.
constexpr const char* kGrf = "SELECT 0 SELECIONADO, P.* FROM MORVA_PCP.PACOTE_GRF P ORDER BY P.ID_PACOTE_GRF";
constexpr const char* kLayout =
    "SELECT LE.ID_LAYOUT_EXP, LE.DESCRICAO FROM MORVA_VEN.LAYOUT_EXP LE "
    " WHERE LE.ID_LAYOUT_EXP IN (SELECT C.NUMERO FROM MORVA.CLAUSULA_IN C WHERE C.CHAVE = 99) "
    " ORDER BY LE.ID_LAYOUT_EXP";
// The order must stay that of kGrf, since FormShow walks both results side by side.
constexpr const char* kExpGrf =
    "SELECT EXG.ID_PACOTE_GRF FROM MORVA_VEN.LAYOUT_EXP_GRF EXG "
    " WHERE EXG.ID_LAYOUT_EXP IN (SELECT C.NUMERO FROM MORVA.CLAUSULA_IN C WHERE C.CHAVE = 99) "
    " ORDER BY EXG.ID_PACOTE_GRF";
// Files come ticked, and STATUS starts as 254 blanks, a place for the result the sending screen
// writes.
constexpr const char* kGrfItem =
    "SELECT 1 SELECIONADO, G.ID_ARQUIVOS_GRF, g.nome_arquivo, lpad(' ', 254) status, P.DESCRICAO DESCRICAO_PACOTE "
    "  FROM MORVA_PCP.ARQUIVOS_GRF G, MORVA_PCP.PACOTE_GRF P "
    " WHERE P.ID_PACOTE_GRF = G.ID_PACOTE_GRF "
    "   AND G.ID_PACOTE_GRF IN (SELECT C.NUMERO FROM MORVA.CLAUSULA_IN C WHERE C.CHAVE = 1) "
    " ORDER BY P.ID_PACOTE_GRF, G.ID_ARQUIVOS_GRF";

int Marca(const Value&) { return 1; }
int Desmarca(const Value&) { return 0; }
// Null counts as unticked, so it becomes 1, as 0 does; 1 becomes 0.
int Inverte(const Value& v) { return !v.IsNull() && v.ToDouble() != 0 ? 0 : 1; }
}  // namespace

TF_ImpressaoGRF7::TF_ImpressaoGRF7(db::Connection& conexao)
    : TCF_Single_Form7("F_ImpressaoGRF7"),
      btnConfirmar(&ToolBar1, "btnConfirmar"),
      btnPorta(&ToolBar1, "btnPorta"),
      PageControl1(this, "PageControl1"),
      tabPacotes(&PageControl1, "tabPacotes"),
      tabLayoutsUtilizados(&PageControl1, "tabLayoutsUtilizados"),
      grdGRF(&tabPacotes, "grdGRF"),
      b_SelecionarTodos(&tabPacotes, "b_SelecionarTodos"),
      b_DesmarcarTodos(&tabPacotes, "b_DesmarcarTodos"),
      b_InverterSelecao(&tabPacotes, "b_InverterSelecao"),
      grdLayout(&tabLayoutsUtilizados, "grdLayout"),
      conexao_(conexao) {
  caption = "Impressão Etiquetas GRF";
  width = 600;
  height = 420;
  Sair1().shortcutKey = vk::Escape;
  Sair1().shortcutShift = Shift{};
  auto botao = [this](TButton& b, const char* texto, const char* dica, int w) {
    b.caption = texto;
    b.hint = dica;
    b.flat = true;
    b.SetBounds(0, 0, w, 26);
    b.font = B_Sair.font;
  };
  botao(btnConfirmar, "&Arquivos", "Envia .GRF para a Impressora", 75);
  botao(btnPorta, "&Porta", "Porta Impressora", 65);
  btnConfirmar.OnClick = [this](TControl&) { btnConfirmarClick(); };
  btnPorta.OnClick = [this](TControl&) { btnPortaClick(); };
  PageControl1.SetBounds(0, 37, width, height - 37);
  tabPacotes.caption = "Pacotes";
  tabLayoutsUtilizados.caption = "Layouts Utilizados";
  grdGRF.SetBounds(0, 0, width - 8, height - 110);
  grdGRF.readOnly = false;
  grdGRF.columns = {{"SELECIONADO", "", 30, false, true},
                    {"ID_PACOTE_GRF", "Código Pacote", 100},
                    {"DESCRICAO", "Descrição Pacote", 400}};
  // The grids are given the addresses of the data sets, which are still unfilled here; FormShow
  // later assigns the query results to the same objects.
  grdGRF.SetData(&Q_Grf);
  b_SelecionarTodos.caption = "Selecionar Todos";
  b_DesmarcarTodos.caption = "Desmarcar Todos";
  b_InverterSelecao.caption = "Inverter Seleção";
  int x = 4;
  for (TButton* b : {&b_SelecionarTodos, &b_DesmarcarTodos, &b_InverterSelecao}) {
    b->SetBounds(x, height - 104, 120, 26);
    x += 126;
  }
  b_SelecionarTodos.OnClick = [this](TControl&) { b_SelecionarTodosClick(); };
  b_DesmarcarTodos.OnClick = [this](TControl&) { b_DesmarcarTodosClick(); };
  b_InverterSelecao.OnClick = [this](TControl&) { b_InverterSelecaoClick(); };
  grdLayout.SetBounds(0, 0, width - 8, height - 70);
  grdLayout.columns = {{"ID_LAYOUT_EXP", "Código", 80}, {"DESCRICAO", "Descrição", 400}};
  grdLayout.SetData(&Q_Layout);
  OnShow = [this](TForm&) { FormShow(); };
}

void TF_ImpressaoGRF7::FormShow() {
  Q_Grf = conexao_.Query(kGrf);
  Q_Layout = conexao_.Query(kLayout);
  // The tool bar in this order, from the left edge.
  btnConfirmar.left = 0;
  btnPorta.left = btnConfirmar.left + btnConfirmar.width;
  B_Sair.left = btnPorta.left + btnPorta.width;
  btnConfirmar.enabled = !Q_Grf.IsEmpty();
  if (!Q_Grf.IsEmpty()) {
    // Both lists are ordered by package: a package used by the layouts is ticked; one missing
    // from the packages stops the matching from there on.
    Q_ExpGRF = conexao_.Query(kExpGrf);
    Q_Grf.First();
    Q_ExpGRF.First();
    const int selecionado = Q_Grf.FieldIndex("SELECIONADO");
    for (int i = 0, n = Q_Grf.RecordCount(); i < n; ++i) {
      const std::string pacote = Q_Grf.FieldValue("ID_PACOTE_GRF").ToText();
      // An exhausted list yields empty text, so the remaining packages stay unticked.
      const std::string usado = Q_ExpGRF.IsEmpty() || Q_ExpGRF.Eof() ? "" : Q_ExpGRF.FieldValue("ID_PACOTE_GRF").ToText();
      // The second cursor moves on a match alone: with packages 1, 2, 3 and used 1, 3, package 1
      // is ticked, the cursor waits at 3 while 2 passes, then 3 is ticked.
      if (pacote == usado) {
        Q_Grf.SetFieldValue(selecionado, Value(1));
        Q_ExpGRF.Next();
      }
      Q_Grf.Next();
    }
    Q_Grf.First();
  }
  PageControl1.activePage = 0;
}

// Replaces the mark of each row by what the rule makes of it. The walk moves the data set's own
// current row, so it is put back on the first one at the end.
void TF_ImpressaoGRF7::MarcaTodos(int (*regra)(const Value&)) {
  const int selecionado = Q_Grf.FieldIndex("SELECIONADO");
  for (Q_Grf.First(); !Q_Grf.Eof(); Q_Grf.Next())
    Q_Grf.SetFieldValue(selecionado, Value(regra(Q_Grf.FieldValue(selecionado))));
  Q_Grf.First();
}

void TF_ImpressaoGRF7::b_SelecionarTodosClick() { MarcaTodos(Marca); }
void TF_ImpressaoGRF7::b_DesmarcarTodosClick() { MarcaTodos(Desmarca); }
void TF_ImpressaoGRF7::b_InverterSelecaoClick() { MarcaTodos(Inverte); }

void TF_ImpressaoGRF7::btnPortaClick() {
  TF_PortaImpressao7 porta;
  ScreenServices::Current().ShowModal(porta);
}

void TF_ImpressaoGRF7::btnConfirmarClick() {
  // Key 1 is emptied before it is filled, or packages of an earlier confirmation would be listed
  // again.
  LimpaClausulaIn(conexao_, 1);
  std::string porta;
  if (!LePortaGrafico(porta)) {
    ScreenServices::Current().MessageBox("A porta de impressão não foi selecionada!", "Erro", MsgIcon::Error,
                                         MsgButtons::Ok);
    return;
  }
  const int selecionado = Q_Grf.FieldIndex("SELECIONADO");
  for (Q_Grf.First(); !Q_Grf.Eof(); Q_Grf.Next())
    if (Q_Grf.FieldValue(selecionado).ToDouble() == 1)
      InsereClausulaIn(conexao_, 1, Value(Q_Grf.FieldValue("ID_PACOTE_GRF").ToDouble()));
  Q_Grf.First();
  // The statement reads the packages just stored under key 1, so it can run only after the loop.
  Q_GrfItem = conexao_.Query(kGrfItem);
  // An empty result covers both cases: no package ticked, and ticked packages that have no files.
  if (Q_GrfItem.IsEmpty()) {
    ScreenServices::Current().MessageBox("É Necessário selecionar ao menos um pacote com arquivo!", "Aviso",
                                         MsgIcon::Warning, MsgButtons::Ok);
    return;
  }
  TF_ImpressaoGRF7_Enviar enviar(*this);
  // The port is handed over before the modal show, since the sending screen uses sPorta and does
  // not read the port file itself.
  enviar.sPorta = porta;
  ScreenServices::Current().ShowModal(enviar);
}

void TF_ImpressaoGRF7::B_SairClick() {
  // Leaving through this button drops the layout ids, so they do not tick packages at a later
  // opening.
  LimpaClausulaIn(conexao_, 99);
  TCF_Single_Form7::B_SairClick();
}

}  // namespace morva::labels
