#pragma once

#include "platform/forms/TButton.h"
#include "platform/forms/TComboBox.h"
#include "platform/forms/TForm.h"
#include "platform/forms/TLabel.h"
#include "platform/serial/SerialSettings.h"

namespace morva::devices {

// The port's setup dialog: port, speed, data bits, stop bits, parity, flow control.
class TF_ConfiguracaoPorta : public forms::TForm {
 public:
  TF_ConfiguracaoPorta();

  forms::TLabel lblPorta, lblVelocidade, lblBitsDados, lblBitsParada, lblParidade, lblControleFluxo;
  forms::TComboBox cbPorta, cbVelocidade, cbBitsDados, cbBitsParada, cbParidade, cbControleFluxo;
  forms::TButton btnOk, btnCancelar;

  void Mostra(const serial::SerialSettings& s);
  // The settings chosen; raises MorvaError for a speed that is no number.
  serial::SerialSettings Lida(const serial::SerialSettings& base) const;
};

// Shows the dialog modally for the settings; true (and the settings changed) on OK.
bool MostraConfiguracaoPorta(serial::SerialSettings& settings);

}  // namespace morva::devices
