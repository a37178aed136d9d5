/*
 * Turns the animals' results and the database check into a text line per animal, a JSON summary
 * and a readable text of that summary. Resumo does the counting, timing and verdict; Texto works
 * only from the JSON it is handed, so a key renamed or retyped in one must change in the other.
 * Calcula and CalculaDecimos supply the timing figures and treat a negative time as not measured.
 * The methods are static and share no state, so the order runs Resumo, then Texto, while
 * LinhaAnimal can be called at any moment.
 */
#include "tools/morva-linesim/Relatorio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace morva::linesim {

// Builds the line in pieces through one buffer, each piece appended to the string before the
// buffer is written again. snprintf cuts a piece that would not fit in 256 bytes; the reply,
// anomalies and refusals are appended as strings and have no such limit.
std::string Relatorio::LinhaAnimal(const ResultadoAnimal& r) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%5d  LINESIM-%02d  lote %-4lld %-16s", r.ordem, r.estacao,
                static_cast<long long>(r.doc.numeroLote), r.doc.numero.c_str());
  std::string s = buf;
  // A negative time prints as a dash padded to the five columns of the numbers. The lambda returns
  // a temporary string, which lives until the end of the snprintf call that uses its c_str().
  auto ms = [](double v) { return v < 0 ? std::string("    -") : std::to_string(static_cast<int>(std::lround(v))); };
  std::snprintf(buf, sizeof buf, "  leitura %5s ms  confirmação %5s ms  ", ms(r.msLeitura).c_str(),
                ms(r.msConfirmacao).c_str());
  s += buf;
  // The + binds tighter than the outer ?:, so the reply and the closing parenthesis go only with
  // the two unconfirmed outcomes. An animal can be unconfirmed without being given up, for
  // instance when its ear tag had already been read.
  s += r.confirmado ? "CONFIRMADO!" : (r.desistido ? "DESISTIDO (" : "NÃO CONFIRMADO (") + r.resposta + ")";
  if (r.sigla) s += "  sem brinco: sigla SB";
  for (const auto& a : r.anomalias) s += "  anomalia " + a;
  // The asterisk marks a refusal the simulator provoked on purpose, to tell it from one that came
  // from the line itself.
  for (const auto& x : r.recusas) s += std::string("  recusa") + (x.provocada ? "* " : " ") + "\"" + x.mensagem + "\"";
  return s;
}

// Takes the vector by value because it filters and sorts it; the caller's order is left alone.
// With no measured time it returns n = 0 and zeros, which a reader must not take for instant
// answers.
Relatorio::Percentis Relatorio::Calcula(std::vector<double> ms) {
  Percentis p;
  ms.erase(std::remove_if(ms.begin(), ms.end(), [](double v) { return v < 0; }), ms.end());
  p.n = static_cast<int>(ms.size());
  if (ms.empty()) return p;
  std::sort(ms.begin(), ms.end());
  // Nearest rank: the smallest value with at least q of the values at or below it.
  auto q = [&ms](double f) {
    // With 5 values p50 gives ceil(2.5) = 3, so index 2, the middle one; with 4 it gives 2, so
    // index 1, the lower of the two middle values and not their average. The k == 0 test keeps the
    // unsigned k - 1 from wrapping, and the min keeps the index inside the vector.
    const size_t k = static_cast<size_t>(std::ceil(f * static_cast<double>(ms.size())));
    return ms[std::min(ms.size() - 1, k == 0 ? 0 : k - 1)];
  };
  p.p50 = q(0.50);
  p.p90 = q(0.90);
  p.p99 = q(0.99);
  p.max = ms.back();
  return p;
}

// The input must be in the order the animals passed, since the result compares the start of the
// run with its end. Unmeasured times are dropped before the split, so the tenths are tenths of the
// measured values. Below ten values n is still filled in, with the other fields left at zero.
Relatorio::Decimos Relatorio::CalculaDecimos(const std::vector<double>& msEmOrdem) {
  std::vector<double> ms;
  for (double v : msEmOrdem)
    if (v >= 0) ms.push_back(v);
  Decimos d;
  d.n = static_cast<int>(ms.size());
  if (ms.size() < 10) return d;
  // Integer division rounds down: 25 values give tenths of 2, the first two and the last two, and
  // the p50 of two is the smaller. From 10 to 19 values each tenth is a single time, so one slow
  // animal decides the ratio.
  const auto decimo = ms.size() / 10;
  d.primeiro = Calcula(std::vector<double>(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(decimo))).p50;
  d.ultimo = Calcula(std::vector<double>(ms.end() - static_cast<std::ptrdiff_t>(decimo), ms.end())).p50;
  // Above 1 the station got slower: 40 ms at first and 60 ms at the end give 1.5. A first p50 of
  // zero gives 0 instead of a division by zero.
  d.razao = d.primeiro > 0 ? d.ultimo / d.primeiro : 0;
  return d;
}

// One pass over the results fills the counters and time lists, then the JSON is built from them.
// ordered_json keeps the keys in the order they are inserted here, so moving an assignment moves
// the key in the output.
nlohmann::ordered_json Relatorio::Resumo(const Execucao& e, const std::vector<ResultadoAnimal>& resultados,
                                         const std::vector<PlantaLinha::Conferencia>& porEmpresa) {
  std::vector<double> leituras, confirmacoes, travas;
  // Holds pointers into resultados, valid because that vector is not changed during the call. A
  // station without a confirmed animal gets no entry and so is missing from "porEstacao".
  std::map<int, std::vector<const ResultadoAnimal*>> porEstacao;
  int confirmados = 0, comAnomalia = 0, porSigla = 0, crachas = 0;
  std::map<int, int> siglasPorEmpresa;
  std::map<std::string, std::pair<int, int>> recusas;  // message -> (made on purpose, from the line)
  for (const auto& r : resultados) {
    if (r.confirmado) {
      ++confirmados;
      leituras.push_back(r.msLeitura);
      confirmacoes.push_back(r.msConfirmacao);
      // The simulation fills this time only when the confirming answer carries one. Calcula drops
      // negative values, so the n of "travaSequenciaMs" can be below the number of confirmed
      // animals.
      travas.push_back(r.msTrava);
      porEstacao[r.estacao].push_back(&r);
    }
    // Counts unconfirmed animals too, unlike the acronym and badge counts below, which require a
    // confirmation.
    if (!r.anomalias.empty()) ++comAnomalia;
    if (r.confirmado && r.sigla) {
      ++porSigla;
      ++siglasPorEmpresa[r.doc.empresa];
    }
    if (r.confirmado && !r.cracha.empty()) ++crachas;
    // The conditional picks one of the two counters as an lvalue and the ++ applies to it. A
    // message seen for the first time starts at (0, 0).
    for (const auto& x : r.recusas) (x.provocada ? recusas[x.mensagem].first : recusas[x.mensagem].second)++;
  }
  auto pct = [](const Percentis& p) {
    auto r = [](double v) { return std::round(v * 10) / 10; };
    return nlohmann::ordered_json{{"n", p.n}, {"p50", r(p.p50)}, {"p90", r(p.p90)}, {"p99", r(p.p99)}, {"max", r(p.max)}};
  };
  nlohmann::ordered_json j;
  j["estacoes"] = e.estacoes;
  j["banco"] = e.banco;
  j["animais"] = static_cast<int>(resultados.size());
  j["confirmados"] = confirmados;
  j["comAnomalia"] = comAnomalia;
  j["porSigla"] = porSigla;
  j["crachas"] = crachas;
  j["segundos"] = std::round(e.segundos * 100) / 100;
  // Only confirmed animals count, over the unrounded duration: 50 confirmed in 90 s give 2000 per
  // hour. A run of zero duration reports 0.
  j["animaisPorHora"] = e.segundos > 0 ? std::round(confirmados / e.segundos * 3600) : 0;
  j["leituraMs"] = pct(Calcula(leituras));
  j["confirmacaoMs"] = pct(Calcula(confirmacoes));
  j["travaSequenciaMs"] = pct(Calcula(travas));
  nlohmann::ordered_json estacoes = nlohmann::ordered_json::array();
  for (auto& [estacao, animais] : porEstacao) {
    // CalculaDecimos depends on the order of passage, so each station's animals are put in it here
    // whatever the order of resultados. Only the pointers move.
    std::sort(animais.begin(), animais.end(), [](const auto* a, const auto* b) { return a->ordem < b->ordem; });
    std::vector<double> l, c;
    for (const auto* a : animais) {
      l.push_back(a->msLeitura);
      c.push_back(a->msConfirmacao);
    }
    // Times keep one decimal (factor 10) and the ratio two (factor 100): 1.237 becomes 124 / 100 =
    // 1.24.
    auto dec = [](const Decimos& d) {
      auto r = [](double v, double f) { return std::round(v * f) / f; };
      return nlohmann::ordered_json{{"n", d.n}, {"primeiroDecimoP50", r(d.primeiro, 10)},
                                    {"ultimoDecimoP50", r(d.ultimo, 10)}, {"razao", r(d.razao, 100)}};
    };
    estacoes.push_back({{"estacao", estacao}, {"leituraMs", dec(CalculaDecimos(l))},
                        {"confirmacaoMs", dec(CalculaDecimos(c))}});
  }
  j["porEstacao"] = estacoes;
  nlohmann::ordered_json rj = nlohmann::ordered_json::array();
  // The map is sorted by message, so its entries are copied to a vector to be sorted by total,
  // largest first: (1, 4) comes before (3, 0). Messages with equal totals have no guaranteed
  // order.
  std::vector<std::pair<std::string, std::pair<int, int>>> ordenadas(recusas.begin(), recusas.end());
  std::sort(ordenadas.begin(), ordenadas.end(), [](const auto& a, const auto& b) {
    return a.second.first + a.second.second > b.second.first + b.second.second;
  });
  for (const auto& [m, n] : ordenadas) rj.push_back({{"mensagem", m}, {"provocadas", n.first}, {"daLinha", n.second}});
  j["recusas"] = rj;
  // A run with no company checked does not pass, even without failures: nothing would have been
  // compared with the database.
  bool ok = e.falhas.empty() && !porEmpresa.empty();
  nlohmann::ordered_json bc = nlohmann::ordered_json::array();
  // Every company gets its entry even after the verdict has turned false, so the report shows all
  // the figures. The acronym lookup yields 0 for a company that had none.
  for (const auto& c : porEmpresa) {
    ok = ok && c.Ok();
    bc.push_back({{"empresa", c.empresa},
                  {"registrosNovos", c.registrosNovos}, {"confirmados", c.confirmados},
                  {"porSigla", siglasPorEmpresa[c.empresa]},
                  {"perdidos", c.perdidos},             {"duplicados", c.duplicados},
                  {"lotesExcedidos", c.lotesExcedidos}, {"foraDoLote", c.foraDoLote},
                  {"semConfirmacao", c.semConfirmacao}, {"estranhos", c.estranhos},
                  {"sequencias", c.sequencias},         {"sequenciaMin", c.sequenciaMin},
                  {"sequenciaMax", c.sequenciaMax},     {"sequenciasContiguas", c.sequenciasContiguas},
                  {"valoresConferidos", c.valoresConferidos}, {"valoresErrados", c.valoresErrados},
                  {"anomaliasEsperadas", c.anomaliasEsperadas}, {"anomaliasPresentes", c.anomaliasPresentes},
                  {"esperando", c.esperando},           {"etiquetas", c.etiquetas},
                  {"etiquetasCertas", c.etiquetasCertas}, {"etiquetasEsperadas", c.etiquetasEsperadas},
                  {"problemas", c.problemas}});
    // The key exists only when the outbox was checked, so its absence means "not checked" and not
    // "all zero". Texto relies on this to leave the line out.
    if (c.saidaConferida)
      bc.back()["saida"] = {{"semLinha", c.saidaSemLinha},       {"pendentes", c.saidaPendentes},
                            {"recusadas", c.saidaRecusadas},     {"incompletas", c.saidaIncompletas},
                            {"enviadas", c.saidaEnviadas},       {"recebidos", c.recebidos},
                            {"repetidos", c.repetidos},          {"foraDeOrdem", c.foraDeOrdem}};
  }
  j["banco_conferencia"] = bc;
  if (!e.ecotrace.is_null()) j["ecotrace"] = e.ecotrace;
  j["falhas"] = e.falhas;
  j["ok"] = ok;
  return j;
}

// Keys read without a contains() test or a default must be present, because operator[] on a const
// JSON object does not create a missing one, and get throws when the type does not fit.
std::string Relatorio::Texto(const nlohmann::ordered_json& j) {
  std::string s;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "Resumo: %d animais confirmados de %d passados em %d estação(ões) (%s), %.1f s: %.0f animais/hora\n",
                j["confirmados"].get<int>(), j["animais"].get<int>(), j["estacoes"].get<int>(),
                j["banco"].get<std::string>().c_str(), j["segundos"].get<double>(), j["animaisPorHora"].get<double>());
  s += buf;
  auto linha = [&](const char* nome, const nlohmann::ordered_json& p) {
    std::snprintf(buf, sizeof buf, "  %-32s p50 %6.1f  p90 %6.1f  p99 %6.1f  máx %6.1f ms  (n=%d)\n", nome,
                  p["p50"].get<double>(), p["p90"].get<double>(), p["p99"].get<double>(), p["max"].get<double>(),
                  p["n"].get<int>());
    s += buf;
  };
  linha("leitura do brinco -> tela pronta", j["leituraMs"]);
  linha("confirmação -> tela pronta", j["confirmacaoMs"]);
  linha("trava da sequência (até o commit)", j["travaSequenciaMs"]);
  for (const auto& e : j["porEstacao"]) {
    const auto& l = e["leituraMs"];
    const auto& c = e["confirmacaoMs"];
    // The single n printed is the count of the confirmation times. Below ten, the zeros in this
    // line mean there were too few values to split into tenths.
    std::snprintf(buf, sizeof buf,
                  "  LINESIM-%02d primeiro/último décimo (p50): leitura %.1f -> %.1f ms (%.2f×), confirmação %.1f -> "
                  "%.1f ms (%.2f×) (n=%d)\n",
                  e["estacao"].get<int>(), l["primeiroDecimoP50"].get<double>(), l["ultimoDecimoP50"].get<double>(),
                  l["razao"].get<double>(), c["primeiroDecimoP50"].get<double>(), c["ultimoDecimoP50"].get<double>(),
                  c["razao"].get<double>(), c["n"].get<int>());
    s += buf;
  }
  std::snprintf(buf, sizeof buf, "  animais com anomalia por comando: %d; sem brinco, pela sigla: %d; com crachá: %d\n",
                j["comAnomalia"].get<int>(), j["porSigla"].get<int>(), j["crachas"].get<int>());
  s += buf;
  if (j["recusas"].empty()) s += "  recusas: nenhuma\n";
  for (const auto& r : j["recusas"]) {
    std::snprintf(buf, sizeof buf, "  recusa %4d × \"%s\" (%d provocadas, %d da linha)\n",
                  r["provocadas"].get<int>() + r["daLinha"].get<int>(), r["mensagem"].get<std::string>().c_str(),
                  r["provocadas"].get<int>(), r["daLinha"].get<int>());
    s += buf;
  }
  for (const auto& c : j["banco_conferencia"]) {
    std::snprintf(buf, sizeof buf,
                  "Banco, empresa %d: %d registros novos para %d animais confirmados: %d perdidos, %d duplicados, %d sem "
                  "confirmação, %d estranhos\n",
                  c["empresa"].get<int>(), c["registrosNovos"].get<int>(), c["confirmados"].get<int>(), c["perdidos"].get<int>(),
                  c["duplicados"].get<int>(), c["semConfirmacao"].get<int>(), c["estranhos"].get<int>());
    s += buf;
    std::snprintf(buf, sizeof buf, "  lotes acima das suas cabeças: %d; D.I.A.s fora do seu lote: %d\n",
                  c["lotesExcedidos"].get<int>(), c["foraDoLote"].get<int>());
    s += buf;
    std::snprintf(buf, sizeof buf, "  sequências do dia %d a %d (%d registros): %s\n", c["sequenciaMin"].get<int>(),
                  c["sequenciaMax"].get<int>(), c["sequencias"].get<int>(),
                  c["sequenciasContiguas"].get<bool>() ? "únicas e contíguas" : "REPETIDAS OU COM FALHAS");
    s += buf;
    std::snprintf(buf, sizeof buf,
                  "  valores por comando conferidos: %d (%d errados); anomalias manuais: %d de %d; etiquetas: %d "
                  "certas de %d impressas (%d esperadas)\n",
                  c["valoresConferidos"].get<int>(), c["valoresErrados"].get<int>(), c["anomaliasPresentes"].get<int>(),
                  c["anomaliasEsperadas"].get<int>(), c["etiquetasCertas"].get<int>(), c["etiquetas"].get<int>(),
                  c["etiquetasEsperadas"].get<int>());
    s += buf;
    // An animal registered by the acronym leaves its own document waiting, so the day is complete
    // when the two counts match: 3 waiting with 3 by acronym is complete, as is 0 with 0, while 3
    // with 1 gets no remark.
    std::snprintf(buf, sizeof buf, "  D.I.A.s do dia ainda esperando: %d%s\n", c["esperando"].get<int>(),
                  c["esperando"].get<int>() == c["porSigla"].get<int>()
                      ? (c["porSigla"].get<int>() ? " (dia completo: os dos animais registrados pela sigla)" : " (dia completo)")
                      : "");
    s += buf;
    if (c.contains("saida")) {
      const auto& x = c["saida"];
      std::snprintf(buf, sizeof buf,
                    "  EcoTrace enviar depois: %d enviadas, %d pendentes, %d recusadas, %d incompletas, %d sem linha; "
                    "%d recebidos pelo serviço, %d repetidos, %d fora de ordem\n",
                    x["enviadas"].get<int>(), x["pendentes"].get<int>(), x["recusadas"].get<int>(),
                    x["incompletas"].get<int>(), x["semLinha"].get<int>(), x["recebidos"].get<int>(),
                    x["repetidos"].get<int>(), x["foraDeOrdem"].get<int>());
      s += buf;
    }
    for (const auto& p : c["problemas"]) s += "  PROBLEMA: " + p.get<std::string>() + "\n";
  }
  if (j.contains("ecotrace")) {
    const auto& x = j["ecotrace"];
    // The count of sends without an answer may be absent and then counts as 0; the other keys in
    // this line are required whenever "ecotrace" exists.
    std::snprintf(buf, sizeof buf,
                  "EcoTrace (%s, %d enviador(es)): fila máxima %d, %d morte(s) do enviador, %d envio(s) sem resposta "
                  "(o serviço pode tê-los recebido), esvaziou em %.1f s\n",
                  x["modo"].get<std::string>().c_str(), x["envios"].get<int>(), x["filaMaxima"].get<int>(),
                  x["mortesDoEnviador"].get<int>(), x.value("semRespostaDoEnviador", 0), x["esvaziouEmS"].get<double>());
    s += buf;
    // A sender killed or left without an answer may already have delivered its report, so each
    // such event allows one repeat: 2 deaths and 1 unanswered send allow 3. The two numbers are
    // only printed here, and the verdict does not change.
    if (x.contains("repetidos")) {
      std::snprintf(buf, sizeof buf, "  repetidos %d, permitidos %d (mortes + sem resposta)\n", x["repetidos"].get<int>(),
                    x["mortesDoEnviador"].get<int>() + x.value("semRespostaDoEnviador", 0));
      s += buf;
    }
    if (x.contains("fora")) {
      std::snprintf(buf, sizeof buf, "  serviço fora do ar de %.1f s a %.1f s do início da linha (%.1f s)\n",
                    x["fora"]["deS"].get<double>(), x["fora"]["ateS"].get<double>(), x["fora"]["duracaoS"].get<double>());
      s += buf;
    }
  }
  for (const auto& f : j["falhas"]) s += "  FALHA: " + f.get<std::string>() + "\n";
  // The verdict is read from the summary and not worked out again, so the text and the JSON cannot
  // disagree.
  s += j["ok"].get<bool>() ? "Conferência: OK, nenhum registro perdido ou duplicado\n" : "Conferência: FALHOU\n";
  return s;
}

}  // namespace morva::linesim
