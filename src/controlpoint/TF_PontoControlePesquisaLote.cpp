/*
 * Shows the lots of one company and date in a grid and reports through modalResult whether one was
 * chosen. SetParametros has to come before Abre, which queries with those two values and moves to
 * the first row. Enter, F12 and a double click all end in B_OkClick, while Escape and F11 go
 * through the exit button. The choice itself is the current row of Q_PesquisaLote.
 */
#include "controlpoint/TF_PontoControlePesquisaLote.h"

#include "ui/OrganizaBarraFerramentas.h"

namespace morva::controlpoint {

using namespace forms;

TF_PontoControlePesquisaLote::TF_PontoControlePesquisaLote(db::Connection& conexao)
    : TCF_Single_Form7("F_PontoControlePesquisaLote"),
      B_Ok(&ToolBar1, "B_Ok"),
      gridLotes(this, "gridLotes"),
      consultas_(conexao) {
  caption = "Pesquisa Lote";
  width = 1000;
  height = 520;
  // The tool bar parts come from the base form, so they are stretched to this dialog's own width.
  for (TControl* c : std::initializer_list<TControl*>{&Panel_ToolBar, &Panel_TopToolBar, &ToolBar1, &Bevel_Panel})
    c->width = width;
  B_Sair.caption = "<F11> &Cancela";
  B_Sair.width = 110;
  B_Sair.tag = 0;
  B_Ok.caption = "<F12> &Ok";
  B_Ok.hint = "Fechar a janela";
  B_Ok.flat = true;
  B_Ok.tag = 1;
  B_Ok.SetBounds(0, 0, 90, 26);
  B_Ok.font = B_Sair.font;
  B_Ok.OnClick = [this](TControl&) { B_OkClick(); };
  gridLotes.SetBounds(0, 37, width, height - 37);
  gridLotes.font = Font{"Arial", 15, true, colors::Black, false};
  gridLotes.columns = {{"SEQUENCIA_LOTE", "Seq", 50},      {"NUMERO_LOTE", "Lote", 60},
                       {"CURRAL", "Curral", 110},          {"ID_ORDEM_COMPRA_GADO", "O.C.", 60},
                       {"PECUARISTA", "Pecuarista", 220},  {"PROCEDENCIA", "Cidade", 150},
                       {"QUANTIDADE_CABECAS", "Quantidade", 90}, {"DESCRICAO_RASTREADO", "", 60},
                       {"SIGLA_DESTINO_REBAIXADA", "Procedência", 90}, {"ESPECIE", "Espécie", 200}};
  gridLotes.fitColumns = true;  // no title nor value cut short: the window widens instead
  // Bound by address while still empty: Abre assigns its result into this same object, so the grid
  // needs no new binding.
  gridLotes.SetData(&Q_PesquisaLote);
  gridLotes.OnDblClick = [this](TControl&) { gridLotesDblClick(); };
  OnKeyDown = [this](TControl&, int& key, Shift shift) { FormKeyDown(key, shift); };
  ui::OrganizaBarraFerramentas(ToolBar1);
  FocusControl(&gridLotes);
}

void TF_PontoControlePesquisaLote::SetParametros(int64_t empresa, const DateTime& dataAbate) {
  empresa_ = empresa;
  dataAbate_ = dataAbate;
}

void TF_PontoControlePesquisaLote::Abre() {
  Q_PesquisaLote = consultas_.Q_PesquisaLote(empresa_, dataAbate_);
  Q_PesquisaLote.First();
}

void TF_PontoControlePesquisaLote::B_OkClick() {
  modalResult = mr::Ok;
  Close();
}

void TF_PontoControlePesquisaLote::B_SairClick() {
  TCF_Single_Form7::B_SairClick();
  // Set after the base handler, so Cancel is the final result whatever the base left there.
  modalResult = mr::Cancel;
}

void TF_PontoControlePesquisaLote::FormKeyDown(int& key, Shift) {
  if (key == vk::Return) {
    // The key obeys the button's state, and is cleared even when the button is disabled.
    if (B_Ok.enabled) B_Ok.Click();
    key = 0;
  } else if (key == vk::Escape || key == vk::F1 + 10) {
    // vk::F1 + 10 is F11, as the function key codes are consecutive; this matches the button's
    // caption.
    if (B_Sair.enabled) B_Sair.Click();
    key = 0;
  } else if (key == vk::F12) {
    if (B_Ok.enabled) B_Ok.Click();
    key = 0;
  }
}

}  // namespace morva::controlpoint
