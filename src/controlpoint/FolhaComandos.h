#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morva::db {
class Connection;
}

namespace morva::controlpoint {

// One barcode of the command sheet: the text the reader sends and what it does.
struct TComandoFolha {
  std::string codigo;
  std::string legenda;
};

struct TSecaoFolhaComandos {
  std::string titulo;
  std::vector<TComandoFolha> comandos;
};

// Every command the reading router accepts for the steps the company's screen shows (no badge,
// gender, typification or quality where its parameters hide them), with the values of the
// company's lists: one section for the whole-text commands (steps and confirm), one per value
// command. Values that
// no scan could select (a breed code that is not a number, a reason code with blanks at its
// ends) are left off, and said in `deixados`.
struct TFolhaComandos {
  std::string empresa;  // the company's name, with its code
  std::vector<TSecaoFolhaComandos> secoes;
  std::vector<std::string> deixados;
};

// Reads the company's name and the reference lists on the connection (the company of the
// session must be `empresa`); database errors reach the caller unchanged. Raises MorvaError
// when the company does not exist.
TFolhaComandos MontaFolhaComandos(db::Connection& c, int64_t empresa);

}  // namespace morva::controlpoint
