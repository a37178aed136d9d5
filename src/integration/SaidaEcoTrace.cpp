/*
 * Chooses between sending a slaughter record's report at once and keeping it in the outbox table,
 * and looks after the outbox rows from the application's side. CorrelacionaRegistro reads the
 * company's setting and passes the record to one of the two paths. GuardaCorrelacionamento writes
 * the row that a sender later picks up, RemoveSaidaDoRegistro takes it back when the record is
 * removed, and SaidasPendentesDesde counts what still waits. The functions share no state but the
 * database, and the writes use the caller's connection without a commit here.
 */
#include "integration/SaidaEcoTrace.h"

#include "host/Utilitarios.h"
#include "integration/TFMXEcoTrace.h"
#include "platform/core/DataSet.h"
#include "platform/db/Connection.h"

namespace morva {

// Cuts and does not round: 10:15:30.700 becomes 10:15:30.000.
DateTime AoSegundo(const DateTime& t) {
  DateTime::Parts p = t.Decode();
  p.millisecond = 0;
  return DateTime::FromParts(p);
}

bool EnviarEcoTraceDepois(db::Connection& c, int64_t empresa) {
  // Every column: a host that did not add the setting answers too, and is in the direct mode.
  const DataSet p = c.Query("SELECT * FROM MORVA_PEC.PARAMETROS WHERE CODIGO_EMPRESA = :EMPRESA",
                            {{"EMPRESA", Value(static_cast<double>(empresa))}});
  if (p.IsEmpty() || p.FindField("ENVIAR_ECOTRACE_DEPOIS") < 0) return false;
  const Value v = p.FieldValue("ENVIAR_ECOTRACE_DEPOIS");
  // Null or any number other than 1 means the direct mode.
  return !v.IsNull() && !v.IsUnassigned() && v.ToInt64() == 1;
}

TCorrelacionamento CorrelacionaRegistro(db::Connection& c, double empresa, const Value& idLoteAbate,
                                        const Value& idRegistroAbate) {
  // The setting is read again for every record, so a change applies from the next one.
  if (EnviarEcoTraceDepois(c, static_cast<int64_t>(empresa)))
    return GuardaCorrelacionamento(c, empresa, idLoteAbate, idRegistroAbate);
  return EnviaCorrelacionamentoEcoTrace(c, empresa, idLoteAbate, idRegistroAbate);
}

TCorrelacionamento GuardaCorrelacionamento(db::Connection& c, double empresa, const Value& idLoteAbate,
                                           const Value& idRegistroAbate, const DateTime& agora) {
  const TMensagemCorrelacionamento m = MontaCorrelacionamento(c, idLoteAbate, idRegistroAbate);
  const DataSet r = c.Query("SELECT DATA_ABATE, SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE "
                            "WHERE ID_REGISTRO_ABATE = :ID",
                            {{"ID", Value(idRegistroAbate.ToDouble())}});
  // This one flag decides message, state, answer text and recusa together, so a "pendente" row has
  // a message and an "incompleta" row has none.
  const bool completa = m.falta.empty();
  // If the record is not found, the row still gets a date, today's, and a null sequence.
  const Value data = r.IsEmpty() ? Value(agora.DateOnly()) : r.FieldValue("DATA_ABATE");
  const Value sequencia = r.IsEmpty() ? Value::Null() : r.FieldValue("SEQUENCIA_ABATE");
  const double id = ProximaSequencia(c, "MORVA_MAT.SQ_ECOTRACE_SAIDA");
  // PROXIMA_TENTATIVA equals the creation time, so a complete row is due at once.
  c.Execute(
      "INSERT INTO MORVA_MAT.ECOTRACE_SAIDA (ID_ECOTRACE_SAIDA, DATA_ABATE, CODIGO_EMPRESA, SEQUENCIA_ABATE, "
      "ID_REGISTRO_ABATE, ID_LOTE_ABATE, IDENTIFICADOR, MENSAGEM, SITUACAO, TENTATIVAS, DATA_CRIACAO, "
      "PROXIMA_TENTATIVA, ULTIMA_RESPOSTA) VALUES (:ID, :DATA, :EMPRESA, :SEQ, :REGISTRO, :LOTE, :IDENT, :MSG, "
      ":SITUACAO, 0, :AGORA, :AGORA, :RESPOSTA)",
      {{"ID", Value(id)},
       {"DATA", data},
       {"EMPRESA", Value(empresa)},
       {"SEQ", sequencia.IsNull() ? Value::Null() : Value(sequencia.ToDouble())},
       {"REGISTRO", Value(idRegistroAbate.ToDouble())},
       {"LOTE", idLoteAbate.IsNull() || idLoteAbate.IsUnassigned() ? Value::Null() : Value(idLoteAbate.ToDouble())},
       {"IDENT", Value(m.identificador)},
       {"MSG", completa ? Value(m.mensagem) : Value::Null()},
       {"SITUACAO", Value(completa ? kSaidaPendente : kSaidaIncompleta)},
       {"AGORA", Value(AoSegundo(agora))},
       {"RESPOSTA", completa ? Value::Null() : Value("Faltam dados do animal: " + m.falta)}});
  TCorrelacionamento out;
  out.identificador = m.identificador;
  if (!completa)
    out.recusa = "Correlacionamento EcoTrace guardado incompleto (" + m.lote + "): " + m.falta;
  return out;
}

std::optional<std::string> RemoveSaidaDoRegistro(db::Connection& c, const Value& idRegistroAbate) {
  const db::Params id{{"ID", Value(idRegistroAbate.ToDouble())}};
  // A row out with a sender ("enviando") goes too: the sender, finding it gone when its answer
  // comes, writes the reconciliation row itself if the service took the report.
  c.Execute("DELETE FROM MORVA_MAT.ECOTRACE_SAIDA WHERE ID_REGISTRO_ABATE = :ID AND SITUACAO <> 'enviada'", id);
  // Runs after the DELETE on purpose: asking first could miss a row that becomes "enviada" in
  // between, which would then stay without its log row.
  const DataSet enviada = c.Query("SELECT CODIGO_EMPRESA, IDENTIFICADOR FROM MORVA_MAT.ECOTRACE_SAIDA "
                                  "WHERE ID_REGISTRO_ABATE = :ID AND SITUACAO = 'enviada'",
                                  id);
  // Nothing had been delivered: the row was deleted above or never existed.
  if (enviada.IsEmpty()) return std::nullopt;
  TCorrelacionamento c2;
  c2.enviado = true;
  c2.identificador = enviada.FieldValue("IDENTIFICADOR").ToText();
  RegistraRemocaoCorrelacionada(c, enviada.FieldValue("CODIGO_EMPRESA").ToDouble(), c2);
  return c2.identificador;
}

// The comparison is strict and DATA_CRIACAO holds whole seconds: a row made at 10:00:00.700 is
// stored as 10:00:00, so it counts for a `desde` of 10:00:00.500 but not for 10:00:00. COUNT
// returns a row even when nothing matches, so no empty check is needed.
int64_t SaidasPendentesDesde(db::Connection& c, int64_t empresa, const DateTime& desde) {
  return c
      .Query("SELECT COUNT(*) N FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO IN ('pendente', 'enviando') "
             "AND CODIGO_EMPRESA = :EMPRESA AND DATA_CRIACAO < :DESDE",
             {{"EMPRESA", Value(static_cast<double>(empresa))}, {"DESDE", Value(desde)}})
      .FieldValue("N")
      .ToInt64();
}

}  // namespace morva
