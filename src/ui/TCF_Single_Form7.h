#pragma once

#include "platform/forms/TButton.h"
#include "ui/TCF_Global_Form7.h"

namespace morva::ui {

// The single-record base screen: the exit button and the context menu's "Sair" (Ctrl+F4).
class TCF_Single_Form7 : public TCF_Global_Form7 {
 public:
  explicit TCF_Single_Form7(std::string name);

  forms::TButton B_Sair;

  virtual void FormCreate();
  // Closes the screen; descendants hook onto it.
  virtual void B_SairClick();
  // Does exactly what clicking B_Sair does.
  void Sair1Click();
  // The context menu's exit entry (index in popupMenu).
  forms::TMenuItem& Sair1() { return popupMenu[0]; }
};

}  // namespace morva::ui
