#pragma once

#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/TCorrelacaoAbate.h"

namespace morva {

// The EcoTrace client's correlation (EnviaCorrelacionamentoEcoTrace and its log rows).
class TCorrelacaoEcoTrace : public TCorrelacaoAbate {
 public:
  TCorrelacionamento Envia(db::Connection& conexao, double empresa, const Value& idLoteAbate,
                           const Value& idRegistroAbate) override {
    return EnviaCorrelacionamentoEcoTrace(conexao, empresa, idLoteAbate, idRegistroAbate);
  }
  void RegistraRemocao(db::Connection& conexao, double empresa, const TCorrelacionamento& enviado) override {
    RegistraRemocaoCorrelacionada(conexao, empresa, enviado);
  }
};

}  // namespace morva
