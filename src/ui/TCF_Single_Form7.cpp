#include "ui/TCF_Single_Form7.h"

namespace morva::ui {

using namespace forms;

TCF_Single_Form7::TCF_Single_Form7(std::string n) : TCF_Global_Form7(std::move(n)), B_Sair(&ToolBar1, "B_Sair") {
  B_Sair.caption = "&Sair";
  B_Sair.hint = "Fechar a janela";
  B_Sair.flat = true;
  B_Sair.SetBounds(5, 0, 65, 26);
  B_Sair.font = Font{"MS Sans Serif", 8, false, colors::Navy, true};
  B_Sair.tag = 0;
  B_Sair.OnClick = [this](TControl&) { B_SairClick(); };
  TMenuItem sair;
  sair.name = "Sair1";
  sair.caption = "&Sair";
  sair.shortcutKey = vk::F1 + 3;  // F4
  sair.shortcutShift = Shift{false, true, false};
  sair.OnClick = [this] { Sair1Click(); };
  popupMenu.push_back(std::move(sair));
  FormCreate();
}

void TCF_Single_Form7::FormCreate() {}

void TCF_Single_Form7::B_SairClick() { Close(); }

void TCF_Single_Form7::Sair1Click() { B_Sair.Click(); }

}  // namespace morva::ui
