#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace morva::painel {

// The search box every page carries (`valor`: the text it shows).
std::string FormBusca(const std::string& valor);
// The animals a search found (Rastreio::Busca), each a link to its page.
std::string PaginaBusca(const nlohmann::json& busca);
// An animal's whole story (Rastreio::Animal); `busca`: the text that found it, if any.
std::string PaginaAnimal(const nlohmann::json& animal, const std::string& busca);
// A lot's page (Rastreio::Lote).
std::string PaginaLote(const nlohmann::json& lote);
// A page that says only `mensagem` (nothing found, a text refused), with the search box.
std::string PaginaAviso(const std::string& titulo, const std::string& mensagem, const std::string& busca);

}  // namespace morva::painel
