#pragma once

#include <string>

#include "platform/forms/TButton.h"
#include "platform/forms/TComboBox.h"
#include "platform/forms/TLabel.h"
#include "ui/TCF_Single_Form7.h"

namespace morva::labels {

// "Configurações de Impressão": the identification label's printer port. The caller reads
// cbPortaImpressao when ShowModal returns OK (btnOk); any other way out is not OK. The hide
// label's dialog (TF_ImpressoraCouro) is this one with its second list shown.
class TF_Impressora : public ui::TCF_Single_Form7 {
 public:
  TF_Impressora();
  forms::TLabel lblPorta;
  forms::TComboBox cbPortaImpressao;
  forms::TLabel lblPortaCouro;                // shown by TF_ImpressoraCouro only
  forms::TComboBox cbPortaImpressaoEtqCouro;  // shown by TF_ImpressoraCouro only
  forms::TButton btnOk;
  void FormShow();
  void btnOkClick();

 protected:
  // The dialog named `nome`; with `couro`, the hide label's port list as well.
  TF_Impressora(std::string nome, bool couro);
};

}  // namespace morva::labels
