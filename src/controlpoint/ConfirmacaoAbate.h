#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controlpoint/ConsultasAnimal.h"
#include "controlpoint/ConsultasLote.h"
#include "controlpoint/EstadoPontoControle.h"
#include "controlpoint/RegraLote.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "platform/core/DateTime.h"
#include "platform/core/Value.h"

namespace morva {
class TCorrelacaoAbate;
namespace db {
class Connection;
}
}  // namespace morva

namespace morva::controlpoint {

// How the day's slaughter sequence is counted.
struct TRegraSequencia {
  DateTime dataAbate;
  int64_t empresa = 0;
  bool porEmpresa = false;  // TIPO_SEQUENCIA_ABATE "E": the company's own sequence
  bool porLote = false;     // BUSCAR_SEQ_RASTREABILIDADE on, with "E": the lot's schedule block
  Value idLoteAbate;
};

// The animal to confirm, as the screen holds it once its checks passed: plain values, no
// widget. Null values are written as NULL.
struct TAnimalConfirmacao {
  TRegraSequencia sequencia;  // its idLoteAbate is the screen's lot
  std::string estacao;        // the station's name, kept in the record
  bool loteDaEscala = false;  // the lot follows the slaughter schedule
  bool crachaDaSequencia = false;  // labels at this point: CRACHA is the padded sequence
  bool reportaEcoTrace = false;    // the company reports its records (the correlation runs)

  // The lot as the screen read it.
  Value quantidadeCbLote;  // its heads
  Value sequenciaLote;     // its place in the schedule (the correlation's lot number)
  std::string siglaDestino;
  Value motivoDesclassCronologia;
  TSiglaRastreabilidade siglas;
  double qtdDIAGTA = 0;

  // The animal.
  Value numeroBrinco, idDIA, numeroCracha, tagRFID, sexo, idIdade, idadeMeses, idRaca, idEspecie,
      idRecebimentoGado, idLinhaAbate, idTipificacao, idQualidade;
  int32_t manual = 0;
  TAnomalia anomalias;
  // The reasons box's checked items, in list order (used when anomalias.desclassificadoCanaleta).
  std::vector<std::string> motivosManuais;
};

// One HISTORICO_ANOMALIA row written.
struct TLinhaAnomalia {
  std::string resultado, motivo, ponto;
  bool operator==(const TLinhaAnomalia&) const = default;
};

// The committed slaughter record.
struct TRegistroConfirmado {
  Value idRegistroAbate, sequenciaAbate, numeroBrinco, idLoteAbate;
  std::string resultadoClassificacao;
  bool loteMudou = false;  // the schedule's lot replaced the screen's, which another station filled
  std::vector<TLinhaAnomalia> anomalias;
  std::optional<TCorrelacionamento> correlacao;  // when the record was reported
};

// Why nothing was written.
struct TRecusaConfirmacao {
  enum class Tipo {
    BrincoJaLido,   // another station registered the animal since it was read
    SemLote,        // no lot: the screen's is none, or no longer exists
    LoteEncerrado,  // the lot is full (in schedule mode: and no lot of the schedule takes the animal)
    Integracao,     // the correlation failed: `tecnica` says why
    Falha,          // the database (or anything else) failed: `tecnica` says why
  };
  Tipo tipo = Tipo::Falha;
  std::string mensagem;  // the main line; "" for a failure no step names
  int passo = 0;         // the step to arm; 0: unchanged
  std::string tecnica;   // the failure's text
};

struct TResultadoConfirmacao {
  std::optional<TRegistroConfirmado> registro;
  std::optional<TRecusaConfirmacao> recusa;
};

// "NR", "EX" or "NE" from the identification and the checks that count.
std::string ResultadoClassificacao(const std::string& numeroBrinco, const TSiglaRastreabilidade& siglas,
                                   const TAnomalia& anomalias);

// The slaughter record's write path. In one transaction, under the day's sequence lock: the
// duplicate re-check, the lot re-check, the record id, the slaughter sequence, the record, its
// anomaly rows and its report; then, on demand, the removal of a record whose identification
// label failed. Holds no screen: the screen builds the animal and paints the outcome.
class TConfirmacaoAbate {
 public:
  // `correlacao` (not owned) reports the records when the animal asks for it.
  TConfirmacaoAbate(db::Connection& conexao, TCorrelacaoAbate& correlacao);

  // Called when the confirmation starts waiting for another station's (told once per wait).
  void SetAoAguardar(std::function<void()> aviso) { aoAguardar_ = std::move(aviso); }

  // Writes the animal's record, or says why not; never leaves a transaction open. Database
  // and correlation failures are refusals (Falha, Integracao), nothing raises but a failure to
  // roll back a lost session.
  TResultadoConfirmacao Confirma(const TAnimalConfirmacao& animal);

  // Deletes a committed record with its anomaly rows (its identification label failed); when
  // it is the last confirmed record and its report was sent, leaves the log row asking support
  // to cancel the report and returns true. Raises the database's error.
  bool RemoveAposFalhaEtiqueta(const Value& idRegistroAbate);

  // The next slaughter sequence under `regra` (0 when the lot has no block of the day).
  int64_t CalculaSequenciaAbate(const TRegraSequencia& regra);
  // Where the country identifies animals by their slaughter sequence (code 5860): the ear tag
  // stored is the sequence. Read from the configuration, except by the first call after a
  // committed confirmation, which takes what that confirmation read.
  bool SequenciaIdentificaAnimal();
  // The key of the day's sequence lock: one per date and company (0: every company).
  static int64_t ChaveSequencia(const DateTime& data, int64_t empresaSequencia);

 private:
  struct TLote {
    Value id;
    std::string siglaDestino;
  };
  // The read that finds the animal already registered (a row) on the date.
  static db::QueryItem ConsultaRegistrado(const TAnimalConfirmacao& a);
  // The read of the sequence under `regra`, and the next sequence from its rows.
  static db::QueryItem ConsultaSequencia(const TRegraSequencia& regra);
  static int64_t SequenciaDe(const TRegraSequencia& regra, const DataSet& q);
  // The lot rule under the lock: the screen's lot while it has room, in schedule mode the
  // schedule's lot for the sequence due; a document only into a lot it belongs to. Raises the
  // refusal otherwise.
  TLote LoteQueRecebeSobTrava(const TAnimalConfirmacao& a, const std::optional<TVagaLote>& atual,
                              const std::vector<TVagaLote>& doDocumento);
  static std::optional<TVagaLote> Vaga(const DataSet& q);
  // The rows of the animal's own document among those of its number.
  static std::vector<TVagaLote> LotesDoDocumento(const TAnimalConfirmacao& a, const DataSet& q);
  // `id`: the record's, from its sequence; `identifica`: the country's rule (the sequence is the
  // ear tag); `sequenciaDoLote`: the next sequence of the animal's own lot, read under the lock.
  TRegistroConfirmado Grava(const TAnimalConfirmacao& a, const TLote& lote, const Value& id, bool identifica,
                            int64_t sequenciaDoLote);
  std::vector<TLinhaAnomalia> GravaAnomalias(const TAnimalConfirmacao& a, const Value& idRegistro,
                                             const std::string& siglaDestino, const std::string& resultado);

  db::Connection& c_;
  TCorrelacaoAbate& correlacao_;
  TConsultasAnimal animal_;
  TConsultasLote lote_;
  std::function<void()> aoAguardar_;
  std::optional<TRegistroConfirmado> ultimo_;
  double ultimaEmpresa_ = 0;
  std::optional<bool> regraPendente_;  // the country's rule read in the open confirmation
  std::optional<bool> regraLida_;      // ... and once it committed, for the next sequence

};

}  // namespace morva::controlpoint
