#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Value.h"

namespace morva {

namespace db {
class Connection;
}

// A slaughter record's identifier in its report and the log rows: "Lote " + the lot's
// "order-sequence" + " - Sequêncial " + the slaughter sequence. Built only here.
std::string IdentificadorRegistro(const std::string& nrLoteAbate, int64_t sequenciaAbate);

// What became of the report of one slaughter record.
struct TCorrelacionamento {
  bool enviado = false;        // the service answered with a 2xx status: the record stays
  std::string identificador;   // "Lote %s - Sequêncial %d", as in the log rows
  std::string recusa;          // "" when accepted; else "EcoTrace recusou o correlacionamento: " + why
};

// The correlation of the record just inserted, inside the confirmation's transaction: reads
// the configuration (company, "ECOTRACE"), converts its port strictly, runs the correlation
// query for the lot and keeps the record's row, and sends it with up to three attempts.
// Raises the configuration's, the port's and the query's failures, the third failed attempt's
// text, and, after a log row saying what is missing, a correlation that would go without the
// animal's data (no row, no lot, no CPF/CNPJ of the producer, no date or sequence). A missing
// resource or a message that cannot be built only leaves a log row (nothing sent). A refusal
// (a 2xx answer without "success" true) does not raise: it is in `recusa`.
TCorrelacionamento EnviaCorrelacionamentoEcoTrace(db::Connection& connection, double empresa,
                                                  const Value& idLoteAbate, const Value& idRegistroAbate);

// The correlation of one record as the direct mode would send it.
struct TMensagemCorrelacionamento {
  std::string mensagem;       // the JSON body built by the correlation's map; "" when `falta` says why
  std::string identificador;  // "Lote %s - Sequêncial %d", as in the log rows
  std::string falta;          // what the report lacks, where the office fills it in; "" when complete
  std::string lote;           // "lote 7, sequência 5" when something is missing, for the operator
};

// Runs the correlation query for the record and builds its message with the same map and
// checks as EnviaCorrelacionamentoEcoTrace, sending nothing and writing nothing. Raises the
// query's failures.
TMensagemCorrelacionamento MontaCorrelacionamento(db::Connection& connection, const Value& idLoteAbate,
                                                  const Value& idRegistroAbate);

// The text of the log row written when the record of a sent correlation is removed.
inline constexpr const char* kRegistroRemovido =
    "Registro removido após falha na etiqueta: correlacionamento enviado deve ser cancelado";

// After the record of a sent correlation was removed (its identification label failed): one
// log row of the correlation's kind with its identifier and kRegistroRemovido, so that support
// cancels the report at the service. Never raises.
void RegistraRemocaoCorrelacionada(db::Connection& connection, double empresa, const TCorrelacionamento& enviado);

}  // namespace morva
