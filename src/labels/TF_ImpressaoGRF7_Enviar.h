#pragma once

#include <string>

#include "platform/forms/TButton.h"
#include "platform/forms/TGrid.h"
#include "platform/forms/TMemo.h"
#include "platform/forms/TProgressBar.h"
#include "platform/forms/TTimer.h"
#include "ui/TCF_Single_Form7.h"

namespace morva::labels {

class TF_ImpressaoGRF7;

// "Selecionar Arquivos": sends the ticked files of the graphics screen's file list to sPorta,
// one open-write-close cycle each, logs each file sent, and reports per file in the memo and
// the status column. The bar shows the files done; "&Cancelar" stops before the next file.
// Each file goes out in a tick of its own, so that a click between two files is handled as
// any other event.
class TF_ImpressaoGRF7_Enviar : public ui::TCF_Single_Form7 {
 public:
  explicit TF_ImpressaoGRF7_Enviar(TF_ImpressaoGRF7& grf);

  forms::TButton btnConfirmar, btnCancelar;
  forms::TGrid grdGRFItem;
  forms::TMemo Memo1;
  forms::TProgressBar pbEnvio;
  forms::TTimer tmrEnvio;  // runs while files remain to be sent
  std::string sPorta;

  // Starts the send of the ticked files (nothing when none is ticked).
  void btnConfirmarClick();
  // While sending: no further file is started.
  void btnCancelarClick();
  // Sends the next ticked file, or ends the send; failures of a file are caught, shown and
  // counted, and the others go on.
  void tmrEnvioTimer();

 private:
  // False when the file failed.
  bool EnviaArquivo(const std::string& estacao);
  // Moves to the next ticked file from the current row on; false when none is left.
  bool ProximoMarcado();
  void TerminaEnvio();

  TF_ImpressaoGRF7& grf_;
  bool cancelado_ = false;
  int falhas_ = 0;
  std::string estacao_;
};

}  // namespace morva::labels
