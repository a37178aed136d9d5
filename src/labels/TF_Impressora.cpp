/*
 * Builds the dialog for choosing label printer ports, with one combo box or, when couro is true,
 * two. The default constructor delegates to the other, which lays out both variants. FormShow
 * resets the result and btnOkClick sets it to mr::Ok, which is how a confirmed choice is told from
 * a dismissed one.
 */
#include "labels/TF_Impressora.h"

#include <utility>

#include "labels/PortasImpressao.h"
#include "ui/OrganizaBarraFerramentas.h"

namespace morva::labels {

using namespace forms;

TF_Impressora::TF_Impressora() : TF_Impressora("F_Impressora", false) {}

TF_Impressora::TF_Impressora(std::string nome, bool couro)
    : TCF_Single_Form7(std::move(nome)),
      lblPorta(this, "lblPorta"),
      cbPortaImpressao(this, "cbPortaImpressao"),
      lblPortaCouro(this, "lblPortaCouro"),
      cbPortaImpressaoEtqCouro(this, "cbPortaImpressaoEtqCouro"),
      btnOk(this, "btnOk") {
  caption = "Configurações de Impressão";
  for (TComboBox* c : {&cbPortaImpressao, &cbPortaImpressaoEtqCouro}) {
    // Both boxes are filled even when the second stays hidden, so the variants differ only in
    // layout and visibility.
    c->items = PortasEtiqueta();
    c->listOnly = true;
  }
  lblPortaCouro.visible = cbPortaImpressaoEtqCouro.visible = couro;
  if (couro) {
    width = 300;
    height = 200;
    lblPorta.caption = " Etiqueta Identificação";
    lblPorta.SetBounds(16, 44, 200, 16);
    lblPortaCouro.caption = "Etiqueta Couro";
    lblPortaCouro.SetBounds(16, 96, 200, 16);
    cbPortaImpressao.SetBounds(16, 62, 260, 24);
    cbPortaImpressaoEtqCouro.SetBounds(16, 114, 260, 24);
    btnOk.SetBounds(200, 148, 76, 26);
  } else {
    width = 260;
    height = 150;
    lblPorta.caption = "Porta";
    lblPorta.SetBounds(16, 44, 100, 16);
    cbPortaImpressao.SetBounds(16, 62, 220, 24);
    btnOk.SetBounds(160, 96, 76, 26);
  }
  btnOk.caption = "&OK";
  btnOk.OnClick = [this](TControl&) { btnOkClick(); };
  OnShow = [this](TForm&) { FormShow(); };
  ui::OrganizaBarraFerramentas(ToolBar1);
}

void TF_Impressora::FormShow() {
  // Clears the result of an earlier showing, which would otherwise still read mr::Ok.
  modalResult = mr::None;
  FocusControl(&cbPortaImpressao);
}

void TF_Impressora::btnOkClick() {
  // Set before Close, so that the result is in place while the form is closing.
  modalResult = mr::Ok;
  Close();
}

}  // namespace morva::labels
