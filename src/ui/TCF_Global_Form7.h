#pragma once

#include "platform/forms/TForm.h"
#include "platform/forms/TPanel.h"
#include "platform/forms/TToolBar.h"

namespace morva::ui {

// The base of every screen: single border, centred, key preview on, the white tool bar strip
// at the top, and Enter moving on like Tab.
class TCF_Global_Form7 : public forms::TForm {
 public:
  explicit TCF_Global_Form7(std::string name);

  forms::TPanel Panel_ToolBar;
  forms::TPanel Panel_TopToolBar;
  forms::TToolBar ToolBar1;
  forms::TPanel Template_Separator1;
  forms::TPanel Panel_Separator_1;
  forms::TPanel Bevel_Panel;

  // Enter on a grid selects its next column (the grid still gets the key); on any other
  // control it is swallowed and the focus moves on. Descendants call it for the keys they
  // leave alone.
  virtual void FormKeyPress(char32_t& key);
};

}  // namespace morva::ui
