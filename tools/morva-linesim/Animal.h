#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morva::linesim {

// One D.I.A. document of the day waiting on the line, as the plant's tables have it.
struct Documento {
  int empresa = 0;
  int64_t idDia = 0;
  std::string numero;
  std::string sexo;
  int64_t idLote = 0;
  int64_t numeroLote = 0;
  int mesesIdade = -1;  // -1: the document gives neither months nor a birth date
  int64_t idRaca = 0;   // 0: no breed on the document
};

// A message the screen answered instead of going on.
struct Recusa {
  std::string mensagem;
  bool provocada = false;  // an operator's mistake the simulator made on purpose
};

// What happened to one animal at one station, as the journal told it.
struct ResultadoAnimal {
  int ordem = 0;  // order of arrival at the line, from 1
  int estacao = 0;
  Documento doc;
  std::vector<std::string> anomalias;  // the commands that marked an anomaly ("S2", "DMCONTUSAO")
  std::vector<Recusa> recusas;
  double msLeitura = -1;       // ear-tag packet written -> the screen's journal line for it
  double msConfirmacao = -1;   // confirm command written -> the screen's journal line for it
  double msTrava = -1;         // how long the confirmation held the sequence lock, as journaled
  double fimSegundos = 0;      // seconds from the start of the run to the answer of the confirmation
  bool confirmado = false;     // the screen said "CONFIRMADO!" and no label failed
  bool desistido = false;      // left unregistered after refusals the simulator could not answer
  bool sigla = false;          // registered by the lot's acronym: the animal had lost its ear tag
  std::string resposta;        // the last message of the screen for this animal
  std::string sexoEnviado;     // the sex a command set (empty: the document's)
  int64_t idadeEnviada = 0, racaEnviada = 0;  // the band and breed a command set (0: the document's)
  std::string motivoManual;    // the manual disqualification reason scanned
  std::string tagRfid;
  std::string cracha;          // the badge scanned, where the screen asked for one
};

}  // namespace morva::linesim
