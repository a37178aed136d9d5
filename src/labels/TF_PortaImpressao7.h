#pragma once

#include "platform/forms/TButton.h"
#include "platform/forms/TComboBox.h"
#include "platform/forms/TLabel.h"
#include "platform/forms/TPanel.h"
#include "ui/TCF_Single_Form7.h"

namespace morva::labels {

// "Porta Impressão": the graphics printer port, kept in "PORT.INI" of the working folder.
class TF_PortaImpressao7 : public ui::TCF_Single_Form7 {
 public:
  TF_PortaImpressao7();

  forms::TButton B_OK;
  forms::TPanel GroupBox1;
  forms::TLabel lblPorta;  // the group's title, "Porta"
  forms::TComboBox ComboBox1;

  // Shows the port of the file, when there is one. A file that cannot be read raises the
  // system's error.
  void FormShow();
  // An empty choice: error dialog, stays open. Otherwise writes the file and closes; a write
  // failure raises the system's error and the dialog stays open.
  void B_OKClick();
};

}  // namespace morva::labels
