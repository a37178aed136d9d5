#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "platform/core/DateTime.h"
#include "platform/core/Value.h"

namespace morva {

namespace db {
class Connection;
}

// The states of an outbox row of the "enviar depois" mode.
inline constexpr const char* kSaidaPendente = "pendente";
inline constexpr const char* kSaidaEnviando = "enviando";  // out with a sender, until its lease ends
inline constexpr const char* kSaidaEnviada = "enviada";
inline constexpr const char* kSaidaRecusada = "recusada";
inline constexpr const char* kSaidaIncompleta = "incompleta";

// The time cut down to its second, as the outbox's dates keep it (a backend that rounds would
// otherwise put a row due now half a second into the future).
DateTime AoSegundo(const DateTime& t);

// True when the company's parameters choose "enviar depois" (MORVA_PEC.PARAMETROS.
// ENVIAR_ECOTRACE_DEPOIS = 1). A host without that column is in the direct mode. Raises the
// database's error.
bool EnviarEcoTraceDepois(db::Connection& connection, int64_t empresa);

// The report of the record just inserted, inside the confirmation's transaction: in the
// "enviar depois" mode the outbox row (GuardaCorrelacionamento), else the direct send
// (EnviaCorrelacionamentoEcoTrace). Raises as the chosen one does.
TCorrelacionamento CorrelacionaRegistro(db::Connection& connection, double empresa, const Value& idLoteAbate,
                                        const Value& idRegistroAbate);

// Writes the record's outbox row in the caller's transaction, sending nothing: the message as
// the direct mode would send it, "pendente"; or, when the record's report lacks data, no
// message and "incompleta" with what is missing (also in `recusa`, for the technical line, so
// that the office is told). Raises the database's error.
TCorrelacionamento GuardaCorrelacionamento(db::Connection& connection, double empresa, const Value& idLoteAbate,
                                           const Value& idRegistroAbate, const DateTime& agora = DateTime::Now());

// The record is being removed (its identification label failed): its outbox row goes with it
// when not sent yet, in the caller's transaction. A row the sender already delivered stays and
// gets the reconciliation log row (kRegistroRemovido); its identifier is returned then.
// Raises the database's error (never for the log row).
std::optional<std::string> RemoveSaidaDoRegistro(db::Connection& connection, const Value& idRegistroAbate);

// How many of the company's rows wait ("pendente", or out with a sender) since before `desde`:
// for the screen.
// Raises the database's error.
int64_t SaidasPendentesDesde(db::Connection& connection, int64_t empresa, const DateTime& desde);

}  // namespace morva
