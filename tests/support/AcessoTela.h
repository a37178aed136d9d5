#pragma once

#include <string>

#include "controlpoint/TF_PontoControleRastreabilidade1.h"

namespace morva::test {

// The state a test seeds directly because only a confirmation or a lot's loading makes it:
// the record the screen holds, the second-copy mode, the last confirmed ear tag.
class AcessoTela {
 public:
  using Tela = controlpoint::TF_PontoControleRastreabilidade1;
  static controlpoint::TRegistroAbate& RegistroAbate(Tela& t) { return t.RegistroAbate; }
  static bool& segundaVia(Tela& t) { return t.segundaVia; }
  static bool& vReimprimirEtiquetaCouro(Tela& t) { return t.vReimprimirEtiquetaCouro; }
  static std::string& vDIAOld(Tela& t) { return t.vDIAOld; }
};

}  // namespace morva::test
