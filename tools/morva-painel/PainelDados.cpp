/*
 * Turns a company's slaughter day into the JSON, CSV and version text that a panel serves.
 * LeRegistros loads the day's records with their anomaly reasons, and both Dia and Csv build on
 * it. Dia then lays the records over the day's lots, works out progress, pace and anomaly shares,
 * and matches the records to the integration log through the identifier text that
 * IdentificadorRelato builds. Versao condenses row counts and highest keys into a short text, so a
 * change can be noticed without loading the day. The outbox table may not exist, so the reads of
 * it fall back to a default when the query throws.
 */
#include "tools/morva-painel/PainelDados.h"
#include "tools/morva-painel/Valores.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "controlpoint/ConsultasLote.h"
#include "controlpoint/RegraLote.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "platform/core/DataSet.h"
#include "platform/db/Connection.h"

namespace morva::painel {
namespace {

using nlohmann::json;

constexpr int kFaixaMinutos = 15;
const char* const kRecursoCorrelacionamento = "EnviaCorrelacionamentoAbate";


// Seconds since the day's midnight.
int SegundosDoDia(const DateTime& t) {
  // The time is a fraction of a day held in floating point, so it is rounded, not cut: 0.5 gives
  // 43200. A time within half a second of midnight rounds up to 86400, and the modulo brings that
  // back into 0 to 86399.
  return static_cast<int>(std::lround((t.Days() - std::floor(t.Days())) * 86400.0)) % 86400;
}

// Expects seconds in 0 to 86399; 37800 gives "10:30:00", or "10:30" without seconds. The
// zero-padded fixed width matters beyond looks: Dia compares these texts to find a lot's earliest
// and latest time.
std::string Hora(int segundos, bool comSegundos) {
  char b[16];
  if (comSegundos)
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", segundos / 3600, segundos / 60 % 60, segundos % 60);
  else
    std::snprintf(b, sizeof b, "%02d:%02d", segundos / 3600, segundos / 60 % 60);
  return b;
}

// Gives one decimal place: 1 of 3 becomes 333.3, rounds to 333 and returns 33.3. A total of zero
// gives 0 instead of a division by zero, and a part larger than the total gives more than 100.
double Percentual(int64_t parte, int64_t todo) {
  return todo > 0 ? std::round(1000.0 * static_cast<double>(parte) / static_cast<double>(todo)) / 10.0 : 0.0;
}

// One slaughter record. motivos and descricoes are parallel: entry i of one belongs to entry i of
// the other, so they must grow together.
struct Registro {
  int64_t id = 0, sequencia = 0, idLote = 0;
  // identificador is the key into the integration log, and stays empty when the record's lot or
  // its purchase order is not found.
  std::string brinco, lote, resultado, estacao, identificador;
  std::optional<int> segundos;  // when the record has its time
  std::vector<std::string> motivos, descricoes;
};

// The day's records of the company (by the date, company, sequence key) with their anomaly
// reasons, in sequence order.
std::vector<Registro> LeRegistros(db::Connection& c_, const DateTime& dia, int empresa, bool& truncado) {
  // Both queries take the same day and company, so the anomaly rows belong to the records read
  // first.
  const Value vDia(dia), vEmpresa(static_cast<int64_t>(empresa));
  DataSet regs = c_.Query(
      "SELECT R.ID_REGISTRO_ABATE, R.SEQUENCIA_ABATE, R.NUMERO_BRINCO, R.ID_LOTE_ABATE, L.NUMERO_LOTE, "
      "R.RESULTADO_CLASSIFICACAO, R.ESTACAO, R.DATA_HORA_REGISTRO, L.ID_ORDEM_COMPRA_GADO, L.SEQUENCIA "
      "FROM MORVA_PEC.REGISTRO_ABATE R LEFT JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE "
      "WHERE R.DATA_ABATE = :DIA AND R.CODIGO_EMPRESA = :EMPRESA ORDER BY R.SEQUENCIA_ABATE",
      {{"DIA", vDia}, {"EMPRESA", vEmpresa}});
  std::vector<Registro> registros;
  std::map<int64_t, size_t> porId;
  for (regs.First(); !regs.Eof(); regs.Next()) {
    // Keeps at most kMaxLinhasDia records, the lowest sequences first. truncado is raised here but
    // not cleared, so the caller must pass it in as false.
    if (static_cast<int>(registros.size()) >= kMaxLinhasDia) {
      truncado = true;
      break;
    }
    Registro r;
    r.id = Inteiro(regs.FieldValue(0));
    r.sequencia = Inteiro(regs.FieldValue(1));
    r.brinco = Texto(regs.FieldValue(2));
    r.idLote = Inteiro(regs.FieldValue(3));
    r.lote = Texto(regs.FieldValue(4));
    r.resultado = Texto(regs.FieldValue(5));
    r.estacao = Texto(regs.FieldValue(6));
    if (!regs.FieldValue(7).IsNull()) r.segundos = SegundosDoDia(regs.FieldValue(7).ToDateTime());
    // The lot comes through a LEFT JOIN, so its order can be null. The identifier is then left
    // empty and Dia counts the record as having no report.
    if (!regs.FieldValue(8).IsNull())
      r.identificador = IdentificadorRelato(Texto(regs.FieldValue(8)), Texto(regs.FieldValue(9)), r.sequencia);
    // Stores a position, not a pointer, because the vector may move its elements as it grows.
    porId[r.id] = registros.size();
    registros.push_back(std::move(r));
  }

  // Their anomaly rows, through the record's key.
  DataSet anom = c_.Query(
      "SELECT H.ID_REGISTRO_ABATE, H.MOTIVO_DESCLASSIFICACAO, M.DESCRICAO "
      "FROM MORVA_PEC.REGISTRO_ABATE R JOIN MORVA_PEC.HISTORICO_ANOMALIA H ON H.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE "
      "LEFT JOIN MORVA_PEC.MOTIVO_DESCLASSIFICACAO M ON M.SIGLA = H.MOTIVO_DESCLASSIFICACAO "
      "WHERE R.DATA_ABATE = :DIA AND R.CODIGO_EMPRESA = :EMPRESA ORDER BY H.ID_HISTORICO_ANOMALIA",
      {{"DIA", vDia}, {"EMPRESA", vEmpresa}});
  int linhasAnomalia = 0;
  for (anom.First(); !anom.Eof(); anom.Next()) {
    // The counter rises before the test, so exactly 4 * kMaxLinhasDia anomaly rows are handled
    // before the reading stops.
    if (++linhasAnomalia > 4 * kMaxLinhasDia) {
      truncado = true;
      break;
    }
    const auto it = porId.find(Inteiro(anom.FieldValue(0)));
    // An anomaly of a record that was not loaded, for instance one past the limit above.
    if (it == porId.end()) continue;
    const std::string motivo = Texto(anom.FieldValue(1)).empty() ? "(sem motivo)" : Texto(anom.FieldValue(1));
    // Both lists get an entry even when the description is empty, which keeps their positions
    // aligned.
    registros[it->second].motivos.push_back(motivo);
    registros[it->second].descricoes.push_back(Texto(anom.FieldValue(2)));
  }

  return registros;
}

}  // namespace

// Joins order and schedule position with a hyphen, so order 10 at position 2 goes in as "10-2".
// The result has to equal the log's IDENTIFICADOR character for character, as Dia looks it up as a
// map key.
std::string IdentificadorRelato(const std::string& ordem, const std::string& sequenciaLote, int64_t sequenciaAbate) {
  return IdentificadorRegistro(ordem + "-" + sequenciaLote, sequenciaAbate);
}

json PainelDados::Empresas() {
  DataSet d = c_.Query(
      "SELECT CODIGO_EMPRESA, NVL(NOME_FANTASIA, RAZAO_SOCIAL) NOME FROM MORVA_FIS.EMPRESA ORDER BY CODIGO_EMPRESA");
  json out = json::array();
  // Stops at 1000 companies, in code order.
  for (d.First(); !d.Eof() && out.size() < 1000; d.Next())
    out.push_back({{"codigo", Inteiro(d.FieldValue(0))}, {"nome", Texto(d.FieldValue(1))}});
  return out;
}

// Two equal texts mean that the figures compared here have not moved. The highest anomaly and log
// keys are taken over the whole tables, so a write for another company or day also changes the
// text, at the cost of one needless reload. After the date, company 1 with 350 records might read
// "1.350.9120.88.4410.3-1-5", the last group coming from VersaoFila.
std::string PainelDados::Versao(const DateTime& dia, int empresa) {
  const DataSet d = c_.Query(
      "SELECT (SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.DATA_ABATE = :DIA AND R.CODIGO_EMPRESA = :EMPRESA) N, "
      "(SELECT MAX(R.ID_REGISTRO_ABATE) FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.DATA_ABATE = :DIA2 "
      "AND R.CODIGO_EMPRESA = :EMPRESA2) ULTIMO, "
      "(SELECT MAX(H.ID_HISTORICO_ANOMALIA) FROM MORVA_PEC.HISTORICO_ANOMALIA H) ANOMALIA, "
      "(SELECT MAX(G.ID_INTEGRACAO_LOG) FROM MORVA_MAT.INTEGRACAO_LOG G) RELATO FROM DUAL",
      {{"DIA", Value(dia.DateOnly())}, {"EMPRESA", Value(static_cast<int64_t>(empresa))},
       {"DIA2", Value(dia.DateOnly())}, {"EMPRESA2", Value(static_cast<int64_t>(empresa))}});
  return dia.ToIsoDate() + "." + std::to_string(empresa) + "." + std::to_string(Inteiro(d.FieldValue(0))) + "." +
         std::to_string(Inteiro(d.FieldValue(1))) + "." + std::to_string(Inteiro(d.FieldValue(2))) + "." +
         std::to_string(Inteiro(d.FieldValue(3))) + "." + VersaoFila(empresa);
}

// Joins the unsent rows, those out with a sender and the sum of attempts, as in "3-1-5". The
// attempts are included so that a retry that leaves both row counts alone can still show.
std::string PainelDados::VersaoFila(int empresa) {
  try {
    const DataSet f = c_.Query(
        "SELECT COUNT(*), SUM(CASE WHEN SITUACAO = 'enviando' THEN 1 ELSE 0 END), SUM(TENTATIVAS) "
        "FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO <> 'enviada' AND CODIGO_EMPRESA = :E",
        {{"E", Value(static_cast<int64_t>(empresa))}});
    return std::to_string(Inteiro(f.ValueAt(0, 0))) + "-" + std::to_string(Inteiro(f.ValueAt(0, 1))) + "-" +
           std::to_string(Inteiro(f.ValueAt(0, 2)));
  } catch (const std::exception&) {
    return "0";  // a host without the outbox
  }
}

json PainelDados::Fila(int empresa) {
  // The company's "enviar depois" queue as it is now, whatever the day: a host without the
  // outbox has none.
  DataSet f;
  // A throwing query is how a missing outbox is noticed. The caller then gets only "existe" as
  // false, without the counters.
  try {
    f = c_.Query(
        "SELECT SITUACAO, COUNT(*), MIN(DATA_CRIACAO) FROM MORVA_MAT.ECOTRACE_SAIDA "
        "WHERE SITUACAO <> 'enviada' AND CODIGO_EMPRESA = :E GROUP BY SITUACAO",
        {{"E", Value(static_cast<int64_t>(empresa))}});
  } catch (const std::exception&) {
    return {{"existe", false}};
  }
  // The counters start at zero because GROUP BY returns no row for a situation that has none.
  json out = {{"existe", true}, {"pendentes", 0}, {"enviando", 0}, {"recusadas", 0}, {"incompletas", 0},
              {"maisAntiga", nullptr}, {"listaEnviando", json::array()}};
  // Maps the stored situation to its output key; a situation not listed here is skipped below.
  const std::map<std::string, const char*> chave = {
      {"pendente", "pendentes"}, {"enviando", "enviando"}, {"recusada", "recusadas"}, {"incompleta", "incompletas"}};
  std::optional<double> antiga;
  for (int i = 0; i < f.RecordCount(); ++i) {
    const auto it = chave.find(Texto(f.ValueAt(i, 0)));
    if (it == chave.end()) continue;
    out[it->second] = Inteiro(f.ValueAt(i, 1));
    const Value criada = f.ValueAt(i, 2);
    // Only reports still to be delivered count towards the age of the queue. Refused and
    // incomplete rows would otherwise hold "maisAntiga" at an old time although nothing is
    // waiting. On the first such row value_or supplies the row's own date, so the minimum starts
    // from it.
    if ((it->first == "pendente" || it->first == "enviando") && !criada.IsNull() && !criada.IsUnassigned())
      antiga = std::min(antiga.value_or(criada.ToDateTime().Days()), criada.ToDateTime().Days());
  }
  if (antiga) out["maisAntiga"] = DateTime(*antiga).Format("dd/mm/yyyy hh:nn:ss");
  // The rows out with a sender, and until when: a lease past its end is given back at the
  // next claim.
  const DataSet e = c_.Query(
      "SELECT IDENTIFICADOR, ENVIANDO_POR, ENVIANDO_ATE, TENTATIVAS FROM MORVA_MAT.ECOTRACE_SAIDA "
      "WHERE SITUACAO = 'enviando' AND CODIGO_EMPRESA = :E ORDER BY DATA_ABATE, SEQUENCIA_ABATE",
      {{"E", Value(static_cast<int64_t>(empresa))}});
  // At most 20 rows are listed, while the "enviando" counter above still covers them all.
  for (int i = 0; i < e.RecordCount() && i < 20; ++i) {
    const Value ate = e.ValueAt(i, 2);
    out["listaEnviando"].push_back(
        {{"identificador", Texto(e.ValueAt(i, 0))},
         {"por", Texto(e.ValueAt(i, 1))},
         {"ate", ate.IsNull() || ate.IsUnassigned() ? json(nullptr) : json(ate.ToDateTime().Format("dd/mm/yyyy hh:nn:ss"))},
         {"tentativas", Inteiro(e.ValueAt(i, 3))}});
  }
  return out;
}

// The steps depend on their order: the lots come first and give indiceLote, the records then add
// to the lots through it, and the log matching needs both. agora is passed in and decides whether
// the day is today, which changes how the pace is measured.
json PainelDados::Dia(const DateTime& dia0, int empresa, const DateTime& agora) {
  const DateTime dia = dia0.DateOnly();
  const Value vDia(dia), vEmpresa(static_cast<int64_t>(empresa));
  json out;
  out["dia"] = dia.ToIsoDate();
  out["empresa"] = empresa;
  out["empresaNome"] = "";
  {
    DataSet e = c_.Query("SELECT NVL(NOME_FANTASIA, RAZAO_SOCIAL) FROM MORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :E",
                         {{"E", vEmpresa}});
    if (!e.IsEmpty()) out["empresaNome"] = Texto(e.FieldValue(0));
  }
  bool truncado = false;

  // The day's lots of the company in schedule order, with their heads and what is slaughtered.
  DataSet lotes = c_.Query(
      std::string("SELECT ") + controlpoint::TConsultasLote::ColunasVagaLote() +
          ", D.SIGLA DESTINO, NVL(DR.SIGLA, D.SIGLA) HABILITACAO, L.ID_ORDEM_COMPRA_GADO "
      "FROM MORVA_PEC.LOTE_ABATE L "
      "JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
      "LEFT JOIN MORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE "
      "LEFT JOIN MORVA_PEC.DESTINO_ABATE DR ON DR.ID_DESTINO_ABATE = "
      "MORVA_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, L.ID_LOTE_ABATE) "
      "WHERE L.DATA = :DIA AND O.CODIGO_EMPRESA = :EMPRESA "
      "ORDER BY L.SEQUENCIA, L.NUMERO_LOTE, L.ID_LOTE_ABATE",
      {{"DIA", vDia}, {"EMPRESA", vEmpresa}});
  // The fields are read by position, which relies on ColunasVagaLote yielding five columns: id,
  // number, sequence, heads and slaughtered, at 0 to 4. The columns added after it are then
  // destination 5, qualification 6 and order 7. A change to that column list must be carried over
  // to the indexes here and in the prefix loop below.
  json jl = json::array();
  std::map<int64_t, size_t> indiceLote;
  int64_t escala = 0;
  for (lotes.First(); !lotes.Eof() && jl.size() < 1000; lotes.Next()) {
    const int64_t cabecas = Inteiro(lotes.FieldValue(3));
    escala += cabecas;
    // Leads from a lot's id to its position in jl, the way the later loops find the lot of a
    // record.
    indiceLote[Inteiro(lotes.FieldValue(0))] = jl.size();
    jl.push_back({{"id", Inteiro(lotes.FieldValue(0))},
                  {"numero", Texto(lotes.FieldValue(1))},
                  {"sequencia", Inteiro(lotes.FieldValue(2))},
                  {"cabecas", cabecas},
                  {"abatidos", Inteiro(lotes.FieldValue(4))},
                  {"destino", TextoOuNulo(lotes.FieldValue(5))},
                  {"habilitacao", TextoOuNulo(lotes.FieldValue(6))},
                  {"emAndamento", false},
                  {"anomalias", 0},
                  {"animaisComAnomalia", 0},
                  {"resultados", json::object()},
                  {"primeiro", nullptr},
                  {"ultimo", nullptr},
                  {"relatos", {{"enviados", 0}, {"recusados", 0}, {"semRelato", 0}}}});
  }

  std::vector<Registro> registros = LeRegistros(c_, dia, empresa, truncado);
  std::map<std::string, std::pair<int64_t, std::string>> porMotivo;
  for (const Registro& r : registros)
    for (size_t i = 0; i < r.motivos.size(); ++i) {
      // Counts anomaly rows, not animals: an animal with two reasons adds one to both. The
      // description kept is the last one seen for the reason.
      auto& m = porMotivo[r.motivos[i]];
      ++m.first;
      m.second = r.descricoes[i];
    }

  // Per lot: classification results and the first and last record's times (the day's report).
  for (const Registro& r : registros) {
    const auto it = indiceLote.find(r.idLote);
    // A record whose lot is not in the list adds nothing per lot, but still counts in the day's
    // totals.
    if (it == indiceLote.end()) continue;
    json& l = jl[it->second];
    const std::string res = r.resultado.empty() ? "(sem resultado)" : r.resultado;
    // value() supplies zero the first time a result appears in the lot, so the key need not exist
    // beforehand.
    l["resultados"][res] = l["resultados"].value(res, int64_t{0}) + 1;
    if (r.segundos) {
      if (l["primeiro"].is_null() || Hora(*r.segundos, true) < l["primeiro"].get<std::string>())
        l["primeiro"] = Hora(*r.segundos, true);
      if (l["ultimo"].is_null() || Hora(*r.segundos, true) > l["ultimo"].get<std::string>())
        l["ultimo"] = Hora(*r.segundos, true);
    }
  }

  // Per lot: anomalies, and the lot in progress (the lot of the newest record while it is not
  // full, else the first lot of the schedule that is not).
  int64_t animaisComAnomalia = 0;
  const Registro* ultimo = nullptr;
  for (const Registro& r : registros) {
    // The records are in sequence order, so the newest has to be sought by its key. The pointer
    // stays valid because registros is not changed after loading.
    if (!ultimo || r.id > ultimo->id) ultimo = &r;
    if (r.motivos.empty()) continue;
    ++animaisComAnomalia;
    const auto it = indiceLote.find(r.idLote);
    if (it == indiceLote.end()) continue;
    // An animal with two reasons adds 2 to "anomalias" but 1 to "animaisComAnomalia".
    jl[it->second]["anomalias"] = jl[it->second]["anomalias"].get<int64_t>() + static_cast<int64_t>(r.motivos.size());
    jl[it->second]["animaisComAnomalia"] = jl[it->second]["animaisComAnomalia"].get<int64_t>() + 1;
  }
  // Uses the control point's own rule for a full lot, so that the panel and the line share one
  // definition.
  auto cheio = [&](const json& l) {
    return controlpoint::LoteCompleto(l["abatidos"].get<int64_t>(), l["cabecas"].get<int64_t>());
  };
  std::optional<size_t> andamento;
  if (ultimo) {
    const auto it = indiceLote.find(ultimo->idLote);
    if (it != indiceLote.end() && !cheio(jl[it->second])) andamento = it->second;
  }
  // jl keeps the schedule order, so the first lot not full is the next one due. When all are full,
  // no lot is marked and "loteEmAndamento" is null.
  if (!andamento)
    for (size_t i = 0; i < jl.size(); ++i)
      if (!cheio(jl[i])) {
        andamento = i;
        break;
      }
  if (andamento) jl[*andamento]["emAndamento"] = true;
  out["lotes"] = jl;
  out["loteEmAndamento"] = andamento ? jl[*andamento] : json(nullptr);
  // Counts the loaded records, not the sum of the lots' own figures, so records without a listed
  // lot are included.
  out["total"] = {{"abatidos", static_cast<int64_t>(registros.size())},
                  {"escala", escala},
                  {"percentual", Percentual(static_cast<int64_t>(registros.size()), escala)}};

  // The pace: animals per 15 minutes from the first record's quarter to the last one's (to
  // now, today), and the last hour's count back from now (today) or from the day's last record.
  const bool hoje = agora.DateOnly() == dia;
  std::optional<int> primeiro, ultimoSeg;
  for (const Registro& r : registros)
    if (r.segundos) {
      primeiro = primeiro ? std::min(*primeiro, *r.segundos) : *r.segundos;
      ultimoSeg = ultimoSeg ? std::max(*ultimoSeg, *r.segundos) : *r.segundos;
    }
  json ritmo = {{"minutosPorFaixa", kFaixaMinutos}, {"faixas", json::array()}, {"ultimaHora", 0},
                {"ultimaHoraAte", nullptr}};
  // primeiro and ultimoSeg are set together, so testing one is enough before reading the other.
  // Without a timed record the list of quarters stays empty.
  if (primeiro) {
    const int faixa = kFaixaMinutos * 60;
    // Today the range runs to now, but a record may carry a time later than agora. Taking the
    // larger of the two keeps that record's index inside contagem.
    const int fim = hoje ? std::max(*ultimoSeg, SegundosDoDia(agora)) : *ultimoSeg;
    // Integer division numbers the quarters from midnight: 06:10 is 22200 / 900 = 24 and 06:50 is
    // 24600 / 900 = 27. That makes four counters, labelled 06:00 to 06:45, and a quarter without
    // animals still appears with zero.
    const int inicio = *primeiro / faixa, ultima = fim / faixa;
    std::vector<int64_t> contagem(static_cast<size_t>(ultima - inicio + 1), 0);
    for (const Registro& r : registros)
      if (r.segundos) ++contagem[static_cast<size_t>(*r.segundos / faixa - inicio)];
    for (size_t i = 0; i < contagem.size(); ++i)
      ritmo["faixas"].push_back({{"inicio", Hora((inicio + static_cast<int>(i)) * faixa, false)},
                                 {"animais", contagem[i]}});
    const int ate = hoje ? SegundosDoDia(agora) : *ultimoSeg;
    int64_t n = 0;
    // The window leaves out its start and includes its end: up to 10:00:00, a record at 09:00:00
    // is not counted and one at 09:00:01 is.
    for (const Registro& r : registros)
      if (r.segundos && *r.segundos > ate - 3600 && *r.segundos <= ate) ++n;
    ritmo["ultimaHora"] = n;
    ritmo["ultimaHoraAte"] = Hora(ate, false);
  }
  out["ritmo"] = ritmo;
  out["primeiroRegistro"] = primeiro ? json(Hora(*primeiro, true)) : json(nullptr);
  out["ultimoRegistro"] = ultimoSeg ? json(Hora(*ultimoSeg, true)) : json(nullptr);

  // Anomalies by reason (most frequent first) and the share of each classification result.
  std::vector<std::pair<std::string, std::pair<int64_t, std::string>>> motivos(porMotivo.begin(), porMotivo.end());
  // The pairs arrive from the map in alphabetical order, and the stable sort keeps that order
  // among reasons with equal counts.
  std::stable_sort(motivos.begin(), motivos.end(),
                   [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  json jm = json::array();
  for (const auto& [motivo, v] : motivos)
    jm.push_back({{"motivo", motivo}, {"descricao", v.second}, {"quantidade", v.first}});
  json porLote = json::array();
  for (const json& l : jl)
    if (l["anomalias"].get<int64_t>() > 0)
      porLote.push_back({{"lote", l["numero"]}, {"id", l["id"]}, {"anomalias", l["anomalias"]},
                         {"animaisComAnomalia", l["animaisComAnomalia"]}, {"abatidos", l["abatidos"]}});
  out["anomalias"] = {{"porMotivo", jm}, {"porLote", porLote}, {"animaisComAnomalia", animaisComAnomalia}};
  std::map<std::string, int64_t> resultados;
  for (const Registro& r : registros) ++resultados[r.resultado.empty() ? "(sem resultado)" : r.resultado];
  // Shares are rounded one by one, so they need not add up to 100: three results with one animal
  // each give 33.3 three times.
  json jr = json::array();
  for (const auto& [res, n] : resultados)
    jr.push_back({{"resultado", res}, {"quantidade", n},
                  {"percentual", Percentual(n, static_cast<int64_t>(registros.size()))}});
  out["resultados"] = jr;

  // The EcoTrace reports: the correlation's log rows written that day, of this company's lots
  // (the identifier names a lot by its order and schedule position).
  std::set<std::string> prefixos;
  // Order 10 at position 2 gives "Lote 10-2 - ". The closing " - " keeps it from also matching
  // "Lote 10-21 - ".
  for (lotes.First(); !lotes.Eof(); lotes.Next())
    prefixos.insert("Lote " + Texto(lotes.FieldValue(7)) + "-" + Texto(lotes.FieldValue(2)) + " - ");
  DataSet log = c_.Query(
      "SELECT G.ID_INTEGRACAO_LOG, G.IDENTIFICADOR, G.SITUACAO, G.MENSAGEM_RETORNO, G.DATA_HORA "
      "FROM MORVA_MAT.INTEGRACAO_LOG G WHERE G.DATA_REGISTRO >= :DE AND G.DATA_REGISTRO < :ATE "
      "AND G.ID_INTEGRACAO_RECURSO IN (SELECT RR.ID_INTEGRACAO_RECURSO FROM MORVA_MAT.INTEGRACAO_RECURSO RR "
      "WHERE RR.NOME_RECURSO = :RECURSO) ORDER BY G.ID_INTEGRACAO_LOG",
      {{"DE", vDia}, {"ATE", Value(DateTime(dia.Days() + 1))}, {"RECURSO", Value(std::string(kRecursoCorrelacionamento))}});
  struct Linha {
    int64_t id;
    std::string identificador, situacao, mensagem, hora;
  };
  std::vector<Linha> linhas;
  // Rows come in key order, so a later attempt overwrites an earlier one and the map ends up with
  // the last row of an identifier. A refusal followed by a success therefore counts as sent.
  std::map<std::string, size_t> ultimaDe;
  for (log.First(); !log.Eof(); log.Next()) {
    if (static_cast<int>(linhas.size()) >= 4 * kMaxLinhasDia) {
      truncado = true;
      break;
    }
    const std::string id = Texto(log.FieldValue(1));
    // A prefix sorts just before the texts that begin with it, so the only candidate is the entry
    // right before upper_bound. This replaces a comparison with every prefix by one search and one
    // check.
    const auto p = prefixos.upper_bound(id);
    if (p == prefixos.begin() || id.rfind(*std::prev(p), 0) != 0) continue;  // another company's lot
    ultimaDe[id] = linhas.size();
    linhas.push_back({Inteiro(log.FieldValue(0)), id, Texto(log.FieldValue(2)), Texto(log.FieldValue(3)),
                      Texto(log.FieldValue(4))});
  }
  int64_t enviados = 0, semRelato = 0;
  json recusados = json::array(), falhas = json::array();
  // Positions in linhas already told as a record's final refusal, so that the failure count below
  // does not take them again.
  std::set<size_t> finaisRecusados;
  auto contaNoLote = [&](const Registro& r, const char* chave) {
    const auto it = indiceLote.find(r.idLote);
    if (it != indiceLote.end())
      jl[it->second]["relatos"][chave] = jl[it->second]["relatos"][chave].get<int64_t>() + 1;
  };
  for (const Registro& r : registros) {
    const auto it = ultimaDe.find(r.identificador);
    // Includes records whose report is still in the queue and has left no log row; "aguardando"
    // counts the queue separately, so the two figures can overlap.
    if (r.identificador.empty() || it == ultimaDe.end()) {
      ++semRelato;
      contaNoLote(r, "semRelato");
      continue;
    }
    const Linha& l = linhas[it->second];
    if (l.situacao == "Executada") {
      ++enviados;
      contaNoLote(r, "enviados");
    } else {
      finaisRecusados.insert(it->second);
      contaNoLote(r, "recusados");
      recusados.push_back({{"id", r.id}, {"sequencia", r.sequencia}, {"lote", r.lote}, {"brinco", r.brinco},
                           {"hora", l.hora}, {"mensagem", l.mensagem}});
    }
  }
  // Assigned again because the report counters were added to jl after the first assignment, which
  // had made a copy.
  out["lotes"] = jl;
  // The day's reports still in the "enviar depois" queue (waiting or out with a sender).
  int64_t aguardando = 0;
  try {
    const DataSet f = c_.Query(
        "SELECT COUNT(*) FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO IN ('pendente', 'enviando') "
        "AND CODIGO_EMPRESA = :E AND DATA_ABATE = :D",
        {{"E", vEmpresa}, {"D", vDia}});
    aguardando = Inteiro(f.FieldValue(0));
  } catch (const std::exception&) {
    // A host without the outbox.
  }
  int64_t nFalhas = 0;
  // What remains are unsuccessful rows that are not a record's last word: earlier attempts, or
  // rows that match no loaded record. With two refusals and then a success both refusals land
  // here; with two refusals alone, only the first does. All are counted, and the newest 10 are
  // listed.
  for (size_t i = linhas.size(); i-- > 0;) {
    const Linha& l = linhas[i];
    if (l.situacao == "Executada" || finaisRecusados.count(i)) continue;
    ++nFalhas;
    if (falhas.size() < 10)
      falhas.push_back({{"identificador", l.identificador}, {"hora", l.hora}, {"mensagem", l.mensagem}});
  }
  // The newest refusals first, at most 20 listed.
  json recusadosListados = json::array();
  // Walks backwards, since recusados follows the sequence order. The test before the decrement
  // lets the unsigned index stop at zero without wrapping.
  for (size_t i = recusados.size(); i-- > 0 && recusadosListados.size() < 20;) recusadosListados.push_back(recusados[i]);
  out["relatos"] = {{"enviados", enviados},
                    {"recusados", static_cast<int64_t>(recusados.size())},
                    {"falhas", nFalhas},
                    {"semRelato", semRelato},
                    {"aguardando", aguardando},
                    {"listaRecusados", recusadosListados},
                    {"listaFalhas", falhas},
                    {"fila", Fila(empresa)}};

  // The newest records, with their anomaly reasons.
  std::vector<const Registro*> ordem;
  for (const Registro& r : registros) ordem.push_back(&r);
  // Sorts pointers by key, newest first, which leaves registros in its sequence order and copies
  // no record.
  std::sort(ordem.begin(), ordem.end(), [](const Registro* a, const Registro* b) { return a->id > b->id; });
  json ju = json::array();
  for (size_t i = 0; i < ordem.size() && i < static_cast<size_t>(kUltimosRegistros); ++i) {
    const Registro& r = *ordem[i];
    ju.push_back({{"id", r.id}, {"sequencia", r.sequencia}, {"brinco", r.brinco}, {"lote", r.lote},
                  {"resultado", r.resultado}, {"estacao", r.estacao},
                  {"hora", r.segundos ? json(Hora(*r.segundos, true)) : json(nullptr)}, {"motivos", r.motivos}});
  }
  out["ultimos"] = ju;
  out["truncado"] = truncado;
  return out;
}

namespace {

// A CSV field: quoted when it holds a separator, a quote or a line break; a text a spreadsheet
// would take for a formula (OWASP's list: =, +, -, @, TAB, CR first) gets a leading apostrophe.
std::string CampoCsv(const std::string& v) {
  std::string t = v;
  // The apostrophe goes in before the quoting, so it ends up inside the quotes: =A1;B becomes
  // "'=A1;B". The emptiness test comes first because t[0] is read.
  if (!t.empty() && std::string_view("=+-@\t\r").find(t[0]) != std::string_view::npos) t = "'" + t;
  if (t.find_first_of(";\"\r\n") == std::string::npos) return t;
  std::string q = "\"";
  // A quote inside the field is doubled, so a"b is written as "a""b".
  for (char ch : t) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return q + "\"";
}

}  // namespace

// Rows keep the sequence order of LeRegistros. The text columns go through CampoCsv, while
// sequence, date and time are formatted here from numbers and dates and need no quoting.
std::string PainelDados::Csv(const DateTime& dia, int empresa) {
  bool truncado = false;
  const std::vector<Registro> registros = LeRegistros(c_, dia.DateOnly(), empresa, truncado);
  std::string out = "Sequência;Brinco;Lote;Resultado;Estação;Data;Hora;Anomalias\r\n";
  const std::string data = dia.ToDateText();
  for (const Registro& r : registros) {
    std::string motivos;
    // Several reasons share one column, separated by spaces, so the number of columns does not
    // depend on the record.
    for (const std::string& m : r.motivos) motivos += (motivos.empty() ? "" : " ") + m;
    // A record without a time leaves the field empty but keeps its semicolon, so the anomalies
    // stay in the eighth column.
    out += std::to_string(r.sequencia) + ";" + CampoCsv(r.brinco) + ";" + CampoCsv(r.lote) + ";" +
           CampoCsv(r.resultado) + ";" + CampoCsv(r.estacao) + ";" + data + ";" +
           (r.segundos ? Hora(*r.segundos, true) : "") + ";" + CampoCsv(motivos) + "\r\n";
  }
  return out;
}

}  // namespace morva::painel
