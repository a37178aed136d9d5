#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morva::zplpreview {

// One command of a ZPL program: its prefix ('^' or '~'), its name ("FO", "BC"; "A" for a font
// command, whose font letter or digit opens `parametros`) and the text up to the next command.
struct ComandoZpl {
  char prefixo = '^';
  std::string nome;
  std::string parametros;

  // "^FO", "~DG": how a person names the command.
  std::string Rotulo() const { return std::string(1, prefixo) + nome; }
  // The parameters split at commas (an absent one is empty).
  std::vector<std::string> Campos() const;
};

// Splits a program into its commands. Line ends outside field data are dropped as the printer
// drops them; field data (^FD) runs to the next '^'. Text before the first command is ignored.
std::vector<ComandoZpl> LeProgramaZpl(std::string_view programa);

}  // namespace morva::zplpreview
