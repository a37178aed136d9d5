// The supervisor's panel's data queries on the demo plant at about 10 thousand and about 1
// million D.I.A. documents (SQLite; a year of 1,500 animals a day, each with its EcoTrace log
// row): a whole slaughtered day of one company (lots, records, anomalies, the log of the day)
// and the version the page asks for every second. Each query is bounded to one day and backed
// by an index, so the year must not slow them: the p99 of each is printed, the goal is 100 ms.
//
// The plants are loaded once into $MORVA_BENCH_DIR (default: the temporary folder) and kept;
// delete them after a change of the schema.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "hostdb/DemoPlant.h"
#include "hostdb/HostRoutines.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-painel/PainelDados.h"

namespace {

using namespace morva;

const DateTime kDia = DateTime::FromDate(2026, 12, 15);

std::unique_ptr<db::Connection> Planta(int dias) {
  const char* pasta = std::getenv("MORVA_BENCH_DIR");
  const std::filesystem::path dir = pasta ? pasta : std::filesystem::temp_directory_path();
  db::ConnectionParams p;
  p.server = "sqlite:" + (dir / ("morva-painel-" + std::to_string(dias) + "d.db")).string();
  auto c = db::OpenConnection(p, true, hostdb::HostDialectForLoading());
  hostdb::DemoOptions o;
  o.date = kDia;
  o.days = dias;
  o.animalsPerDay = 1500;
  if (hostdb::LoadDemoDatabase(*c, test::kTestRolePassword, o, hostdb::ExistingPlant::Keep)) {
    // Every record reported once, as the control point logs it.
    c->Execute(
        "INSERT INTO MORVA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, DATA_HORA, IDENTIFICADOR, "
        "SITUACAO, MENSAGEM_RETORNO, DATA_REGISTRO) "
        "SELECT R.ID_REGISTRO_ABATE, (SELECT RR.ID_INTEGRACAO_RECURSO FROM MORVA_MAT.INTEGRACAO_RECURSO RR "
        "WHERE RR.NOME_RECURSO = 'EnviaCorrelacionamentoAbate'), '', 'Lote ' || L.ID_ORDEM_COMPRA_GADO || '-' || "
        "L.SEQUENCIA || ' - Sequêncial ' || R.SEQUENCIA_ABATE, 'Executada', 'Recebido', R.DATA_HORA_REGISTRO "
        "FROM MORVA_PEC.REGISTRO_ABATE R JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE");
  }
  return c;
}

void Percentil99(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.99))];
  state.counters["max_ms"] = ms.back();
}

// A whole slaughtered day of company 2 (the day before the demo day).
void BM_PainelDia(benchmark::State& state) {
  auto c = Planta(static_cast<int>(state.range(0)));
  painel::PainelDados dados(*c);
  const DateTime dia(kDia.Days() - 1);
  std::vector<double> ms;
  int64_t registros = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto d = dados.Dia(dia, 2, DateTime(dia.Days() + 0.75));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    registros = d["total"]["abatidos"].get<int64_t>();
  }
  state.counters["registros_dia"] = static_cast<double>(registros);
  state.counters["documentos"] = static_cast<double>(c->Query("SELECT COUNT(*) FROM MORVA_PEC.DIA").FieldValue(0).ToInt64());
  Percentil99(state, ms);
}

// The question the page asks every second.
void BM_PainelVersao(benchmark::State& state) {
  auto c = Planta(static_cast<int>(state.range(0)));
  painel::PainelDados dados(*c);
  const DateTime dia(kDia.Days() - 1);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(dados.Versao(dia, 2));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  Percentil99(state, ms);
}

// The day's records as CSV.
void BM_PainelCsv(benchmark::State& state) {
  auto c = Planta(static_cast<int>(state.range(0)));
  painel::PainelDados dados(*c);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(dados.Csv(DateTime(kDia.Days() - 1), 2));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  Percentil99(state, ms);
}

}  // namespace

BENCHMARK(BM_PainelDia)->Arg(3)->Arg(365)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PainelVersao)->Arg(3)->Arg(365)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PainelCsv)->Arg(3)->Arg(365)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
