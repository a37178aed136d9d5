#pragma once

#include "labels/TF_Impressora.h"

namespace morva::labels {

// "Configurações de Impressão": the ports of the identification and the hide labels. The
// caller reads both lists when ShowModal returns OK (btnOk).
class TF_ImpressoraCouro : public TF_Impressora {
 public:
  TF_ImpressoraCouro() : TF_Impressora("F_ImpressoraCouro", true) {}
};

}  // namespace morva::labels
