#pragma once

#include <string>
#include <vector>

namespace morva::controlpoint {

// What a value command's prefix is followed by: the list its value is looked up in.
enum class TValorComando {
  Nenhum,                  // a whole-text command: no value
  Sexo,                    // 1 male, 2 female
  FaixaIdade,              // CODIGO_IDADE of an age band
  Raca,                    // CODIGO_RACA of a breed
  Tipificacao,             // ID_TIPIFICACAO_CARCACA
  Qualidade,               // ID_QUALIDADE_CARCACA
  Genero,                  // ID_ESPECIE_GADO
  MotivoDesclassificacao,  // SIGLA of a manual disqualification reason
  Brinco,                  // an ear-tag number
};

// One scanned command of the reading router: what the operator scans and what it runs. The
// router and the printed command sheet read this one table.
struct TComandoLeitura {
  const char* texto;    // the whole text, or the prefix of a value command
  int passo;            // the step it runs
  TValorComando valor;  // Nenhum for a whole-text command
  char naoSeguidoDe;    // a prefix followed by this character is not the command ('\0': any)
  const char* legenda;  // the step's caption
};

// Whole-text commands first (matched exactly, case-sensitive), then the value prefixes in the
// order the router tests them.
const std::vector<TComandoLeitura>& ComandosLeitura();

// The command a reading (already trimmed) is; nullptr when it is an identification number.
const TComandoLeitura* ComandoDaLeitura(const std::string& texto);

// The sex values of the "S" command: its number, the field's letter and a person's word.
struct TValorSexo {
  const char* numero;
  const char* sexo;
  const char* legenda;
};
const std::vector<TValorSexo>& ValoresSexo();

}  // namespace morva::controlpoint
