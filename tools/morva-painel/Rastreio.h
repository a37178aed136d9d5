#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/DateTime.h"

namespace morva::db {
class Connection;
}

namespace morva::painel {

// The most animals one search lists; past that the list says it is cut.
inline constexpr int kMaxAchados = 50;
// The longest search text taken (characters of a number, a tag or a date and sequence).
inline constexpr size_t kMaxBusca = 100;

// An animal's story across the host's tables, for the panel's search, the animal's and the
// lot's pages and the day's report. Only SELECTs, every value bound, each read backed by an
// index. Raises std::invalid_argument for a search text it does not take (too long, not
// text), the database's error otherwise.
class Rastreio {
 public:
  explicit Rastreio(db::Connection& c) : c_(c) {}

  // The slaughter records a text finds, newest first: an ear tag, an RFID tag, a document
  // number or its SISBOV part (6 digits), a date and a slaughter sequence ("10/03/2026 57",
  // "2026-03-10 57", either order), or a number alone, which is what the identification
  // label's barcode holds: the slaughter sequence of `dia` and `empresa` (the panel's day).
  // {"busca", "achados": [{id, data, empresa, sequencia, brinco, lote, idLote, documento,
  //   rfid, estacao, hora, comoAchado}], "cortado"}.
  nlohmann::json Busca(const std::string& texto, const DateTime& dia, int empresa);
  // The whole story of record `id`; null when there is no such record.
  nlohmann::json Animal(int64_t id);
  // A lot, its animals with their anomalies, its heads against its records and the documents
  // still waiting; null when there is no such lot.
  nlohmann::json Lote(int64_t id);
  // The picture (PNG bytes) of the label `tipo` ("identificacao" or "couro") of record `id`,
  // redrawn from its layout at 203 dpi; empty when the record has no such label.
  std::string Etiqueta(int64_t id, const std::string& tipo);

 private:
  nlohmann::json Etiquetas(int64_t codigoEmpresa, const nlohmann::json& imprimeCouro);
  db::Connection& c_;
};

// The day's report of a company (the panel's day, PainelDados::Dia) as HTML for the PDF, and
// as the A4 PDF itself. `agora` stamps the report.
std::string RelatorioHtml(const nlohmann::json& dia, const DateTime& agora);
std::string RelatorioPdf(db::Connection& c, const DateTime& dia, int empresa, const DateTime& agora);

}  // namespace morva::painel
