#include "labels/TF_Impressora.h"

#include "labels/PortasImpressao.h"
#include "ui/OrganizaBarraFerramentas.h"

namespace morva::labels {

using namespace forms;

TF_Impressora::TF_Impressora()
    : TCF_Single_Form7("F_Impressora"),
      lblPorta(this, "lblPorta"),
      cbPortaImpressao(this, "cbPortaImpressao"),
      btnOk(this, "btnOk") {
  caption = "Configurações de Impressão";
  width = 260;
  height = 150;
  lblPorta.caption = "Porta";
  lblPorta.SetBounds(16, 44, 100, 16);
  cbPortaImpressao.items = PortasEtiqueta();
  cbPortaImpressao.listOnly = true;
  cbPortaImpressao.SetBounds(16, 62, 220, 24);
  btnOk.caption = "&OK";
  btnOk.SetBounds(160, 96, 76, 26);
  btnOk.OnClick = [this](TControl&) { btnOkClick(); };
  OnShow = [this](TForm&) { FormShow(); };
  ui::OrganizaBarraFerramentas(ToolBar1);
}

void TF_Impressora::FormShow() {
  modalResult = mr::None;
  FocusControl(&cbPortaImpressao);
}

void TF_Impressora::btnOkClick() {
  modalResult = mr::Ok;
  Close();
}

}  // namespace morva::labels
