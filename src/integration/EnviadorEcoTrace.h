#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/DataSet.h"
#include "platform/core/DateTime.h"

namespace morva {

namespace db {
class Connection;
}

// The sender of the "enviar depois" outbox (MORVA_MAT.ECOTRACE_SAIDA): one row at a time, the
// oldest waiting row of a company (date, slaughter sequence) whose next attempt is due. The row
// is claimed for the whole exchange — PostgreSQL: a row lock taken with SKIP LOCKED, so that a
// second sender takes another company's row or nothing; SQLite: the writer's lock — and its new
// state is committed right after the answer. A process killed in the exchange leaves the row
// waiting: it is sent again (at least once; the duplicate window is that one exchange).
class EnviadorEcoTrace {
 public:
  enum class Resultado { Nada, Enviada, Recusada, Incompleta, Falhou };
  struct Passo {
    Resultado resultado = Resultado::Nada;
    int64_t id = 0;          // the row's ID_ECOTRACE_SAIDA
    int64_t empresa = 0;
    std::string texto;       // the service's refusal, the failure, what is missing
    double esperaSegundos = 0;  // Falhou: until the row's next attempt
  };

  explicit EnviadorEcoTrace(db::Connection& connection) : c_(connection) {}

  // Delivers the next due row, if any, in one transaction. A refusal parks the row as
  // "recusada" with the service's message; a row without a message is "incompleta"; a failed
  // exchange stays "pendente" and waits 1 s, 2 s, 4 s ... up to 5 min. Raises the database's
  // error (the transaction rolled back: the row waits as before).
  Passo EnviaProxima(const DateTime& agora = DateTime::Now());

  // The back-off after `tentativas` failed attempts, in seconds: 1, 2, 4 ... at most 300.
  static double Espera(int64_t tentativas);

  // Seconds until the earliest company head is due (0 when one is due now); nullopt when no row
  // waits. Raises the database's error.
  std::optional<double> ProximaEm(const DateTime& agora = DateTime::Now());

  // Puts a "recusada" or "incompleta" row back in the queue, its message built again from the
  // database. Raises MorvaError for a row that does not exist or is not in either state, and,
  // after keeping it "incompleta" with the new text, when its data is still missing.
  static void Reenvia(db::Connection& connection, int64_t id, const DateTime& agora = DateTime::Now());

  // The rows waiting, refused and incomplete (of one company, or of all), oldest first.
  static DataSet Fila(db::Connection& connection, std::optional<int64_t> empresa);

 private:
  db::Connection& c_;
};

}  // namespace morva
