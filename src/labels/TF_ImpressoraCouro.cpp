/*
 * Builds a modal dialog with two port lists, both filled from PortasEtiqueta, and an OK button.
 * Showing it clears modalResult, and OK sets the result and then closes, which is how the caller
 * tells a confirmed choice from another exit.
 */
#include "labels/TF_ImpressoraCouro.h"

#include "labels/PortasImpressao.h"
#include "ui/OrganizaBarraFerramentas.h"

namespace morva::labels {

using namespace forms;

TF_ImpressoraCouro::TF_ImpressoraCouro()
    : TCF_Single_Form7("F_ImpressoraCouro"),
      lblPorta(this, "lblPorta"),
      cbPortaImpressao(this, "cbPortaImpressao"),
      lblPortaCouro(this, "lblPortaCouro"),
      cbPortaImpressaoEtqCouro(this, "cbPortaImpressaoEtqCouro"),
      btnOk(this, "btnOk") {
  caption = "Configurações de Impressão";
  width = 300;
  height = 200;
  lblPorta.caption = " Etiqueta Identificação";
  lblPorta.SetBounds(16, 44, 200, 16);
  lblPortaCouro.caption = "Etiqueta Couro";
  lblPortaCouro.SetBounds(16, 96, 200, 16);
  for (TComboBox* c : {&cbPortaImpressao, &cbPortaImpressaoEtqCouro}) {
    c->items = PortasEtiqueta();
    c->listOnly = true;
  }
  cbPortaImpressao.SetBounds(16, 62, 260, 24);
  cbPortaImpressaoEtqCouro.SetBounds(16, 114, 260, 24);
  btnOk.caption = "&OK";
  btnOk.SetBounds(200, 148, 76, 26);
  btnOk.OnClick = [this](TControl&) { btnOkClick(); };
  OnShow = [this](TForm&) { FormShow(); };
  ui::OrganizaBarraFerramentas(ToolBar1);
}

void TF_ImpressoraCouro::FormShow() {
  // Clears an Ok left by an earlier showing, so that leaving without the button is not taken for a
  // confirmation.
  modalResult = mr::None;
  FocusControl(&cbPortaImpressao);
}

void TF_ImpressoraCouro::btnOkClick() {
  // Set before Close, so the result is in place when the form ends.
  modalResult = mr::Ok;
  Close();
}

}  // namespace morva::labels
