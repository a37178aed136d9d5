#pragma once

#include "platform/forms/TButton.h"
#include "platform/forms/TCheckBox.h"
#include "ui/TCF_Single_Form7.h"

namespace morva::labels {

// "Selecionar a Etiqueta para Reimpressão": which labels to reprint. The caller copies both
// check boxes however the dialog was closed.
class TF_PontoControleRastreabilidade1SelecionarEtiqueta : public ui::TCF_Single_Form7 {
 public:
  TF_PontoControleRastreabilidade1SelecionarEtiqueta();

  forms::TCheckBox chkEtiquetaIdentificacao, chkEtiquetaCouro;
  forms::TButton btnOk;

  void FormShow();
  void btnOkClick();
};

}  // namespace morva::labels
