// The EcoTrace outbox of the "enviar depois" mode, as the operator sees it.
#include <string>

#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "integration/SaidaEcoTrace.h"
#include "platform/db/Connection.h"

namespace morva::controlpoint {

void TF_PontoControleRastreabilidade1::VerificaFilaEcoTrace() {
  if (conexao_.InTransaction()) return;
  try {
    const int64_t empresa = Parametros.defaultCompany.ToInt64();
    if (!EnviarEcoTraceDepois(conexao_, empresa)) return;
    const DateTime umMinutoAtras(DateTime::Now().Days() - 60.0 / 86400);
    const int64_t n = SaidasPendentesDesde(conexao_, empresa, umMinutoAtras);
    // Said when the count changes, so that the line keeps the operator's other messages.
    if (n == filaEcoTraceMostrada_) return;
    if (n > 0)
      MensagemTecnica("EcoTrace: " + std::to_string(n) + " pendentes", forms::colors::Red, 11);
    else
      MensagemTecnica("EcoTrace: fila vazia, correlacionamentos enviados", forms::colors::White, 11);
    filaEcoTraceMostrada_ = n;
  } catch (const std::exception&) {
    // A look at the queue never stops the screen; the next tick tries again.
  }
}

}  // namespace morva::controlpoint
