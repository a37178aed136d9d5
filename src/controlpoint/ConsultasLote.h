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
  // A lot L's room, the one definition of it: ID_LOTE_ABATE, NUMERO_LOTE, SEQUENCIA_LOTE,
  // QUANTIDADE_CABECAS (its pens' heads) and QUANTIDADE_CABECAS_ABATIDAS (its records, any
  // date). Read by the lot rule (RegraLote.h).
  static constexpr const char* kColunasVagaLote =
      "L.ID_LOTE_ABATE, L.NUMERO_LOTE, L.SEQUENCIA AS SEQUENCIA_LOTE, "
      "(SELECT SUM(C.QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL C WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) "
      "AS QUANTIDADE_CABECAS, "
      "(SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE RA WHERE RA.ID_LOTE_ABATE = L.ID_LOTE_ABATE) "
      "AS QUANTIDADE_CABECAS_ABATIDAS ";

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
  // The lot's room (kColunasVagaLote); no row: no such lot.
  static db::QueryItem VagaLote(const Value& idLoteAbate);
  static db::QueryItem SiglaRastreabilidade(const Value& idLoteAbate);
  static db::QueryItem Gta(const Value& idLoteAbate);
  static db::QueryItem MotivoDesclassifica(const std::string& siglaDestino, const std::string& siglaMotivo);

 private:
  db::Connection& c_;
};

}  // namespace morva::controlpoint
