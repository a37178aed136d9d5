/*
 * Builds a modal dialog with two independent check boxes and an OK button. The boxes hold the
 * choice themselves; modalResult only tells whether OK ended the dialog.
 */
#include "labels/TF_PontoControleRastreabilidade1SelecionarEtiqueta.h"

#include "ui/OrganizaBarraFerramentas.h"

namespace morva::labels {

using namespace forms;

TF_PontoControleRastreabilidade1SelecionarEtiqueta::TF_PontoControleRastreabilidade1SelecionarEtiqueta()
    : TCF_Single_Form7("F_PontoControleRastreabilidade1SelecionarEtiqueta"),
      chkEtiquetaIdentificacao(this, "chkEtiquetaIdentificacao"),
      chkEtiquetaCouro(this, "chkEtiquetaCouro"),
      btnOk(this, "btnOk") {
  caption = "Selecionar a Etiqueta para Reimpressão";
  width = 320;
  height = 160;
  chkEtiquetaIdentificacao.caption = "Etiqueta Identificação";
  // These starting ticks are set once, here. FormShow does not restore them, so a form object
  // shown twice opens with the ticks as they were last left.
  chkEtiquetaIdentificacao.checked = true;
  chkEtiquetaIdentificacao.SetBounds(16, 44, 280, 20);
  chkEtiquetaCouro.caption = "Etiqueta Couro";
  chkEtiquetaCouro.checked = false;
  chkEtiquetaCouro.SetBounds(16, 72, 280, 20);
  btnOk.caption = "&OK";
  btnOk.SetBounds(220, 104, 76, 26);
  btnOk.OnClick = [this](TControl&) { btnOkClick(); };
  OnShow = [this](TForm&) { FormShow(); };
  ui::OrganizaBarraFerramentas(ToolBar1);
}

// Drops the result of an earlier showing, leaving the check boxes untouched.
void TF_PontoControleRastreabilidade1SelecionarEtiqueta::FormShow() { modalResult = mr::None; }

void TF_PontoControleRastreabilidade1SelecionarEtiqueta::btnOkClick() {
  modalResult = mr::Ok;
  Close();
}

}  // namespace morva::labels
