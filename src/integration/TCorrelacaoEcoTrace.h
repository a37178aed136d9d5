#pragma once

#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/SaidaEcoTrace.h"
#include "integration/TCorrelacaoAbate.h"

namespace morva {

// The EcoTrace client's correlation: sent now (EnviaCorrelacionamentoEcoTrace and its log rows),
// or kept in the outbox in the company's "enviar depois" mode.
class TCorrelacaoEcoTrace : public TCorrelacaoAbate {
 public:
  TCorrelacionamento Envia(db::Connection& conexao, double empresa, const Value& idLoteAbate,
                           const Value& idRegistroAbate) override {
    return CorrelacionaRegistro(conexao, empresa, idLoteAbate, idRegistroAbate);
  }
  void RegistraRemocao(db::Connection& conexao, double empresa, const TCorrelacionamento& enviado) override {
    RegistraRemocaoCorrelacionada(conexao, empresa, enviado);
  }
  // Only a company in the "enviar depois" mode has an outbox (a host may not have its table).
  bool RemoveGuardado(db::Connection& conexao, double empresa, const Value& idRegistroAbate) override {
    return EnviarEcoTraceDepois(conexao, static_cast<int64_t>(empresa)) &&
           RemoveSaidaDoRegistro(conexao, idRegistroAbate).has_value();
  }
};

}  // namespace morva
