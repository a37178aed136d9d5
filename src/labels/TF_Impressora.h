#pragma once

#include "platform/forms/TButton.h"
#include "platform/forms/TComboBox.h"
#include "platform/forms/TLabel.h"
#include "ui/TCF_Single_Form7.h"

namespace morva::labels {

// "Configurações de Impressão": the identification label's printer port. The caller reads
// cbPortaImpressao when ShowModal returns OK (btnOk); any other way out is not OK.
class TF_Impressora : public ui::TCF_Single_Form7 {
 public:
  TF_Impressora();

  forms::TLabel lblPorta;
  forms::TComboBox cbPortaImpressao;
  forms::TButton btnOk;

  void FormShow();
  void btnOkClick();
};

}  // namespace morva::labels
