#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Value.h"

namespace morva {

namespace db {
class Connection;
}

// The small database questions every screen asks, on the given session (DBXConnection).
// Table, column, key, condition and sequence names are identifiers written in the calling
// code; values always travel bound. Database errors pass unchanged unless said otherwise.

// The column's value in the first row of MORVA.CONFIG_MORVA; null when the table has no row.
// A column that does not exist raises the database's error.
Value BuscaConfiguracao(db::Connection& c, const std::string& coluna);
// The session's company as a 32-bit integer.
int32_t BuscaEmpresa(db::Connection& c);
// The database server's date and time, whole seconds.
DateTime DataHoraServidor(db::Connection& c);
// The sequence's next value. Any failure becomes "Sequence NAME não existe!" (name trimmed).
double ProximaSequencia(db::Connection& c, const std::string& nome);
// The column of the first row whose key column equals the value (and the extra condition,
// when not empty), as text; null when no row matches.
Value BuscaValorCampo(db::Connection& c, const std::string& tabela, const std::string& coluna,
                      const std::string& colunaChave, const Value& valorChave,
                      const std::string& condicao);
// Empties the scratch list under a key.
void LimpaClausulaIn(db::Connection& c, int32_t chave);
// Adds a value under a key: 16/32-bit signed and 8-bit unsigned integers, floats and currency
// go to NUMERO, dates to DATA, texts to CARACTER. Any other kind raises "Tipo de dado
// inválido!" before anything runs.
void InsereClausulaIn(db::Connection& c, int32_t chave, const Value& valor);

enum class TRegraNomeEstacao {
  Comum,     // control point parameters, device parameters, printer resolution
  UploadGRF  // the workstation column of the graphics upload record
};

// The station name: "ClientName" of the environment (as read, untrimmed) unless it is empty
// or blank, "Console", "MS Sans Serif", shorter than 4 characters after trimming, or (upload
// rule) holds "?" or "ÿ"; then the computer name (at most 15 characters). ASCII letters
// upper-cased, every other character unchanged.
std::string NomeEstacao(TRegraNomeEstacao regra = TRegraNomeEstacao::Comum);
// The same rule on given inputs.
std::string NomeEstacaoDe(const std::optional<std::string>& clientName,
                          const std::string& computerName, TRegraNomeEstacao regra);
// The most characters the host's ESTACAO columns keep.
inline constexpr size_t kMaxNomeEstacao = 60;
// Raises MorvaError with a message for the plant when a station name cannot key the station's
// settings: not UTF-8 text, or longer than kMaxNomeEstacao characters. Checked at start, so
// that no backend cuts it short or stops on it later.
void VerificaNomeEstacao(const std::string& nome);

}  // namespace morva
