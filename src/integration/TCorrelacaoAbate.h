#pragma once

#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "platform/core/Value.h"

namespace morva {

namespace db {
class Connection;
}

// How a confirmation reports its slaughter record to the traceability service. The
// confirmation calls Envia inside its transaction, after the record and its anomaly rows, and
// RegistraRemocao after a committed record whose report was sent has been removed again (its
// identification label failed). The EcoTrace client implements it (TCorrelacaoEcoTrace), in the
// "enviar depois" mode by writing an outbox row in the same transaction; tests stand in for it.
class TCorrelacaoAbate {
 public:
  virtual ~TCorrelacaoAbate() = default;

  // Reports the record. Raises to roll the whole confirmation back (nothing stays written);
  // an answer that keeps the record but tells a refusal is in the result's `recusa`.
  virtual TCorrelacionamento Envia(db::Connection& conexao, double empresa, const Value& idLoteAbate,
                                   const Value& idRegistroAbate) = 0;
  // Leaves what support needs to cancel the report of a removed record. Never raises.
  virtual void RegistraRemocao(db::Connection& conexao, double empresa, const TCorrelacionamento& enviado) = 0;
  // The reported record is being removed in the caller's transaction: a report kept to be sent
  // later goes with it. True when that report had already been delivered (it then got the
  // reconciliation log row). Raises the database's error.
  virtual bool RemoveGuardado(db::Connection& conexao, double empresa, const Value& idRegistroAbate) = 0;
};

}  // namespace morva
