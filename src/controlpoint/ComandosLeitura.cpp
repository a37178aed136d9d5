/*
 * Finds which command a scanned text is by looking it up in one fixed table, where the order of
 * the entries decides which prefix wins. Exact commands are tried over the whole table before a
 * prefix is tested, and a text that fits neither gives nullptr. The lists are built on first use
 * and live until the program ends, so pointers and references into them stay valid.
 */
#include "controlpoint/ComandosLeitura.h"

#include <cstring>

#include "controlpoint/EstadoPontoControle.h"

namespace morva::controlpoint {

const std::vector<TComandoLeitura>& ComandosLeitura() {
  using V = TValorComando;
  // "F10" and "F12" are no commands: scanned, they are read as identification numbers.
  static const std::vector<TComandoLeitura> kComandos = {
      {"900000", passo::Confirma, V::Nenhum, '\0', "Confirma"},
      {"F11", passo::Qualidade, V::Nenhum, '\0', "Qualidade"},
      {"F1", passo::Tipificacao, V::Nenhum, '\0', "Tipificação"},
      {"F2", passo::Brinco, V::Nenhum, '\0', "Brinco"},
      {"F3", passo::Lote, V::Nenhum, '\0', "Lote"},
      {"F4", passo::Cracha, V::Nenhum, '\0', "Crachá"},
      {"F5", passo::Sexo, V::Nenhum, '\0', "Sexo"},
      {"F6", passo::Idade, V::Nenhum, '\0', "Idade Faixa"},
      {"F7", passo::Raca, V::Nenhum, '\0', "Raça"},
      {"F8", passo::Desclassificacao, V::Nenhum, '\0', "Desclassificação Manual"},
      {"F9", passo::Genero, V::Nenhum, '\0', "Gênero"},
      // "SB" is an acronym read as an identification, not a sex.
      {"S", passo::Sexo, V::Sexo, 'B', "Sexo"},
      {"I", passo::Idade, V::FaixaIdade, '\0', "Idade Faixa"},
      {"R", passo::Raca, V::Raca, '\0', "Raça"},
      {"T", passo::Tipificacao, V::Tipificacao, '\0', "Tipificação"},
      {"Q", passo::Qualidade, V::Qualidade, '\0', "Qualidade"},
      {"G", passo::Genero, V::Genero, '\0', "Gênero"},
      {"DM", passo::Desclassificacao, V::MotivoDesclassificacao, '\0', "Desclassificação Manual"},
      {"BC", passo::Brinco, V::Brinco, '\0', "Brinco"},
  };
  return kComandos;
}

const TComandoLeitura* ComandoDaLeitura(const std::string& texto) {
  // Equality matters here: "F10" and "F11" both begin with "F1", and a prefix test would send them
  // to that command's step.
  for (const TComandoLeitura& c : ComandosLeitura())
    if (c.valor == TValorComando::Nenhum && texto == c.texto) return &c;
  for (const TComandoLeitura& c : ComandosLeitura()) {
    if (c.valor == TValorComando::Nenhum) continue;
    const size_t n = std::strlen(c.texto);
    if (texto.compare(0, n, c.texto) != 0) continue;
    // "S1" passes and returns the sex command; "SB2" is skipped and, as no later prefix fits it,
    // ends as nullptr. "S" alone also passes, with no value behind it.
    if (c.naoSeguidoDe != '\0' && texto.size() > n && texto[n] == c.naoSeguidoDe) continue;
    return &c;
  }
  return nullptr;
}

const std::vector<TValorSexo>& ValoresSexo() {
  static const std::vector<TValorSexo> kValores = {{"1", "M", "Macho"}, {"2", "F", "Fêmea"}};
  return kValores;
}

}  // namespace morva::controlpoint
