// The panel's trace-back at a year of data: a search and an animal's whole page on the demo
// plant at about 10 thousand and about 1 million D.I.A. documents (SQLite; 1,500 animals a
// day, each with its EcoTrace log row), and the day's report (data, layout and PDF) of a
// 6,000-animal day of one company. Goals: search and page p99 50 ms, the report 2 s.
//
// The plants are loaded once into $MORVA_BENCH_DIR (default: the temporary folder) and kept;
// delete them after a change of the schema.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hostdb/DemoPlant.h"
#include "hostdb/HostRoutines.h"
#include "platform/core/DataSet.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-painel/Rastreio.h"
#include "tools/morva-painel/RastreioHtml.h"

namespace {

using namespace morva;

const DateTime kDia = DateTime::FromDate(2026, 12, 15);

std::unique_ptr<db::Connection> Planta(const std::string& nome, int dias, int animaisPorDia) {
  const char* pasta = std::getenv("MORVA_BENCH_DIR");
  const std::filesystem::path dir = pasta ? pasta : std::filesystem::temp_directory_path();
  db::ConnectionParams p;
  p.server = "sqlite:" + (dir / ("morva-rastreio-" + nome + ".db")).string();
  auto c = db::OpenConnection(p, true, hostdb::HostDialectForLoading());
  hostdb::DemoOptions o;
  o.date = kDia;
  o.days = dias;
  o.animalsPerDay = animaisPorDia;
  if (hostdb::LoadDemoDatabase(*c, test::kTestRolePassword, o, hostdb::ExistingPlant::Keep)) {
    // Every record reported once, as the control point logs it.
    c->Execute(
        "INSERT INTO MORVA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, DATA_HORA, IDENTIFICADOR, "
        "SITUACAO, MENSAGEM_RETORNO, JSON_ENVIO, DATA_REGISTRO) "
        "SELECT R.ID_REGISTRO_ABATE, (SELECT RR.ID_INTEGRACAO_RECURSO FROM MORVA_MAT.INTEGRACAO_RECURSO RR "
        "WHERE RR.NOME_RECURSO = 'EnviaCorrelacionamentoAbate'), '', 'Lote ' || L.ID_ORDEM_COMPRA_GADO || '-' || "
        "L.SEQUENCIA || ' - Sequêncial ' || R.SEQUENCIA_ABATE, 'Executada', 'Recebido', '{\"animal\":1}', "
        "R.DATA_HORA_REGISTRO FROM MORVA_PEC.REGISTRO_ABATE R JOIN MORVA_PEC.LOTE_ABATE L "
        "ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE");
  }
  return c;
}

std::unique_ptr<db::Connection> Ano(int dias) { return Planta(std::to_string(dias) + "d", dias, 1500); }

void Percentil99(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.99))];
  state.counters["max_ms"] = ms.back();
}

// What inspectors type, drawn from records spread over the whole year: ear tags, document
// numbers, their SISBOV parts, RFID tags and dates with sequences, in turn.
std::vector<std::string> Buscas(db::Connection& c) {
  const DataSet d = c.Query(
      "SELECT R.NUMERO_BRINCO, D.NUMERO_DIA, R.TAG_RFID, R.DATA_ABATE, R.SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE R "
      "LEFT JOIN MORVA_PEC.DIA D ON D.ID_DIA = R.ID_DIA WHERE MOD(R.ID_REGISTRO_ABATE, 97) = 0");
  std::vector<std::string> out;
  for (int i = 0; i < d.RecordCount(); ++i) {
    switch (i % 5) {
      case 0: if (!d.ValueAt(i, 0).IsNull()) out.push_back(d.ValueAt(i, 0).ToText()); break;
      case 1: if (!d.ValueAt(i, 1).IsNull()) out.push_back(d.ValueAt(i, 1).ToText()); break;
      case 2:
        if (!d.ValueAt(i, 1).IsNull() && d.ValueAt(i, 1).ToText().size() == 16)
          out.push_back(d.ValueAt(i, 1).ToText().substr(9, 6));
        break;
      case 3: if (!d.ValueAt(i, 2).IsNull()) out.push_back(d.ValueAt(i, 2).ToText()); break;
      default: out.push_back(d.ValueAt(i, 3).ToDateTime().ToDateText() + " " + d.ValueAt(i, 4).ToText());
    }
  }
  std::shuffle(out.begin(), out.end(), std::mt19937(7));
  return out;
}

void BM_RastreioBusca(benchmark::State& state) {
  auto c = Ano(static_cast<int>(state.range(0)));
  const std::vector<std::string> buscas = Buscas(*c);
  painel::Rastreio r(*c);
  std::vector<double> ms;
  size_t i = 0;
  int64_t achados = 0;
  for (auto _ : state) {
    const std::string& b = buscas[i++ % buscas.size()];
    const auto t0 = std::chrono::steady_clock::now();
    const auto j = r.Busca(b, kDia, 2);
    benchmark::DoNotOptimize(painel::PaginaBusca(j));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    achados += static_cast<int64_t>(j["achados"].size());
  }
  state.counters["achados_por_busca"] = static_cast<double>(achados) / static_cast<double>(std::max<size_t>(i, 1));
  state.counters["documentos"] = static_cast<double>(c->Query("SELECT COUNT(*) FROM MORVA_PEC.DIA").FieldValue(0).ToInt64());
  Percentil99(state, ms);
}

// An animal's whole page (data and HTML; the label pictures are requests of their own).
void BM_RastreioAnimal(benchmark::State& state) {
  auto c = Ano(static_cast<int>(state.range(0)));
  const DataSet ids = c->Query("SELECT ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE WHERE MOD(ID_REGISTRO_ABATE, 89) = 0");
  std::vector<int64_t> v;
  for (int i = 0; i < ids.RecordCount(); ++i) v.push_back(ids.ValueAt(i, 0).ToInt64());
  std::shuffle(v.begin(), v.end(), std::mt19937(11));
  painel::Rastreio r(*c);
  std::vector<double> ms;
  size_t i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(painel::PaginaAnimal(r.Animal(v[i++ % v.size()]), ""));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["documentos"] = static_cast<double>(c->Query("SELECT COUNT(*) FROM MORVA_PEC.DIA").FieldValue(0).ToInt64());
  Percentil99(state, ms);
}

// The day's report of company 2 on a day of 12,000 animals (6,000 of company 2), as a PDF.
void BM_RelatorioDia(benchmark::State& state) {
  auto c = Planta("12000-dia", 2, 12000);
  const DateTime dia(kDia.Days() - 1);
  std::vector<double> ms;
  size_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    bytes = painel::RelatorioPdf(*c, dia, 2, DateTime(dia.Days() + 0.75)).size();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["animais"] = static_cast<double>(
      c->Query("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = 2",
               {{"D", Value(dia)}})
          .FieldValue(0)
          .ToInt64());
  state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024.0;
  Percentil99(state, ms);
}

}  // namespace

BENCHMARK(BM_RastreioBusca)->Arg(3)->Arg(365)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RastreioAnimal)->Arg(3)->Arg(365)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RelatorioDia)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
