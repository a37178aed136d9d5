#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/DateTime.h"

namespace morva::db {
class Connection;
}

namespace morva::painel {

// The most rows one day may bring to the panel: a day larger than this is shown cut, and said so.
inline constexpr int kMaxLinhasDia = 20000;
// Records listed as "the last ones".
inline constexpr int kUltimosRegistros = 15;

// What the panel reads: only SELECTs through the database layer, each bounded to one day and
// one company and backed by an index (records by date and company, lots by date, the log by
// the date of its rows). Raises the database's error.
class PainelDados {
 public:
  explicit PainelDados(db::Connection& c) : c_(c) {}

  // The companies of the database: [{"codigo":1,"nome":"..."}].
  nlohmann::json Empresas();
  // A short text that changes whenever anything the day's panel shows changes (a record, an
  // anomaly row, a log row) or the day itself; cheap enough to ask every second.
  std::string Versao(const DateTime& dia, int empresa);
  // Everything the panel shows of a day and company; `agora` is the clock the last hour's
  // rate counts back from when the day is today.
  nlohmann::json Dia(const DateTime& dia, int empresa, const DateTime& agora);
  // The day's records of the company as CSV (";" between fields, a header line, CR LF).
  std::string Csv(const DateTime& dia, int empresa);
  // The company's "enviar depois" queue now: rows by state, the oldest waiting one's time and
  // the rows out with a sender, with who and until when ({"existe":false} without an outbox).
  nlohmann::json Fila(int empresa);

 private:
  std::string VersaoFila(int empresa);
  db::Connection& c_;
};

// The identifier the correlation's log rows carry for a record.
std::string IdentificadorRelato(const std::string& ordem, const std::string& sequenciaLote, int64_t sequenciaAbate);

}  // namespace morva::painel
