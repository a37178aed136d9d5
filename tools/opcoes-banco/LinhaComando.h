#pragma once

#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace morva::tool {

// A tool's command line, one argument at a time (see LeLinhaDeComando).
class Argumentos {
 public:
  Argumentos(int argc, char** argv) : argc_(argc), argv_(argv) {}
  // The argument now read.
  const std::string& Atual() const { return atual_; }
  // The value of the option now read: the argument after it. std::invalid_argument when
  // there is none.
  std::string Valor();
  // Moves to the next argument; false past the last.
  bool Proximo();

 private:
  int argc_;
  char** argv_;
  int i_ = 0;
  std::string atual_;
};

// Reads a tool's command line. "--help" (or "-h") writes `uso`, "--version" the program's name
// and version, to `saida`: the tool then ends with status 0. Every other argument goes to
// `opcao`, which answers false for one it does not know ("opção desconhecida: ..."); once all
// are read, `fim` checks what they gave. A std::invalid_argument from either is a usage error:
// its text and `uso` go to `erros`, status 2; any other error, its text alone, status 1.
// No status: the tool goes on.
std::optional<int> LeLinhaDeComando(const std::string& programa, const std::string& uso, int argc, char** argv,
                                    const std::function<bool(Argumentos&)>& opcao,
                                    const std::function<void()>& fim = {}, std::ostream& saida = std::cout,
                                    std::ostream& erros = std::cerr);

}  // namespace morva::tool
