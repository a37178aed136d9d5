#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DataSet.h"
#include "platform/core/DateTime.h"

namespace morva {

namespace db {
class Connection;
}

// What the sender writes to its log when an exchange failed after the report had reached the
// service (no answer in time, the connection cut while waiting): the report is sent again, so
// the service may get it twice. Besides a sender killed in an exchange, the only repeat.
inline constexpr const char* kTalvezRecebido = "o serviço pode tê-lo recebido";

// The sender of the "enviar depois" outbox (MORVA_MAT.ECOTRACE_SAIDA): one row at a time, the
// oldest waiting row of a company (date, slaughter sequence) whose next attempt is due, in
// three steps so that no transaction is open while the service thinks:
//   1. the claim, one short write: the row becomes "enviando", with who took it (ENVIANDO_POR)
//      and until when (ENVIANDO_ATE, the lease) — only if it is still as it was seen, so that
//      two senders never take the same row;
//   2. the exchange with the service, outside any transaction;
//   3. the answer recorded, one short write, only while the claim is still this sender's.
// A company's later rows wait while one of its rows is out, so its order is kept. A lease that
// runs out (a sender killed or hung) gives the row back; so does a claim of a process of this
// machine that no longer exists, at once. Delivery is at least once: the row is sent again
// after a kill in its exchange, or after an exchange that failed once the report had left.
class EnviadorEcoTrace {
 public:
  enum class Resultado { Nada, Enviada, Recusada, Incompleta, Falhou, Perdida };
  struct Passo {
    Resultado resultado = Resultado::Nada;
    int64_t id = 0;          // the row's ID_ECOTRACE_SAIDA
    int64_t empresa = 0;
    std::string texto;       // the service's refusal, the failure, what is missing
    double esperaSegundos = 0;  // Falhou: until the row's next attempt
    // Falhou after the report had reached the service: it goes again and may arrive twice.
    bool talvezRecebida = false;
  };
  struct Opcoes {
    // The longest any request of an exchange may take (connecting, waiting for the answer):
    // the sender's own, not the station's, since nobody stands waiting for it.
    double tempoLimiteSegundos = 30;
    // Who claims (ENVIANDO_POR): empty for this machine and process, "maquina:pid:n".
    std::string quem;
  };

  explicit EnviadorEcoTrace(db::Connection& connection) : EnviadorEcoTrace(connection, Opcoes{}) {}
  EnviadorEcoTrace(db::Connection& connection, Opcoes opcoes);

  // Delivers the next due row, if any. A refusal parks the row as "recusada" with the
  // service's message; a row without a message is "incompleta"; a failed exchange is
  // "pendente" again and waits 1 s, 2 s, 4 s ... up to 5 min; Perdida: the claim was no
  // longer this sender's when the answer came (its record removed, or the lease ran out and
  // another sender took the row), nothing recorded. Raises MorvaError when a transaction is
  // open on the connection, and the database's error (a row claimed and not recorded is given
  // back by its lease, or by this sender's next claim).
  Passo EnviaProxima(const DateTime& agora = DateTime::Now());

  // The back-off after `tentativas` failed attempts, in seconds: 1, 2, 4 ... at most 300.
  static double Espera(int64_t tentativas);

  // How long a claim lasts: every request of the exchange (an authentication, the report, and
  // once more each when a kept token is refused) at its time-out, and a minute for the log rows.
  double PrazoSegundos() const { return 4 * o_.tempoLimiteSegundos + 60; }
  const std::string& quem() const { return o_.quem; }

  // Seconds until a row may be claimed (0 when one is due now; a company whose row is out
  // counts from its lease's end); nullopt when no row waits or is out. Raises the database's
  // error.
  std::optional<double> ProximaEm(const DateTime& agora = DateTime::Now());

  // Puts a "recusada" or "incompleta" row back in the queue, its message built again from the
  // database. Raises MorvaError for a row that does not exist or is not in either state, and,
  // after keeping it "incompleta" with the new text, when its data is still missing.
  static void Reenvia(db::Connection& connection, int64_t id, const DateTime& agora = DateTime::Now());

  // The rows waiting, out with a sender (who and until when), refused and incomplete (of one
  // company, or of all), oldest first.
  static DataSet Fila(db::Connection& connection, std::optional<int64_t> empresa);

 private:
  struct Cabeca;
  std::vector<Cabeca> Cabecas(const DateTime& agora);
  bool Abandonada(const std::string& por) const;

  db::Connection& c_;
  Opcoes o_;
  std::map<int64_t, double> presas_;  // of the last Cabecas: company -> lease end (days)
};

}  // namespace morva
