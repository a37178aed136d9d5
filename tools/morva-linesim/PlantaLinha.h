#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/db/ConnectionParams.h"
#include "tools/morva-linesim/Animal.h"

namespace morva::db {
class Connection;
}

namespace morva::linesim {

class EstacaoLinha;
struct Opcoes;

// The plant's database as the simulator sees it: before the run, the demo plant, the
// stations' rows naming their pseudo-terminals and the day's documents in schedule order;
// after it, the rows the screens wrote, compared with what the screens acknowledged.
class PlantaLinha {
 public:
  static constexpr int kEmpresa = 2;  // the company whose lot follows the slaughter schedule

  // Opens the database (a SQLite file is created when missing). Raises the database's error.
  explicit PlantaLinha(const db::ConnectionParams& params);
  ~PlantaLinha();

  // Loads a new demo plant for today (or keeps the one there, moved to today) and points its
  // EcoTrace configuration at `urlEcotrace`. Raises MorvaError or the database's error.
  void Prepara(const Opcoes& opcoes, const std::string& urlEcotrace);
  // One station row per station (company 2): reader 1 and, with `rfid`, reader 2 on the
  // stations' pseudo-terminals.
  void CadastraEstacoes(const std::vector<std::unique_ptr<EstacaoLinha>>& estacoes, bool rfid);
  // The day's documents of the company not yet slaughtered, lot by lot in schedule order.
  std::deque<Documento> DocumentosEsperando();
  const DateTime& dia() const { return dia_; }

  // What the database holds after the run, against what the screens acknowledged.
  struct Conferencia {
    int confirmados = 0;        // distinct animals the screens acknowledged
    int registrosNovos = 0;     // records of the day written during the run
    int perdidos = 0;           // acknowledged, no record
    int duplicados = 0;         // documents with more than one record on the day
    int semConfirmacao = 0;     // a record of an animal whose screen did not acknowledge it
    int estranhos = 0;          // new records of no animal the simulator fed
    int sequenciaMin = 0, sequenciaMax = 0, sequencias = 0;
    bool sequenciasContiguas = true;  // unique and 1..n with no gap
    int valoresConferidos = 0, valoresErrados = 0;    // sex, band, breed, RFID tag sent by command
    int anomaliasEsperadas = 0, anomaliasPresentes = 0;  // manual reasons the destination lists
    int esperando = 0;          // documents of the day still not slaughtered
    int etiquetas = 0, etiquetasCertas = 0;  // labels printed; labels of an acknowledged animal, once each
    std::vector<std::string> problemas;
    bool Ok() const;
  };
  // `etiquetas[i]` holds the bytes station i+1's printer received.
  Conferencia Confere(const std::vector<ResultadoAnimal>& resultados, const std::vector<std::string>& etiquetas);

 private:
  db::ConnectionParams params_;
  std::unique_ptr<db::Connection> c_;
  DateTime dia_;
  std::set<int64_t> registrosAntes_;
};

}  // namespace morva::linesim
