#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  static constexpr int kEmpresas[] = {1, 2};  // the demo plant's companies

  // Opens the database (a SQLite file is created when missing). Raises the database's error.
  explicit PlantaLinha(const db::ConnectionParams& params);
  ~PlantaLinha();

  // Loads a new demo plant for today (or keeps the one there, moved to today), points its
  // EcoTrace configuration at `urlEcotrace` and makes the companies' first control point one
  // that readers alone can work (see AjustaPontoControle). Raises MorvaError or the database's error.
  void Prepara(const Opcoes& opcoes, const std::string& urlEcotrace);
  // One station row per station and company: reader 1 and, with `rfid`, reader 2 on the
  // stations' pseudo-terminals.
  void CadastraEstacoes(const std::vector<std::unique_ptr<EstacaoLinha>>& estacoes, bool rfid);
  // The day's documents of the company not yet slaughtered, lot by lot in schedule order.
  std::deque<Documento> DocumentosEsperando(int empresa);
  // Whether the company's stations print the identification label at this point (a badge
  // company prints none).
  bool ImprimeIdentificacao(int empresa);
  // A badge number not yet read on the day: the simulator's badges count up from it.
  int64_t PrimeiroCracha();
  const DateTime& dia() const { return dia_; }

  // What the database holds after the run, against what the screens acknowledged.
  struct Conferencia {
    int empresa = 0;
    int confirmados = 0;        // distinct animals the screens acknowledged
    int registrosNovos = 0;     // records of the day written during the run
    int perdidos = 0;           // acknowledged, no record
    int duplicados = 0;         // documents with more than one record on the day
    int lotesExcedidos = 0;     // lots of the day with more records than heads
    int foraDoLote = 0;         // records whose document is not one of their lot's
    int semConfirmacao = 0;     // a record of an animal whose screen did not acknowledge it
    int estranhos = 0;          // new records of no animal the simulator fed
    int sequenciaMin = 0, sequenciaMax = 0, sequencias = 0;
    bool sequenciasContiguas = true;  // unique and 1..n with no gap
    int valoresConferidos = 0, valoresErrados = 0;    // sex, band, breed, RFID tag sent by command
    int anomaliasEsperadas = 0, anomaliasPresentes = 0;  // manual reasons the destination lists
    int esperando = 0;          // documents of the day still not slaughtered
    int etiquetas = 0, etiquetasCertas = 0;  // labels printed; labels of an acknowledged animal, once each
    int etiquetasEsperadas = 0;  // one per animal acknowledged where the company labels at this point
    // The "enviar depois" mode, after the queue was given its time to empty.
    bool saidaConferida = false;
    int saidaSemLinha = 0;      // new records without an outbox row
    int saidaPendentes = 0, saidaRecusadas = 0, saidaIncompletas = 0, saidaEnviadas = 0;
    int recebidos = 0;          // new records whose report reached the service
    int repetidos = 0;          // arrivals beyond each record's first
    int foraDeOrdem = 0;        // first arrivals after a later sequence's
    std::vector<std::string> problemas;
    bool Ok() const;
  };
  // The company's records against its animals in `resultados`; `etiquetas[i]` holds the bytes
  // station i+1's printer received while it worked for the company.
  Conferencia Confere(int empresa, const std::vector<ResultadoAnimal>& resultados,
                      const std::vector<std::string>& etiquetas);
  // The "enviar depois" mode: every new record of the company has its outbox row, none left
  // "pendente" (nor refused or incomplete), and its report reached the service (`corpos`, the
  // bodies in arrival order) member for member as the direct mode builds it, first arrivals in
  // sequence order. Marks in `reconhecidos` the bodies that are the company's.
  void ConfereSaida(Conferencia& c, const std::vector<nlohmann::json>& corpos, std::vector<bool>& reconhecidos);

 private:
  void AjustaPontoControle(bool enviarDepois);

  db::ConnectionParams params_;
  std::unique_ptr<db::Connection> c_;
  DateTime dia_;
  std::map<int, std::set<int64_t>> registrosAntes_;  // company -> records of the day before the run
};

}  // namespace morva::linesim
