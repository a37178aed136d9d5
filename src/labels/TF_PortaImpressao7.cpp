/*
 * Lets the user pick or type a printer port and keeps it between runs through LePortaGrafico and
 * GravaPortaGrafico. FormShow loads the stored port into the combo box, and B_OKClick stores the
 * combo's text before it reports Ok.
 */
#include "labels/TF_PortaImpressao7.h"

#include "labels/PortasImpressao.h"
#include "platform/forms/ScreenServices.h"
#include "ui/OrganizaBarraFerramentas.h"

namespace morva::labels {

using namespace forms;

TF_PortaImpressao7::TF_PortaImpressao7()
    : TCF_Single_Form7("F_PortaImpressao7"),
      B_OK(&ToolBar1, "B_OK"),
      GroupBox1(this, "GroupBox1"),
      lblPorta(&GroupBox1, "lblPorta"),
      ComboBox1(&GroupBox1, "ComboBox1") {
  caption = "Porta Impressão";
  width = 280;
  height = 130;
  B_OK.caption = "&OK";
  B_OK.flat = true;
  B_OK.tag = 1;
  B_OK.SetBounds(0, 0, 65, 26);
  B_OK.font = B_Sair.font;
  B_OK.OnClick = [this](TControl&) { B_OKClick(); };
  GroupBox1.SetBounds(8, 40, 264, 72);
  lblPorta.caption = "Porta";
  lblPorta.SetBounds(12, 4, 100, 16);
  ComboBox1.items = PortasGrafico();
  // Text outside PortasGrafico is accepted; B_OKClick only refuses an empty one.
  ComboBox1.listOnly = false;
  ComboBox1.SetBounds(12, 28, 240, 24);
  OnShow = [this](TForm&) { FormShow(); };
  ui::OrganizaBarraFerramentas(ToolBar1);
}

void TF_PortaImpressao7::FormShow() {
  std::string porta;
  // With no stored port the combo box keeps the text it had.
  if (LePortaGrafico(porta)) ComboBox1.SetText(porta);
  FocusControl(&ComboBox1);
}

void TF_PortaImpressao7::B_OKClick() {
  if (ComboBox1.Text().empty()) {
    ScreenServices::Current().MessageBox("A porta de impressão não foi selecionada!", "Erro", MsgIcon::Error,
                                         MsgButtons::Ok);
    return;
  }
  // Written before the result is set, so an exception here skips both the Ok and the Close.
  GravaPortaGrafico(ComboBox1.Text());
  modalResult = mr::Ok;
  Close();
}

}  // namespace morva::labels
