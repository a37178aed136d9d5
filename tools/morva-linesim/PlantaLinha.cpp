/*
 * Prepares the demonstration plant for a run, lists the animals to pass through the line, and
 * afterwards judges the database against what the screens confirmed. Prepara must come first: it
 * opens the connection, fixes the day and remembers which records already existed, and the other
 * queries depend on these. CadastraEstacoes then ties the stations to their reader ports and
 * DocumentosEsperando supplies the animals. After the line, Confere compares records, anomalies,
 * sequences and labels for one company, and ConfereSaida adds to the same Conferencia the outbox
 * and what reached the EcoTrace service.
 */
#include "tools/morva-linesim/PlantaLinha.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

#include "host/InstallationSettings.h"
#include "hostdb/DemoCalendar.h"
#include "hostdb/DemoPlant.h"
#include "hostdb/HostDatabase.h"
#include "hostdb/HostRoutines.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Connection.h"
#include "platform/db/open/OpenConnection.h"
#include "tools/morva-linesim/EstacaoLinha.h"
#include "tools/morva-linesim/Opcoes.h"

namespace morva::linesim {
namespace {

Value Num(int64_t v) { return Value::Integer(v, IntWidth::S64); }
Value Txt(const std::string& s) { return Value(s); }
// NULL reads as 0, so code that must tell a missing value from a zero, such as the ID_DIA of a
// record, asks IsNull first.
int64_t Int(const Value& v) { return v.IsNull() ? 0 : v.ToInt64(); }

// The labels a printer received: (sequence, ear tag) of each, from the layout's
// "SEQ n" and "Brinco: n" fields.
std::vector<std::pair<int64_t, std::string>> LeEtiquetas(const std::string& bytes) {
  // One entry per ^XA, in printing order: a label with the fields "SEQ 12" and "Brinco: 345" gives
  // (12, "345"). A missing field gives -1 or an empty ear tag, so the label still counts and can
  // show up as unexpected.
  std::vector<std::pair<int64_t, std::string>> out;
  static const std::regex seq(R"(\^FDSEQ (\d+)\^FS)"), brinco(R"(\^FDBrinco: ([^\^]*)\^FS)");
  size_t pos = 0;
  while ((pos = bytes.find("^XA", pos)) != std::string::npos) {
    // A label whose ^XZ has not arrived runs to the end of the bytes.
    const size_t fim = bytes.find("^XZ", pos);
    const std::string etiqueta = bytes.substr(pos, fim == std::string::npos ? std::string::npos : fim - pos);
    std::smatch m1, m2;
    out.emplace_back(std::regex_search(etiqueta, m1, seq) ? std::stoll(m1[1]) : -1,
                     std::regex_search(etiqueta, m2, brinco) ? m2[1].str() : "");
    // Steps over this ^XA; otherwise the next search would find it again and never end.
    pos += 3;
  }
  return out;
}

}  // namespace

PlantaLinha::PlantaLinha(const db::ConnectionParams& params) : params_(params) {}

PlantaLinha::~PlantaLinha() = default;

// Loads or reuses the plant, points it at this run's EcoTrace address, applies the run's settings
// and takes the snapshot of existing records. The snapshot comes last, just before the stations
// can add anything.
void PlantaLinha::Prepara(const Opcoes& o, const std::string& urlEcotrace) {
  std::string senhaPapel;
  // A role password that already exists is reused; one is created only when reading it raises
  // MorvaError.
  try {
    senhaPapel = ReadRolePassword();
  } catch (const MorvaError&) {
    senhaPapel = CreateRolePassword();
  }
  // Read once and kept in dia_, so loading, feeding and checking all speak of the same day even if
  // the run passes midnight.
  const DateTime hoje = DateTime::Now().DateOnly();
  {
    // The loading connection lives only in this block, with its own dialect; the run's connection
    // is opened after it ends.
    auto carga = db::OpenConnection(params_, true, hostdb::HostDialectForLoading());
    hostdb::DemoOptions d;
    d.date = hoje;
    d.animalsPerDay = o.animaisPorDia;
    d.seed = o.semente;
    d.ecotraceUrl = urlEcotrace;
    // Without --keep-plant the first test short-circuits and the plant is replaced. With it, a
    // load in Keep mode is tried, and if that returns false the plant already there is moved to
    // today instead.
    if (!o.mantemPlanta || !hostdb::LoadDemoDatabase(*carga, senhaPapel, d, hostdb::ExistingPlant::Keep)) {
      if (o.mantemPlanta) hostdb::MoveDemoToDay(*carga, hoje);
      else hostdb::LoadDemoDatabase(*carga, senhaPapel, d, hostdb::ExistingPlant::Replace);
    }
    hostdb::UpgradeEcoTraceOutbox(*carga);  // a kept plant from before the outbox
  }
  c_ = db::OpenConnection(params_, false, hostdb::HostDialect());
  dia_ = hoje;
  // The plant's EcoTrace is the substitute service this run started.
  const DataSet api = c_->Query("SELECT URL FROM MORVA_MAT.INTEGRACAO_API WHERE NOME = 'ECOTRACE'");
  // The address also sits inside the text of INTEGRACAO_RECURSO, so the old one, still held in
  // api, is what REPLACE looks for. Nothing is written when the plant already has this run's
  // address.
  if (!api.IsEmpty() && !api.FieldValue(0).IsNull() && api.FieldValue(0).ToText() != urlEcotrace) {
    c_->Execute("UPDATE MORVA_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, :A, :N)",
                {{"A", Txt(api.FieldValue(0).ToText())}, {"N", Txt(urlEcotrace)}});
    c_->Execute("UPDATE MORVA_MAT.INTEGRACAO_API SET URL = :N WHERE NOME = 'ECOTRACE'", {{"N", Txt(urlEcotrace)}});
  }
  AjustaPontoControle(o.enviarDepois);
  // Confere and ConfereSaida count a record as new only when its id is not in this set; a kept
  // plant may already have records on the day.
  const DataSet antes = c_->Query(
      "SELECT ID_REGISTRO_ABATE, CODIGO_EMPRESA FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D",
      {{"D", Value(dia_)}});
  for (int i = 0; i < antes.RecordCount(); ++i)
    registrosAntes_[static_cast<int>(Int(antes.ValueAt(i, 1)))].insert(Int(antes.ValueAt(i, 0)));
}

// A reader answers no dialog and has no command for the reception stamp (F10) nor a way to
// know which gender the lot's order negotiated, so the plant's first control point follows
// the slaughter schedule, asks no stamp and no gender, and prints no hide label beside the
// identification label. These are settings a plant may have; the badge, the breed and the
// rest of each company's rules stay as they are.
// The EcoTrace mode is the run's: on with --enviar-depois, else the direct send.
void PlantaLinha::AjustaPontoControle(bool enviarDepois) {
  // Neither UPDATE has a WHERE, so the settings reach every company even when --company runs just
  // one. The mode is written in both cases, which overrides whatever a kept plant had.
  c_->Execute(
      "UPDATE MORVA_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 1, INFORMAR_VEICULO_PONTO1 = 0, "
      "INFORMA_GENERO_PRIMEIRO_PONTO = 0, IMPRIMIR_ETIQUETA_COURO_P1 = 0");
  c_->Execute("UPDATE MORVA_PEC.PARAMETROS SET ENVIAR_ECOTRACE_DEPOIS = :M", {{"M", Num(enviarDepois ? 1 : 0)}});
}

// True when the company reads the badge at point 1 and identifies animals by method 'E'. Confere
// uses the answer to decide whether any label is expected at all.
bool PlantaLinha::ImprimeIdentificacao(int empresa) {
  return !c_->Query("SELECT 1 FROM MORVA_PEC.PARAMETROS WHERE CODIGO_EMPRESA = :E AND PONTO_LEITURA_CRACHA_RASTREAB = 1 "
                    "AND METODO_IDENTIFICA_ANIMAL_ABATE = 'E'",
                    {{"E", Num(empresa)}})
              .IsEmpty();
}

// Gives a badge number above those already used on the day, whichever company used them, so new
// badges do not collide with recorded ones.
int64_t PlantaLinha::PrimeiroCracha() {
  const DataSet q = c_->Query("SELECT CRACHA FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND CRACHA IS NOT NULL",
                              {{"D", Value(dia_)}});
  // The floor applies when no badge is higher: with none recorded the result is 7000001, and with
  // 7000004 recorded it is 7000005.
  int64_t maior = 7000000;
  for (int i = 0; i < q.RecordCount(); ++i) {
    const std::string t = q.TextAt(i, 0);
    // Badges with other characters are passed over, and the limit of 12 digits keeps stoll from
    // overflowing.
    if (!t.empty() && t.size() <= 12 && t.find_first_not_of("0123456789") == std::string::npos)
      maior = std::max(maior, static_cast<int64_t>(std::stoll(t)));
  }
  return maior + 1;
}

// Writes each station's reader settings once per company, because a station is restarted under the
// company whose day is being run. Reader 2 always gets its port, but is active only with --rfid.
void PlantaLinha::CadastraEstacoes(const std::vector<std::unique_ptr<EstacaoLinha>>& estacoes, bool rfid) {
  for (const auto& e : estacoes) {
    // Clears rows left under the same station name by an earlier run, whose ports would no longer
    // be valid.
    c_->Execute("DELETE FROM MORVA_PCP.PARAMETRO_BALANCA WHERE ESTACAO = :S", {{"S", Txt(e->nome())}});
    for (int empresa : kEmpresas)
    c_->Execute(
        "INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, PORTA_LEITOR, TIPO_LEITOR, "
        "STRING_INICIO_LEITOR, STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR, BITS_DADOS_LEITOR, BITS_PARADA_LEITOR, "
        "PARIDADE_LEITOR, CONTROLE_FLUXO_LEITOR, ATIVA_LEITOR_2, PORTA_LEITOR_2, TIPO_LEITOR_2, "
        "STRING_INICIO_LEITOR_2, STRING_FIM_LEITOR_2, BITS_SEGUNDOS_LEITOR_2, BITS_DADOS_LEITOR_2, "
        "BITS_PARADA_LEITOR_2, PARIDADE_LEITOR_2, CONTROLE_FLUXO_LEITOR_2, RESOLUCAO_IMPRESSORA_ZEBRA, "
        "TERMINAL_SEM_PORTA_SERIAL) VALUES (:S, :E, :P1, 'S', :I1, :F1, 9600, 8, 1, 'Nenhum', 'Nenhum', :A2, :P2, "
        "'S', NULL, :F2, 9600, 8, 1, 'Nenhum', 'Nenhum', '1', 0)",
        {{"S", Txt(e->nome())},
         {"E", Num(empresa)},
         {"P1", Txt(e->porta(1))},
         {"I1", Txt(EstacaoLinha::kInicio1)},
         {"F1", Txt(EstacaoLinha::kFim1)},
         {"A2", Num(rfid ? 1 : 0)},
         {"P2", Txt(e->porta(2))},
         {"F2", Txt(EstacaoLinha::kFim2)}});
  }
}

// Returns the company's documents of the day that no slaughter record refers to, in lot order and
// then by document id. Confere calls it again after the run to count those still waiting.
std::deque<Documento> PlantaLinha::DocumentosEsperando(int empresa) {
  const DataSet q = c_->Query(
      "SELECT D.ID_DIA, D.NUMERO_DIA, D.SEXO, D.IDADE_MESES, D.DATA_NASCIMENTO, D.ID_RACA, L.ID_LOTE_ABATE, "
      "L.NUMERO_LOTE FROM MORVA_PEC.DIA D JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
      "JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = G.ID_LOTE_ABATE "
      "JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
      "WHERE L.DATA = :D AND O.CODIGO_EMPRESA = :E AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE R "
      "WHERE R.ID_DIA = D.ID_DIA) ORDER BY L.SEQUENCIA, D.ID_DIA",
      {{"D", Value(dia_)}, {"E", Num(empresa)}});
  std::deque<Documento> docs;
  for (int i = 0; i < q.RecordCount(); ++i) {
    Documento d;
    d.empresa = empresa;
    d.idDia = Int(q.ValueAt(i, 0));
    d.numero = q.TextAt(i, 1);
    d.sexo = q.TextAt(i, 2);
    // The stated age wins; otherwise it comes from the birth date in average months, rounded down:
    // 900 days / 30.44 = 29.57, so 29. With neither, the field keeps its default.
    if (!q.ValueAt(i, 3).IsNull()) d.mesesIdade = static_cast<int>(Int(q.ValueAt(i, 3)));
    else if (!q.ValueAt(i, 4).IsNull())
      d.mesesIdade = static_cast<int>(std::floor((dia_.Days() - q.ValueAt(i, 4).ToDateTime().Days()) / 30.44));
    d.idRaca = Int(q.ValueAt(i, 5));
    d.idLote = Int(q.ValueAt(i, 6));
    d.numeroLote = Int(q.ValueAt(i, 7));
    docs.push_back(d);
  }
  return docs;
}

// Counters and messages are both required to be clean. ConfereSaida's own counters are not tested
// here; its findings weigh in through problemas. Missing labels, in turn, add no message and show
// only in the label counts.
bool PlantaLinha::Conferencia::Ok() const {
  return perdidos == 0 && duplicados == 0 && lotesExcedidos == 0 && foraDoLote == 0 && semConfirmacao == 0 && estranhos == 0 && sequenciasContiguas &&
         valoresErrados == 0 && anomaliasPresentes == anomaliasEsperadas && etiquetasCertas == etiquetasEsperadas &&
         etiquetas == etiquetasEsperadas && problemas.empty();
}

// Works from two sides: from each animal fed to its record, and from each new record back to an
// animal. The first finds losses and wrong values, the second finds records nobody asked for.
PlantaLinha::Conferencia PlantaLinha::Confere(int empresa, const std::vector<ResultadoAnimal>& todos,
                                              const std::vector<std::string>& etiquetas) {
  Conferencia c;
  c.empresa = empresa;
  std::vector<ResultadoAnimal> resultados;
  for (const auto& a : todos)
    if (a.doc.empresa == empresa) resultados.push_back(a);
  // A company with no earlier records gets an empty set here, which makes all its records new.
  const std::set<int64_t>& registrosAntes = registrosAntes_[empresa];
  const db::Params dia{{"D", Value(dia_)}, {"E", Num(empresa)}};
  struct Registro {
    int64_t id, seq, idade, raca, lote;
    std::string sexo, rfid, brinco, cracha;
  };
  std::map<int64_t, std::vector<Registro>> porDia;  // ID_DIA -> records of the day
  std::vector<int64_t> sequencias;
  std::set<int64_t> novos;
  std::map<int64_t, std::vector<Registro>> siglasNovas;  // lot -> new records without a document
  const DataSet r = c_->Query(
      "SELECT ID_REGISTRO_ABATE, ID_DIA, SEQUENCIA_ABATE, SEXO, ID_IDADE, ID_RACA, TAG_RFID, ID_LOTE_ABATE, "
      "NUMERO_BRINCO, CRACHA "
      "FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = :E",
      dia);
  for (int i = 0; i < r.RecordCount(); ++i) {
    // Registro is filled by position, numbers first and then texts, so the column indexes do not
    // run in order. Adding a field means changing both the struct and this list.
    const Registro g{Int(r.ValueAt(i, 0)), Int(r.ValueAt(i, 2)), Int(r.ValueAt(i, 4)), Int(r.ValueAt(i, 5)),
                     Int(r.ValueAt(i, 7)),   r.TextAt(i, 3),         r.TextAt(i, 6),         r.TextAt(i, 8),
                     r.TextAt(i, 9)};
    // Earlier records are kept in porDia and sequencias too, since duplicates and gaps are judged
    // over the whole day; only what follows the continue is limited to new ones.
    if (!r.ValueAt(i, 1).IsNull()) porDia[Int(r.ValueAt(i, 1))].push_back(g);
    sequencias.push_back(g.seq);
    if (registrosAntes.count(g.id)) continue;
    novos.insert(g.id);
    if (r.ValueAt(i, 1).IsNull()) siglasNovas[g.lote].push_back(g);
  }
  c.registrosNovos = static_cast<int>(novos.size());

  // Per animal fed: the screens' last word against the rows.
  std::map<int64_t, const ResultadoAnimal*> alimentados;
  for (const auto& a : resultados) {
    // A document may have been passed more than once. A confirmed result replaces what is held,
    // and an unconfirmed one never does, so refused then confirmed counts as confirmed. The
    // pointers go into resultados, which must not grow from here on.
    auto& atual = alimentados[a.doc.idDia];
    if (!atual || a.confirmado) atual = &a;
  }
  std::map<int64_t, std::set<std::string>> motivos;  // record -> anomaly reasons
  const DataSet h = c_->Query(
      "SELECT H.ID_REGISTRO_ABATE, H.MOTIVO_DESCLASSIFICACAO FROM MORVA_PEC.HISTORICO_ANOMALIA H "
      "JOIN MORVA_PEC.REGISTRO_ABATE R ON R.ID_REGISTRO_ABATE = H.ID_REGISTRO_ABATE "
      "WHERE R.DATA_ABATE = :D AND R.CODIGO_EMPRESA = :E",
      dia);
  for (int i = 0; i < h.RecordCount(); ++i) motivos[Int(h.ValueAt(i, 0))].insert(h.TextAt(i, 1));
  // The system is expected to record a manual reason only if the lot's destination lists it: the
  // next destination when the package function returns one, else the lot's own. Other reasons sent
  // are not counted as expected.
  std::set<std::pair<int64_t, std::string>> listados;  // (lot, reason its destination lists)
  const DataSet m = c_->Query(
      "SELECT L.ID_LOTE_ABATE, DM.MOTIVO_DESCLASSIFICACAO FROM MORVA_PEC.LOTE_ABATE L "
      "JOIN MORVA_PEC.DESTINO_ABATE_MOTIVO DM ON DM.ID_DESTINO_ABATE = "
      "NVL(MORVA_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, L.ID_LOTE_ABATE), "
      "L.ID_DESTINO_ABATE) WHERE L.DATA = :D",
      {{"D", Value(dia_)}});
  for (int i = 0; i < m.RecordCount(); ++i) listados.insert({Int(m.ValueAt(i, 0)), m.TextAt(i, 1)});

  // Collects the ids that some fed animal explains; new records left out of it end up in
  // estranhos.
  std::set<int64_t> registrosDeAlimentados;
  std::map<int64_t, int> siglasEsperadas;  // lot -> animals registered by the acronym
  for (const auto& [idDia, a] : alimentados) {
    const auto it = porDia.find(idDia);
    const size_t n = it == porDia.end() ? 0 : it->second.size();
    if (it != porDia.end())
      for (const auto& g : it->second) registrosDeAlimentados.insert(g.id);
    if (a->sigla) {
      // Its document stays waiting; the record is the lot's, without a document.
      if (a->confirmado) {
        ++c.confirmados;
        ++siglasEsperadas[a->doc.idLote];
      }
      // An animal passed by the acronym must not use up its document, so a record carrying that
      // document is an error whether or not the screen confirmed.
      if (n > 0) {
        ++c.semConfirmacao;
        c.problemas.push_back("D.I.A. registrado de um animal que passou pela sigla: " + a->doc.numero);
      }
      continue;
    }
    if (a->confirmado) ++c.confirmados;
    if (a->confirmado && n == 0) {
      ++c.perdidos;
      c.problemas.push_back("confirmado sem registro: D.I.A. " + a->doc.numero);
    }
    if (!a->confirmado && n > 0) {
      ++c.semConfirmacao;
      c.problemas.push_back("registro sem confirmação na tela: D.I.A. " + a->doc.numero);
    }
    // Values are compared only when exactly one record exists, which also guarantees that it is
    // valid below. Several records for one document are reported by the duplicate check instead.
    if (!a->confirmado || n != 1) continue;
    const Registro& g = it->second.front();
    auto confere = [&](bool certo, const std::string& o) {
      ++c.valoresConferidos;
      if (!certo) {
        ++c.valoresErrados;
        c.problemas.push_back(o + " diferente do enviado: D.I.A. " + a->doc.numero);
      }
    };
    if (!a->sexoEnviado.empty()) confere(g.sexo == a->sexoEnviado, "sexo");
    // Zero, like an empty text in the other lines, means that the value was not sent, so there is
    // nothing to compare.
    if (a->idadeEnviada) confere(g.idade == a->idadeEnviada, "faixa de idade");
    if (a->racaEnviada) confere(g.raca == a->racaEnviada, "raça");
    if (!a->tagRfid.empty()) confere(g.rfid == a->tagRfid, "tag RFID");
    if (!a->cracha.empty()) confere(g.cracha == a->cracha, "crachá");
    if (!a->motivoManual.empty() && listados.count({a->doc.idLote, a->motivoManual})) {
      ++c.anomaliasEsperadas;
      if (motivos[g.id].count(a->motivoManual)) ++c.anomaliasPresentes;
      else c.problemas.push_back("sem a anomalia " + a->motivoManual + ": D.I.A. " + a->doc.numero);
    }
  }
  // Looks at every document recorded on the day, not only at those fed in this run.
  for (const auto& [idDia, gs] : porDia)
    if (gs.size() > 1) {
      ++c.duplicados;
      c.problemas.push_back("D.I.A. com " + std::to_string(gs.size()) + " registros no dia: ID_DIA " +
                            std::to_string(idDia));
    }
  // A lot is never exceeded, and a document is registered only in its own lot.
  const DataSet lotes = c_->Query(
      "SELECT L.NUMERO_LOTE, (SELECT SUM(C.QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL C "
      "WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) CABECAS, (SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE R "
      "WHERE R.ID_LOTE_ABATE = L.ID_LOTE_ABATE) REGISTROS FROM MORVA_PEC.LOTE_ABATE L "
      "JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
      "WHERE L.DATA = :D AND O.CODIGO_EMPRESA = :E",
      dia);
  // A lot with no pen rows has a NULL sum, read as 0 heads, so a single record already exceeds it.
  for (int i = 0; i < lotes.RecordCount(); ++i)
    if (Int(lotes.ValueAt(i, 2)) > Int(lotes.ValueAt(i, 1))) {
      ++c.lotesExcedidos;
      c.problemas.push_back("lote " + lotes.TextAt(i, 0) + " com " + lotes.TextAt(i, 2) + " registros para " +
                            lotes.TextAt(i, 1) + " cabeças");
    }
  // A lot other than the one on the document's GTA is accepted when cattle from the same receipt
  // were penned for that lot; only the remaining cases are listed.
  const DataSet fora = c_->Query(
      "SELECT D.NUMERO_DIA, L.NUMERO_LOTE FROM MORVA_PEC.REGISTRO_ABATE R "
      "JOIN MORVA_PEC.DIA D ON D.ID_DIA = R.ID_DIA JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
      "JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE "
      "WHERE R.DATA_ABATE = :D AND R.CODIGO_EMPRESA = :E AND NVL(G.ID_LOTE_ABATE, 0) <> R.ID_LOTE_ABATE "
      "AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.ITEM_RECEBIMENTO_GADO I JOIN MORVA_PEC.LOTE_ABATE_CURRAL C "
      "ON C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO "
      "WHERE I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO AND C.ID_LOTE_ABATE = R.ID_LOTE_ABATE)",
      dia);
  for (int i = 0; i < fora.RecordCount(); ++i) {
    ++c.foraDoLote;
    c.problemas.push_back("D.I.A. " + fora.TextAt(i, 0) + " registrado no lote " + fora.TextAt(i, 1) +
                          ", que não é o seu");
  }
  std::set<int64_t> seqsSigla;
  // Records by the acronym carry no document, so they can only be matched by number within each
  // lot. With 3 confirmed and 2 records, one is lost; with 2 confirmed and 3 records, the third
  // stays unexplained and is counted in estranhos.
  for (const auto& [lote, gs] : siglasNovas) {
    const int esperadas = siglasEsperadas.count(lote) ? siglasEsperadas[lote] : 0;
    if (static_cast<int>(gs.size()) < esperadas) {
      c.perdidos += esperadas - static_cast<int>(gs.size());
      c.problemas.push_back("lote " + std::to_string(lote) + ": menos registros pela sigla que confirmações");
    }
    for (size_t i = 0; i < gs.size() && static_cast<int>(i) < esperadas; ++i) {
      registrosDeAlimentados.insert(gs[i].id);
      seqsSigla.insert(gs[i].seq);
      if (gs[i].brinco != "SB") {
        ++c.valoresErrados;
        c.problemas.push_back("registro pela sigla com o brinco " + gs[i].brinco);
      }
    }
    // What remains in the map after the loop is the lots that confirmed animals by the acronym and
    // have no such record, handled next.
    siglasEsperadas.erase(lote);
  }
  for (const auto& [lote, n] : siglasEsperadas) {
    c.perdidos += n;
    c.problemas.push_back("lote " + std::to_string(lote) + ": animais confirmados pela sigla sem registro");
  }
  for (int64_t id : novos)
    if (!registrosDeAlimentados.count(id)) {
      ++c.estranhos;
      c.problemas.push_back("registro novo de nenhum animal passado: ID_REGISTRO_ABATE " + std::to_string(id));
    }

  // Once sorted, the day's sequences must read 1, 2, 3 and so on. Both 1, 2, 4 and 1, 2, 2 fail at
  // the third position, so one comparison finds gaps and repeats.
  std::sort(sequencias.begin(), sequencias.end());
  c.sequencias = static_cast<int>(sequencias.size());
  if (!sequencias.empty()) {
    c.sequenciaMin = static_cast<int>(sequencias.front());
    c.sequenciaMax = static_cast<int>(sequencias.back());
  }
  for (size_t i = 0; i < sequencias.size(); ++i)
    if (sequencias[i] != static_cast<int64_t>(i) + 1) c.sequenciasContiguas = false;
  if (!c.sequenciasContiguas) c.problemas.push_back("sequências de abate repetidas ou com falhas");

  c.esperando = static_cast<int>(DocumentosEsperando(empresa).size());

  // Labels: each acknowledged animal's once, at its own station, with its sequence and ear tag,
  // where the company prints the identification label here (a badge company prints none).
  const bool imprime = ImprimeIdentificacao(empresa);
  // Only animals confirmed with a single record get an expected label, since otherwise the
  // sequence to look for is unknown.
  std::map<std::pair<int, int64_t>, std::string> esperadas;  // (station, sequence) -> ear tag
  for (const auto& [idDia, a] : alimentados) {
    const auto it = porDia.find(idDia);
    if (imprime && a->confirmado && it != porDia.end() && it->second.size() == 1)
      esperadas[{a->estacao, it->second.front().seq}] = a->doc.numero;
  }
  // The acronym's sequences would otherwise be counted as expected labels for a company that
  // prints none.
  if (!imprime) seqsSigla.clear();
  // Taken before the matching below, which erases entries as their labels are found.
  c.etiquetasEsperadas = static_cast<int>(esperadas.size() + seqsSigla.size());
  for (size_t e = 0; e < etiquetas.size(); ++e) {
    // Position e holds the bytes of station e + 1, and a label must turn up at the station that
    // confirmed the animal.
    for (const auto& [seq, brinco] : LeEtiquetas(etiquetas[e])) {
      ++c.etiquetas;
      const auto it = esperadas.find({static_cast<int>(e) + 1, seq});
      // Erasing the match makes a second copy of the same label unexpected. For "SB" labels erase
      // does the same through its return value, but their station is not compared.
      if (it != esperadas.end() && it->second == brinco) {
        ++c.etiquetasCertas;
        esperadas.erase(it);
      } else if (brinco == "SB" && seqsSigla.erase(seq)) {
        ++c.etiquetasCertas;
      } else {
        c.problemas.push_back("etiqueta inesperada na estação " + std::to_string(e + 1) + ": SEQ " +
                              std::to_string(seq) + " brinco " + brinco);
      }
    }
  }
  return c;
}

// Runs after Confere on the same Conferencia, whose empresa selects the company. reconhecidos
// needs one entry per body; entries are only ever set to true, so one vector can serve both
// companies and what stays false belongs to neither.
void PlantaLinha::ConfereSaida(Conferencia& c, const std::vector<nlohmann::json>& corpos,
                               std::vector<bool>& reconhecidos) {
  c.saidaConferida = true;
  const std::set<int64_t>& antes = registrosAntes_[c.empresa];
  const db::Params dia{{"D", Value(dia_)}, {"E", Num(c.empresa)}};
  // Each new record's report as the direct mode would send it, by its members.
  std::map<std::string, std::pair<int64_t, int64_t>> esperadas;  // canonical JSON -> (record, sequence)
  std::map<int64_t, int64_t> sequencia;                           // record -> sequence
  const DataSet r = c_->Query(
      "SELECT ID_REGISTRO_ABATE, ID_LOTE_ABATE, SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE "
      "WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = :E ORDER BY SEQUENCIA_ABATE",
      dia);
  for (int i = 0; i < r.RecordCount(); ++i) {
    const int64_t id = Int(r.ValueAt(i, 0));
    // Records from before the run were not reported by it, so they are left out of everything
    // below.
    if (antes.count(id)) continue;
    sequencia[id] = Int(r.ValueAt(i, 2));
    // Builds the message again from the database for comparison. A record that lacks data is
    // reported and expects no arrival, but its outbox row is still checked.
    const TMensagemCorrelacionamento m = MontaCorrelacionamento(*c_, r.ValueAt(i, 1), r.ValueAt(i, 0));
    if (!m.falta.empty()) {
      c.problemas.push_back("correlacionamento do registro " + std::to_string(id) + " sem dados: " + m.falta);
      continue;
    }
    // Parsing and dumping puts the members in key order and drops spacing, so two reports with the
    // same content give the same text however they were written.
    esperadas[nlohmann::json::parse(m.mensagem).dump()] = {id, sequencia[id]};
  }
  // The outbox's rows of these records.
  std::map<int64_t, std::string> situacao;
  const DataSet s = c_->Query(
      "SELECT ID_REGISTRO_ABATE, SITUACAO, ULTIMA_RESPOSTA FROM MORVA_MAT.ECOTRACE_SAIDA "
      "WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = :E",
      dia);
  for (int i = 0; i < s.RecordCount(); ++i) {
    const int64_t id = Int(s.ValueAt(i, 0));
    if (!sequencia.count(id)) continue;
    const std::string st = s.TextAt(i, 1);
    situacao[id] = st;
    if (st == "pendente") ++c.saidaPendentes;
    else if (st == "enviada") ++c.saidaEnviadas;
    else if (st == "recusada") ++c.saidaRecusadas;
    else if (st == "incompleta") ++c.saidaIncompletas;
    // The counters go on past the limit on messages; by then problemas is not empty, so the result
    // is already a failure.
    if (st != "enviada" && c.problemas.size() < 50)
      c.problemas.push_back("correlacionamento da sequência " + std::to_string(sequencia[id]) + " ficou \"" + st +
                            "\": " + s.TextAt(i, 2));
  }
  for (const auto& [id, seq] : sequencia)
    if (!situacao.count(id)) {
      ++c.saidaSemLinha;
      c.problemas.push_back("registro da sequência " + std::to_string(seq) + " sem linha em MORVA_MAT.ECOTRACE_SAIDA");
    }
  // What reached the service: each record's report, its first arrival in sequence order.
  std::map<int64_t, int> vezes;
  int64_t ultima = 0;
  for (size_t i = 0; i < corpos.size(); ++i) {
    const auto it = esperadas.find(corpos[i].dump());
    // The body may be the other company's report, so it is left unmarked instead of counted as a
    // problem here.
    if (it == esperadas.end()) continue;
    reconhecidos[i] = true;
    const auto [id, seq] = it->second;
    // Only the first arrival counts for the order; a later copy is tallied in repetidos and
    // skipped, so a resend does not look like a report out of place.
    if (vezes[id]++ > 0) {
      ++c.repetidos;
      continue;
    }
    ++c.recebidos;
    // Compares with the highest sequence seen so far: arrivals 1, 3, 2, 4 give one report out of
    // order, the 2, because ultima stays at 3 and 4 is accepted.
    if (seq < ultima) {
      ++c.foraDeOrdem;
      c.problemas.push_back("correlacionamento da sequência " + std::to_string(seq) + " chegou depois do da " +
                            std::to_string(ultima));
    }
    ultima = std::max(ultima, seq);
  }
  // A report that arrived with different content was not recognised above, so its record is listed
  // here just like one that never arrived.
  for (const auto& [corpo, rs] : esperadas)
    if (!vezes.count(rs.first) && c.problemas.size() < 100)
      c.problemas.push_back("correlacionamento da sequência " + std::to_string(rs.second) +
                            " não chegou ao EcoTrace como o modo direto o envia");
}

}  // namespace morva::linesim
