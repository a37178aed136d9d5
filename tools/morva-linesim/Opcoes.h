#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morva::linesim {

// What morva-linesim was asked to run.
struct Opcoes {
  std::string banco;           // server name; empty: a new SQLite file in the work folder
  std::string usuario, arquivoSenha;
  int estacoes = 1;
  int empresa = 0;             // the company driven; 0: both, company 1's day then company 2's
  int animais = 0;             // per company; 0: every document of the day still waiting
  double porHora = 0;          // animals per hour per station; 0: as fast as the screen answers
  double anomalias = 0.1;      // share of animals given an anomaly by a scanned command
  double recusas = 0.05;       // share of animals preceded by an operator's mistake
  double siglas = 0;           // share of animals without an ear tag, registered by the acronym "SB"
  bool rfid = false;           // reader 2 reads an RFID tag per animal
  int animaisPorDia = 120;     // size of the demo day when the plant is loaded
  bool mantemPlanta = false;   // use the plant in the database as it is
  uint64_t semente = 1;
  double semAvanco = 0;        // seconds without a confirmation that stall the line; 0: 30 or three intervals
  std::string pasta;           // work folder: journals, labels, logs
  std::string json;            // where the summary is also written as JSON
  bool silencioso = false;     // no line per animal
  std::string host, ecotraceSim, envio;  // programs; default: the build's, else beside morva-linesim
  // The "enviar depois" mode: the companies run keep their reports in the outbox and
  // morva-ecotrace-envio delivers them beside the stations.
  bool enviarDepois = false;
  int envios = 1;              // senders at once
  int matarEnvio = 0;          // SIGKILLs of a sender at random moments while rows wait
  double esperaFila = 600;     // seconds the queue is given to empty after the line (and outage)
  double foraInicio = -1, foraDuracao = 0;  // the service stopped at INICIO for DURACAO seconds
  int ecotraceAtrasoMs = 0;    // the service answers each report after this long
  double envioTempoLimite = 0;  // the senders' --tempo-limite; 0: their default
  bool ajuda = false;
  bool versao = false;

  // Raises MorvaError on an unknown option, a missing or malformed value.
  static Opcoes Le(const std::vector<std::string>& args);
};

extern const char* kUso;

}  // namespace morva::linesim
