#include "ui/TCF_Global_Form7.h"

#include "platform/forms/TGrid.h"

namespace morva::ui {

using namespace forms;

TCF_Global_Form7::TCF_Global_Form7(std::string n)
    : TForm(std::move(n)),
      Panel_ToolBar(this, "Panel_ToolBar"),
      Panel_TopToolBar(&Panel_ToolBar, "Panel_TopToolBar"),
      ToolBar1(&Panel_ToolBar, "ToolBar1"),
      Template_Separator1(&ToolBar1, "Template_Separator1"),
      Panel_Separator_1(&ToolBar1, "Panel_Separator_1"),
      Bevel_Panel(&Panel_ToolBar, "Bevel_Panel") {
  keyPreview = true;
  centered = true;
  font = Font{"MS Sans Serif", 8, false, colors::Black, false};
  Panel_ToolBar.color = colors::White;
  Panel_ToolBar.SetBounds(0, 0, width, 37);
  Panel_TopToolBar.color = colors::White;
  Panel_TopToolBar.SetBounds(0, 0, width, 5);
  ToolBar1.SetBounds(0, 5, width, 30);
  Template_Separator1.color = colors::White;
  Template_Separator1.SetBounds(0, 0, 4, 26);
  Template_Separator1.tag = -1;
  Panel_Separator_1.color = colors::White;
  Panel_Separator_1.SetBounds(4, 0, 1, 26);
  Panel_Separator_1.tag = -1;
  Bevel_Panel.color = colors::Silver;
  Bevel_Panel.SetBounds(0, 34, width, 3);
  OnKeyPress = [this](TControl&, char32_t& key) { FormKeyPress(key); };
}

void TCF_Global_Form7::FormKeyPress(char32_t& key) {
  if (key != U'\r') return;
  TControl* focused = ActiveControl();
  if (focused && focused->kind == Kind::Grid) {
    static_cast<TGrid*>(focused)->SelectNextColumn();
    return;
  }
  key = 0;
  SelectNext(true);
}

}  // namespace morva::ui
