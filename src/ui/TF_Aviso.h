#pragma once

#include <string>

#include "platform/forms/TButton.h"
#include "platform/forms/TForm.h"
#include "platform/forms/TLabel.h"
#include "platform/forms/TPanel.h"

namespace morva::ui {

// The notice dialog: a message in dark red over an OK button.
class TF_Aviso : public forms::TForm {
 public:
  TF_Aviso();

  forms::TPanel Panel1;
  forms::TLabel lblAviso;
  forms::TButton btnOk, btnSim, btnNao;
  bool DisparaSomErro = false;
  int resposta = 0;  // 1 OK, 6 yes, 7 no
  // The error sound: $MORVA_ERROR_SOUND, else /usr/share/morva/Erro.wav.
  std::string PlayerErro;

  void FormShow();
};

}  // namespace morva::ui
