#pragma once

#include "platform/forms/TButton.h"
#include "platform/forms/TComboBox.h"
#include "platform/forms/TLabel.h"
#include "ui/TCF_Single_Form7.h"

namespace morva::labels {

// "Configurações de Impressão": the ports of the identification and the hide labels. The
// caller reads both lists when ShowModal returns OK (btnOk).
class TF_ImpressoraCouro : public ui::TCF_Single_Form7 {
 public:
  TF_ImpressoraCouro();

  forms::TLabel lblPorta;
  forms::TComboBox cbPortaImpressao;
  forms::TLabel lblPortaCouro;
  forms::TComboBox cbPortaImpressaoEtqCouro;
  forms::TButton btnOk;

  void FormShow();
  void btnOkClick();
};

}  // namespace morva::labels
