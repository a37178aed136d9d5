#include "platform/zplpreview/ComandoZpl.h"

namespace morva::zplpreview {

std::vector<std::string> ComandoZpl::Campos() const {
  std::vector<std::string> r(1);
  for (char c : parametros) {
    if (c == ',') r.emplace_back();
    else r.back() += c;
  }
  return r;
}

std::vector<ComandoZpl> LeProgramaZpl(std::string_view programa) {
  std::vector<ComandoZpl> r;
  size_t i = programa.find_first_of("^~");
  while (i != std::string_view::npos && i < programa.size()) {
    ComandoZpl c;
    c.prefixo = programa[i++];
    // A font command is ^A plus one font letter or digit; every other name has two characters.
    const size_t tamanho = (c.prefixo == '^' && i < programa.size() && (programa[i] == 'A' || programa[i] == 'a')) ? 1 : 2;
    for (size_t k = 0; k < tamanho && i < programa.size(); ++k, ++i)
      c.nome += static_cast<char>(programa[i] >= 'a' && programa[i] <= 'z' ? programa[i] - 32 : programa[i]);
    // Field data keeps '~' and runs to the next caret; other parameters stop at either prefix.
    const bool dados = c.prefixo == '^' && (c.nome == "FD" || c.nome == "FV");
    const size_t fim = dados ? programa.find('^', i) : programa.find_first_of("^~", i);
    const std::string_view resto = programa.substr(i, fim == std::string_view::npos ? std::string_view::npos : fim - i);
    for (char ch : resto)
      if (ch != '\r' && ch != '\n') c.parametros += ch;
    r.push_back(std::move(c));
    i = fim;
  }
  return r;
}

}  // namespace morva::zplpreview
