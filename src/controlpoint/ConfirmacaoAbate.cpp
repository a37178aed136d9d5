// What a confirmation writes, and in what order: one transaction; the record id and the
// country's sequence rule, which need no lock; the day's sequence lock; the duplicate, the lot
// and its sequence read again under it; the classification result; the record; its
// anomaly rows; its report; the commit. The lock is held from taking it to the commit: the
// line's stations together confirm at most one animal per hold.
#include "controlpoint/ConfirmacaoAbate.h"

#include <utility>

#include "host/Utilitarios.h"
#include "integration/TCorrelacaoAbate.h"
#include "platform/core/Utf8.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace morva::controlpoint {

namespace {

// An absent value becomes a database null instead of a zero, which would read as a real id;
// Inteiro keeps the same rule for 32-bit columns.
Value Numero(const Value& v) { return Presente(v) ? Value(v.ToDouble()) : Value::Null(); }
Value Inteiro(const Value& v) { return Presente(v) ? Value::Integer(v.ToInt64(), IntWidth::S32) : Value::Null(); }

// Refusals found under the lock: nothing is written, the transaction is rolled back.
struct Recusa {
  TRecusaConfirmacao r;
};

}  // namespace

// The sigla tests come before the anomalies, so an animal numbered SB or NR is "NR" even when an
// anomaly counts, and SB_EX gives "EX". Another number becomes "NE" on a single counting anomaly.
// A pre-slaughter disqualification needs its validation flag too; without it the animal stays "EX"
// unless something else counts.
std::string ResultadoClassificacao(const std::string& numero, const TSiglaRastreabilidade& s, const TAnomalia& a) {
  if (numero == s.SB || numero == s.NR) return "NR";
  if (numero == s.SB_EX) return "EX";
  if ((a.validarPreAbate && a.desclassificadoPreAbate) || a.DIA.Conta() || a.sexo.Conta() || a.idade.Conta() ||
      a.raca.Conta() || a.cronologia.Conta())
    return "NE";
  return "EX";
}

TConfirmacaoAbate::TConfirmacaoAbate(db::Connection& conexao, TCorrelacaoAbate& correlacao)
    : c_(conexao), correlacao_(correlacao), animal_(conexao), lote_(conexao) {}

// Packs day and company into one lock number: day 45000 and company 12 give 4500000012. Company
// codes must stay below 100000, or the key of one day would run into the next day's.
int64_t TConfirmacaoAbate::ChaveSequencia(const DateTime& data, int64_t empresaSequencia) {
  return static_cast<int64_t>(data.DateOnly().Days()) * 100000 + empresaSequencia;
}

// Reads the next number without reserving it: it holds only while the day's lock is held, since
// another station could otherwise compute the same one.
int64_t TConfirmacaoAbate::CalculaSequenciaAbate(const TRegraSequencia& regra) {
  const db::QueryItem i = ConsultaSequencia(regra);
  return SequenciaDe(regra, c_.Query(i.sql, i.params));
}

// Lot numbering needs both flags; porLote without porEmpresa falls to the global query, where
// company 0 stands for numbering that is not split by company. SequenciaDe tests the same
// condition and reads the columns of the query chosen here, so the two must change together.
db::QueryItem TConfirmacaoAbate::ConsultaSequencia(const TRegraSequencia& regra) {
  if (regra.porLote && regra.porEmpresa)
    return TConsultasLote::SeqLote(regra.dataAbate, regra.empresa,
                                   Presente(regra.idLoteAbate) ? regra.idLoteAbate : Value(0));
  return TConsultasLote::SeqGlobal(regra.dataAbate, regra.porEmpresa ? regra.empresa : 0);
}

// By lot, a last read sequence of 57 gives 58; null or 0 means none was read yet, and the lot
// starts at MINIMA_SEQ itself, not one above it. A lot without a row gives 0, which Grava takes as
// "not known". Globally, 120 gives 121 and an empty result starts at 1.
int64_t TConfirmacaoAbate::SequenciaDe(const TRegraSequencia& regra, const DataSet& q) {
  if (regra.porLote && regra.porEmpresa) {
    if (q.IsEmpty()) return 0;
    const int64_t lida = q.FieldValue("SEQ_LIDA_LOTE").IsNull() ? 0 : q.FieldValue("SEQ_LIDA_LOTE").ToInt64();
    if (lida != 0) return lida + 1;
    return q.FieldValue("MINIMA_SEQ").IsNull() ? 0 : q.FieldValue("MINIMA_SEQ").ToInt64();
  }
  return q.IsEmpty() ? 1 : q.FieldValue("SEQUENCIAL_ABATE").ToInt64() + 1;
}

bool TConfirmacaoAbate::SequenciaIdentificaAnimal() {
  // The next animal's sequence, computed right after a confirmation, takes the rule that
  // confirmation read in its transaction instead of reading it again.
  if (const auto lida = std::exchange(regraLida_, std::nullopt)) return *lida;
  return TextoDe(BuscaConfiguracao(c_, "codigo_pais_empresa")) == "5860";
}

// Another station may have registered the same animal since the reading, or a confirmation
// whose label failed left it registered.
db::QueryItem TConfirmacaoAbate::ConsultaRegistrado(const TAnimalConfirmacao& a) {
  const DateTime data = a.sequencia.dataAbate;
  // With a document id the animal is sought by that id and the date alone; without one, the tag
  // number is sought together with the chosen lot.
  if (Presente(a.idDIA)) return TConsultasAnimal::RegistroAbatePorDia(a.idDIA, data);
  return TConsultasAnimal::RegistroAbatePorBrinco(TextoDe(a.numeroBrinco), data, a.sequencia.idLoteAbate);
}

std::optional<TVagaLote> TConfirmacaoAbate::Vaga(const DataSet& q) {
  if (q.IsEmpty()) return std::nullopt;
  return TVagaLote::De(q);
}

// The rows were fetched by tag number, so those whose ID_DIA is not the animal's are dropped here.
std::vector<TVagaLote> TConfirmacaoAbate::LotesDoDocumento(const TAnimalConfirmacao& a, const DataSet& q) {
  std::vector<TVagaLote> lotes;
  for (int i = 0; i < q.RecordCount(); ++i)
    if (q.ValueAt(i, q.FieldIndex("ID_DIA")) == a.idDIA) lotes.push_back(TVagaLote::De(q, i));
  return lotes;
}

// Decides which lot takes the animal from rows read under the lock, so the room it sees cannot be
// taken by another station's confirmation before the commit. It returns the lot with its
// destination sigla, or throws a Recusa that Confirma turns into the result.
TConfirmacaoAbate::TLote TConfirmacaoAbate::LoteQueRecebeSobTrava(const TAnimalConfirmacao& a,
                                                                  const std::optional<TVagaLote>& atual,
                                                                  const std::vector<TVagaLote>& doDocumento) {
  using Tipo = TRecusaConfirmacao::Tipo;
  if (!atual) throw Recusa{{Tipo::SemLote, "Selecione o LOTE para poder CONFIRMAR!", passo::Lote, ""}};
  TLoteDoAnimal regra = LoteQueRecebe(atual, doDocumento, a.loteDaEscala);
  if (regra.Recebe()) return TLote{atual->idLoteAbate, a.siglaDestino};
  // In schedule mode a full lot hands the animal to the schedule's lot for the sequence due.
  if (regra.caso == TLoteDoAnimal::Caso::Completo && a.loteDaEscala) {
    const TRegraSequencia& r = a.sequencia;
    const DataSet q = lote_.Q_LoteAbateAutomaticoEscala(r.empresa, r.dataAbate, r.porEmpresa ? r.empresa : 0);
    if (!q.IsEmpty()) {
      const db::QueryItem i = TConsultasLote::VagaLote(q.FieldValue("ID_LOTE_ABATE"));
      // The schedule's lot passes the same rule as the chosen one, with its room read now; being
      // due is not enough to receive the animal.
      const TLoteDoAnimal devido = LoteQueRecebe(Vaga(c_.Query(i.sql, i.params)), doDocumento, true);
      // The destination comes from the schedule's row, because the animal's own sigla belongs to
      // the lot it is leaving. GravaAnomalias looks up the disqualification reasons by it.
      if (devido.Recebe())
        return TLote{devido.lote.idLoteAbate, TextoDe(q.FieldValue("SIGLA_DESTINO_REBAIXADA"))};
    }
  }
  // The message follows the chosen lot's case, even when the schedule's lot was tried and could
  // not receive either.
  const std::string documento = regra.MensagemDocumento();
  throw Recusa{{Tipo::LoteEncerrado, documento.empty() ? "LOTE ENCERRADO!" : documento, passo::Lote, ""}};
}

// Writes each anomaly row and collects the same rows for the caller. Most checks against the
// document are skipped when the number is one of the siglas, while the receipt, chronology and
// manual rows are written regardless.
std::vector<TLinhaAnomalia> TConfirmacaoAbate::GravaAnomalias(const TAnimalConfirmacao& a, const Value& idRegistro,
                                                              const std::string& destino,
                                                              const std::string& resultado) {
  const TAnomalia& an = a.anomalias;
  const TSiglaRastreabilidade& s = a.siglas;
  const std::string numero = TextoDe(a.numeroBrinco);
  const bool sigla = s.Contem(numero);
  std::vector<TLinhaAnomalia> linhas;
  // Three answers: nullopt when the destination has no row for the reason, otherwise whether that
  // reason disqualifies. Callers that use value_or(false) treat a missing row as not
  // disqualifying.
  auto desclassifica = [&](const std::string& motivo) -> std::optional<bool> {
    const DataSet q = lote_.Q_MotivoDesclassifica(destino, motivo);
    if (q.IsEmpty()) return std::nullopt;
    return Igual(q.FieldValue("DESCLASSIFICA"), 1);
  };
  auto grava = [&](const std::string& res, const std::string& motivo, const char* ponto) {
    animal_.Q_AuxiliarUpd(idRegistro, motivo, ponto, res);
    linhas.push_back({res, motivo, ponto});
  };
  if (an.DIA.Conta() && !sigla) grava(resultado, "B#D.I.A.", "CAL");
  if (an.DIA.desclassificado && (numero == s.SB || numero == s.SB_EX) && a.qtdDIAGTA > 0 &&
      desclassifica(s.SB).value_or(false))
    grava("NE", s.SB, "CAL");
  if (an.sexo.Conta() && !sigla) grava(resultado, "S#D.I.A.", "CAL");
  if (an.sexoRecebimento.Conta()) grava(resultado, "S#RECEB", "CAL");
  if (an.idade.Conta() && !sigla) grava(resultado, "I#D.I.A.", "CAL");
  if (an.cronologia.Conta()) grava("", TextoDe(a.motivoDesclassCronologia), "CAL");
  if (an.raca.Conta() && !sigla) grava(resultado, "R#D.I.A.", "CAL");
  if (an.desclassificadoCanaleta) {
    // A manual reason unknown to the destination writes nothing; a known one is written either
    // way, as "NE" when it disqualifies and "EX" when it does not.
    for (const std::string& motivo : a.motivosManuais)
      if (const auto d = desclassifica(motivo)) grava(*d ? "NE" : "EX", motivo, "CAL");
  }
  if (an.desclassificadoPreAbate && an.validarPreAbate && !sigla) {
    for (const TAnomaliaItem& item : an.preAbate)
      if (desclassifica(item.siglaMotivo).value_or(false)) grava(item.resultadoClassificacao, item.siglaMotivo, "CUR");
  }
  return linhas;
}

// Needs the day's lock and an open transaction. The steps depend on each other: the lot settles
// the sequence, the sequence may become the animal's number, and that number enters the
// classification, which the anomaly rows then repeat.
TRegistroConfirmado TConfirmacaoAbate::Grava(const TAnimalConfirmacao& a, const TLote& lote, const Value& id,
                                             bool identifica, int64_t sequenciaDoLote) {
  TRegistroConfirmado r;
  r.idLoteAbate = lote.id;
  r.loteMudou = !(lote.id == a.sequencia.idLoteAbate);
  r.numeroBrinco = a.numeroBrinco;
  r.idRegistroAbate = id;
  TRegraSequencia regra = a.sequencia;
  regra.idLoteAbate = lote.id;
  // The sequence read beforehand was for the lot on the screen; when another lot takes the animal,
  // it is computed again with that lot's id.
  int64_t sequencia = r.loteMudou ? CalculaSequenciaAbate(regra) : sequenciaDoLote;
  if (identifica) r.numeroBrinco = Value(std::to_string(sequencia));
  // Held as pending until the commit, so a confirmation that is rolled back hands no rule to the
  // next sequence calculation.
  regraPendente_ = identifica;
  r.resultadoClassificacao =
      ResultadoClassificacao(Presente(r.numeroBrinco) ? r.numeroBrinco.ToText() : "", a.siglas, a.anomalias);
  if (sequencia == 0) sequencia = CalculaSequenciaAbate(regra);
  r.sequenciaAbate = Value(sequencia);
  const std::string texto = std::to_string(sequencia);
  // Zeros are padded on the left up to four digits: 57 becomes "0057", while 12345 keeps its five.
  const Value cracha = a.crachaDaSequencia ? Value(std::string(texto.size() < 4 ? 4 - texto.size() : 0, '0') + texto)
                       : Presente(a.numeroCracha) ? Value(TextoDe(a.numeroCracha))
                                                   : Value::Null();
  animal_.Q_InsereRegistro({{"ID_REGISTRO_ABATE", Numero(r.idRegistroAbate)},
                            {"DATA_ABATE", Value(a.sequencia.dataAbate.DateOnly())},
                            {"CODIGO_EMPRESA", Value(static_cast<double>(a.sequencia.empresa))},
                            {"CRACHA", cracha},
                            {"NUMERO_BRINCO", Value(TextoDe(r.numeroBrinco))},
                            {"ID_DIA", Inteiro(a.idDIA)},
                            {"ID_LOTE_ABATE", Numero(lote.id)},
                            {"SEQUENCIA_ABATE", Value(static_cast<double>(sequencia))},
                            {"SEXO", Value(TextoDe(a.sexo))},
                            {"ID_IDADE", Numero(a.idIdade)},
                            {"IDADE_MESES", Inteiro(a.idadeMeses)},
                            {"ID_RACA", Inteiro(a.idRaca)},
                            {"RESULTADO_CLASSIFICACAO", Value(r.resultadoClassificacao)},
                            {"MANUAL", Value::Integer(a.manual, IntWidth::S32)},
                            {"ID_LINHA_ABATE", Numero(a.idLinhaAbate)},
                            {"ID_ESPECIE", Numero(a.idEspecie)},
                            {"ID_RECEBIMENTO_GADO", Numero(a.idRecebimentoGado)},
                            {"TAG_RFID", Value(TextoDe(a.tagRFID))},
                            {"ID_TIPIFICACAO", Numero(a.idTipificacao)},
                            {"ID_QUALIDADE", Numero(a.idQualidade)},
                            {"ESTACAO", Value(a.estacao)}});  // checked at start
  r.anomalias = GravaAnomalias(a, r.idRegistroAbate, lote.siglaDestino, r.resultadoClassificacao);
  return r;
}

// Runs the whole confirmation and reports through the result: a record when committed, a recusa
// when refused or failed. Standard exceptions do not leave the try block; what the previous
// confirmation left behind is cleared first, so a failure cannot be mistaken for its record.
TResultadoConfirmacao TConfirmacaoAbate::Confirma(const TAnimalConfirmacao& a) {
  TResultadoConfirmacao resultado;
  ultimo_.reset();
  regraLida_.reset();
  regraPendente_.reset();
  // A transaction still open on the connection is dropped, so its writes are not committed along
  // with this animal.
  if (c_.InTransaction()) c_.Rollback();
  c_.SetWaitNotice(aoAguardar_);
  // Removes the waiting callback however the method ends, including by an exception.
  struct SemAviso {
    db::Connection& c;
    ~SemAviso() { c.SetWaitNotice(nullptr); }
  } semAviso{c_};
  // Tells the catch below whether the failure came from sending the report or from another step,
  // which decides the message and the step shown.
  bool integracao = false;
  try {
    db::Transaction tx(c_);
    const TRegraSequencia& s = a.sequencia;
    const Value id(ProximaSequencia(c_, "MORVA_PEC.SQ_REGISTRO_ABATE"));
    const bool identifica = SequenciaIdentificaAnimal();
    // Without numbering by company the key uses company 0, so stations of different companies wait
    // for each other on the same day.
    c_.LockForTransaction(ChaveSequencia(s.dataAbate, s.porEmpresa ? s.empresa : 0));
    // What the lock guards, read together: the animal already registered, its lot's room, the
    // lot's next sequence and the lots of its document (one round trip on a server).
    std::vector<db::QueryItem> leituras{ConsultaRegistrado(a), TConsultasLote::VagaLote(s.idLoteAbate),
                                        ConsultaSequencia(s)};
    // The fourth query exists only for an animal with a document id, hence the size test before
    // lidas[3] is read. The first three positions are fixed by the order above.
    if (Presente(a.idDIA)) leituras.push_back(TConsultasAnimal::LotesDoDocumento(TextoDe(a.numeroBrinco), s.dataAbate));
    const std::vector<DataSet> lidas = c_.QueryAll(leituras);
    if (!lidas[0].IsEmpty())
      throw Recusa{{TRecusaConfirmacao::Tipo::BrincoJaLido, "Brinco já foi lido", passo::Brinco, ""}};
    const std::optional<TVagaLote> atual = LoteEscolhido(s.idLoteAbate) ? Vaga(lidas[1]) : std::nullopt;
    const TLote lote =
        LoteQueRecebeSobTrava(a, atual, lidas.size() > 3 ? LotesDoDocumento(a, lidas[3]) : std::vector<TVagaLote>{});
    TRegistroConfirmado r = Grava(a, lote, id, identifica, SequenciaDe(s, lidas[2]));
    // The report goes out before the commit, so an exception from it undoes the record and its
    // anomaly rows too. A refusal returned in correlacao does not throw, and the animal stays
    // registered with it.
    if (a.reportaEcoTrace) {
      integracao = true;
      r.correlacao = correlacao_.Envia(c_, static_cast<double>(s.empresa), r.idLoteAbate, r.idRegistroAbate);
      integracao = false;
    }
    tx.Commit();
    regraLida_ = std::exchange(regraPendente_, std::nullopt);
    // Copied before r is moved into the result, and only after the commit: RemoveAposFalhaEtiqueta
    // relies on it to know the last record's report.
    ultimo_ = r;
    ultimaEmpresa_ = static_cast<double>(s.empresa);
    resultado.registro = std::move(r);
  } catch (const Recusa& recusa) {
    resultado.recusa = recusa.r;
  } catch (const std::exception& e) {
    TRecusaConfirmacao r;
    r.tipo = integracao ? TRecusaConfirmacao::Tipo::Integracao : TRecusaConfirmacao::Tipo::Falha;
    if (integracao) {
      r.mensagem = "Falha na Integração Ecotrace - Correlacionamento";
      r.passo = passo::Confirma;
    }
    r.tecnica = e.what();
    resultado.recusa = r;
  }
  return resultado;
}

// Returns true when a report was dealt with, either a kept one deleted or a sent one registered as
// removed; false when there was none to undo.
bool TConfirmacaoAbate::RemoveAposFalhaEtiqueta(const Value& idRegistroAbate) {
  // The record was committed: this deletion is final. Its report kept to be sent later goes
  // with it, in the same transaction.
  const bool reportado = ultimo_ && ultimo_->idRegistroAbate == idRegistroAbate && ultimo_->correlacao;
  // Inside a transaction already open, the deletion joins it and the commit is left to its owner.
  std::optional<db::Transaction> tx;
  if (!c_.InTransaction()) tx.emplace(c_);
  animal_.Q_ExcluiRegistro(idRegistroAbate);
  const bool guardadoEnviado =
      reportado && !ultimo_->correlacao->enviado && correlacao_.RemoveGuardado(c_, ultimaEmpresa_, idRegistroAbate);
  if (tx) tx->Commit();
  if (guardadoEnviado) return true;
  if (!reportado || !ultimo_->correlacao->enviado) return false;
  // A report already sent cannot be deleted with the row, so its removal is registered separately,
  // after the deletion.
  correlacao_.RegistraRemocao(c_, ultimaEmpresa_, *ultimo_->correlacao);
  return true;
}

}  // namespace morva::controlpoint
