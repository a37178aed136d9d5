#include "controlpoint/TF_PontoControleRastreabilidade1.h"

#include "ui/OrganizaBarraFerramentas.h"

namespace morva::controlpoint {

TF_PontoControleRastreabilidade1::TF_PontoControleRastreabilidade1()
    : TCF_Single_Form7("F_PontoControleRastreabilidade1") {
  caption = "Ponto de Controle da Rastreabilidade #1";
  width = 1024;
  height = 664;
  Panel_ToolBar.width = width;
  Panel_TopToolBar.width = width;
  ToolBar1.width = width;
  Bevel_Panel.width = width;
  Sair1().caption = "Sair";
  Sair1().shortcutKey = 0;
  OnShow = [this](forms::TForm&) { ui::OrganizaBarraFerramentas(ToolBar1); };
}

}  // namespace morva::controlpoint
