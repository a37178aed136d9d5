#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace morva::painel {

// Text made safe inside HTML text and attribute values.
std::string Escapa(const std::string& texto);
// The whole page of a day: the choice of day and company, then Conteudo; `consulta` is the
// query string (dia=...&empresa=...) that the page's links and live update carry.
std::string Pagina(const nlohmann::json& dia, const nlohmann::json& empresas, bool diaEscolhido,
                   const std::string& versao);
// The day's sections (lots, pace, anomalies, last records, reports), replaced as a whole by
// the live update; carries the version it shows in data-versao.
std::string Conteudo(const nlohmann::json& dia, const std::string& versao);
// The pace as an SVG bar chart: animals per quarter of an hour.
std::string GraficoRitmo(const nlohmann::json& ritmo);
// The page shown while the database cannot be read.
std::string PaginaErro(const std::string& mensagem);

// The style sheet and the live update script the page links (served by the panel itself).
extern const char* const kEstilo;
extern const char* const kScript;

}  // namespace morva::painel
