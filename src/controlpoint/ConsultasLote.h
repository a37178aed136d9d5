#pragma once

#include <string>

#include "platform/core/DataSet.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

namespace morva::controlpoint {

// The named queries of slaughter lots, their schedule blocks, acronyms, GTA counts and
// destination rules. Each runs one statement on the screen's connection; database errors
// reach the caller with the database's text.
class TConsultasLote {
 public:
  // A lot's heads (its pens' QUANTIDADE) and its slaughtered heads (its records, any date),
  // as SQL expressions of the lot whose id is the SQL expression `idLote`: the one definition
  // every lot query (the schedule, the lot, the search, the panel) reads, so "the lot is
  // full" (RegraLote.h) is decided on the same counts everywhere.
  static std::string SqlCabecasLote(const std::string& idLote);
  static std::string SqlAbatidosLote(const std::string& idLote);
  // A lot L's room as select-list columns: ID_LOTE_ABATE, NUMERO_LOTE, SEQUENCIA_LOTE,
  // QUANTIDADE_CABECAS and QUANTIDADE_CABECAS_ABATIDAS. Read by the lot rule (RegraLote.h).
  static std::string ColunasVagaLote();

  explicit TConsultasLote(db::Connection& c) : c_(c) {}

  // The company's lot of the date whose schedule block holds the next slaughter sequence
  // (`empresaSequencia` 0: the sequence counts every company's records of the date).
  DataSet Q_LoteAbateAutomaticoEscala(int64_t empresa, const DateTime& dataAbate, int64_t empresaSequencia);
  // One lot by id, with every record of the lot counted as slaughtered (any date).
  DataSet Q_LoteAbate(const Value& idLoteAbate);
  // The company's lots of the date for the search dialog, by schedule order and lot number.
  DataSet Q_PesquisaLote(int64_t empresa, const DateTime& dataAbate);
  // SEQ_LIDA_LOTE and MINIMA_SEQ of the lot among the company's blocks of the date.
  DataSet Q_SeqLote(const DateTime& data, int64_t codigoEmpresa, const Value& idLoteAbate);
  // SEQUENCIAL_ABATE: the highest sequence of the date (one company, or all with 0).
  DataSet Q_SeqGlobal(const DateTime& data, int64_t codigoEmpresa);
  // QUANTIDADE_CABECAS_ABATIDAS: the lot's records (any date).
  DataSet Q_AbatidosLote(const Value& idLoteAbate);
  DataSet Q_MotivoDesclassifica(const std::string& siglaDestino, const std::string& siglaMotivo);

  // Reads as items to send together (db::Connection::QueryAll): the same as the Q_ above, and
  // the lot's traceability initials and GTA quantities, which are only read so.
  static db::QueryItem SeqLote(const DateTime& data, int64_t codigoEmpresa, const Value& idLoteAbate);
  static db::QueryItem SeqGlobal(const DateTime& data, int64_t codigoEmpresa);
  static db::QueryItem AbatidosLote(const Value& idLoteAbate);
  // The lot's room (ColunasVagaLote); no row: no such lot.
  static db::QueryItem VagaLote(const Value& idLoteAbate);
  static db::QueryItem SiglaRastreabilidade(const Value& idLoteAbate);
  static db::QueryItem Gta(const Value& idLoteAbate);
  static db::QueryItem MotivoDesclassifica(const std::string& siglaDestino, const std::string& siglaMotivo);

 private:
  db::Connection& c_;
};

}  // namespace morva::controlpoint
