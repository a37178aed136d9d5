#pragma once

#include <string>

#include "platform/forms/TButton.h"
#include "platform/forms/TGrid.h"
#include "platform/forms/TMemo.h"
#include "platform/forms/TProgressBar.h"
#include "ui/TCF_Single_Form7.h"

namespace morva::labels {

class TF_ImpressaoGRF7;

// "Selecionar Arquivos": sends the ticked files of the graphics screen's file list to sPorta,
// one open-write-close cycle each, logs each file sent, and reports per file in the memo and
// the status column. The bar shows the files done; "&Cancelar" stops before the next file.
class TF_ImpressaoGRF7_Enviar : public ui::TCF_Single_Form7 {
 public:
  explicit TF_ImpressaoGRF7_Enviar(TF_ImpressaoGRF7& grf);

  forms::TButton btnConfirmar, btnCancelar;
  forms::TGrid grdGRFItem;
  forms::TMemo Memo1;
  forms::TProgressBar pbEnvio;
  std::string sPorta;

  // Failures of a file are caught, shown and counted; the others go on.
  void btnConfirmarClick();
  // While sending: no further file is started.
  void btnCancelarClick();

 private:
  // False when the file failed.
  bool EnviaArquivo(const std::string& estacao);

  TF_ImpressaoGRF7& grf_;
  bool cancelado_ = false;
};

}  // namespace morva::labels
