// One confirmation on the control point's form model (the confirm command after the animal's
// ear tag: checks, the transaction with its sequence lock, record and anomaly rows, commit,
// identification label to a printer device, the next animal's lot and sequence) against a bare
// INSERT + COMMIT of one slaughter record on the same database; prints their ratio per backend.
//
// The demo plant (two days) with animals added to company 2's first lot of the day. EcoTrace:
// argument 0 not configured; 1 the substitute service in this process on loopback, so the
// correlation's authentication and send are included; 2 the "enviar depois" mode with the
// service down (the report kept in the outbox; the whole confirmation's p99 is printed too,
// an upper bound of the sequence lock's hold). SQLite always; PostgreSQL when
// $MORVA_TEST_PG_HOST names a running cluster's socket folder (scripts/pg-cluster start DIR).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "platform/db/Transaction.h"
#include "tests/support/AnimaisLote.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-ecotrace-sim/EcoTraceSim.h"

namespace {

using namespace morva;

const DateTime kDia = DateTime::FromDate(2026, 12, 15);
constexpr int kConfirmacoes = 300;
std::map<std::string, double> g_microssegundos;  // "backend/what" -> mean time of one
std::map<std::string, double> g_p99;             // "backend/what" -> 99th percentile
// "backend/what" -> statements per reading and per confirmation, CPU ms per confirmation,
// lock hold p50 and p99 in ms.
std::map<std::string, std::vector<double>> g_detalhes;

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percentil(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t k = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  return v[std::min(v.size() - 1, k == 0 ? 0 : k - 1)];
}

const char* Backend(const benchmark::State& state) { return state.range(0) == 0 ? "sqlite" : "postgres"; }

// A fresh plant on the backend; the animals added to company 2's first lot of the day.
std::unique_ptr<test::TestDatabase> Planta(const std::string& backend, int animais,
                                           std::vector<test::AnimalNovo>* novos) {
  test::UseTestRolePassword();
  auto banco = std::make_unique<test::TestDatabase>(backend);
  auto c = banco->OpenRaw();
  hostdb::DemoOptions o;
  o.date = kDia;
  o.days = 2;
  o.animalsPerDay = 60;
  hostdb::LoadDemoPlant(*c, o);
  const auto lote = test::LoteDaEscala(*c, 2, kDia, 1);
  *novos = test::AdicionaAnimais(*c, lote, animais);
  return banco;
}

void BM_Confirmacao(benchmark::State& state) {
  const std::string backend = Backend(state);
  const bool ecotrace = state.range(1) == 1;
  const bool depois = state.range(1) == 2;
  if (!test::TestDatabase::Available(backend)) {
    state.SkipWithError("MORVA_TEST_PG_HOST não aponta um cluster");
    return;
  }
  std::vector<test::AnimalNovo> animais;
  auto banco = Planta(backend, kConfirmacoes + 1, &animais);
  sim::EcoTraceSim servico;
  {
    auto c = banco->OpenRaw();
    if (ecotrace) {
      // The demo's configuration, moved to the port the service got.
      const std::string url = "http://127.0.0.1:" + std::to_string(servico.Start());
      c->Execute("UPDATE MORVA_MAT.INTEGRACAO_API SET URL = :U", {{"U", Value(url)}});
      c->Execute("UPDATE MORVA_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, "
                 "'http://127.0.0.1:18087', :U)",
                 {{"U", Value(url)}});
    } else if (depois) {
      // Nothing listens there: the direct mode would fail every confirmation.
      c->Execute("UPDATE MORVA_MAT.INTEGRACAO_API SET URL = 'http://127.0.0.1:1'");
      c->Execute("UPDATE MORVA_PEC.PARAMETROS SET ENVIAR_ECOTRACE_DEPOIS = 1 WHERE CODIGO_EMPRESA = 2");
    } else {
      c->Execute("DELETE FROM MORVA_MAT.INTEGRACAO_RECURSO");
      c->Execute("DELETE FROM MORVA_MAT.INTEGRACAO_API");
    }
  }
  // The label goes to a character device, as to a printer's (/dev/usb/lp0): written through
  // at once. A regular file would add the fsync that makes a captured label whole.
  const std::string porta = "/dev/null";
  setenv("ClientName", "LINHA-03", 1);
  test::ScriptedServices services;
  TGlobal_Library library;
  library.Open(banco->params(), "2");
  controlpoint::TF_PontoControleRastreabilidade1 tela(library.DBXConnection());
  tela.relogioServidor = [](db::Connection&) { return DateTime(kDia.Days() + 0.4); };
  services.Show(tela);
  tela.DefinePortaImpressora(porta);
  size_t i = 0;
  double total = 0, cpu = 0;
  std::vector<double> tempos;
  uint64_t comandosLeitura = 0, comandosConfirmacao = 0;
  std::vector<double> travas;
  db::Connection& conexao = library.DBXConnection();
  for (auto _ : state) {
    state.PauseTiming();
    const uint64_t antesLeitura = conexao.StatementsRun();
    tela.LeitoresDaEstacao().ComDataPacket.OnPacket(animais.at(i++).numero);
    comandosLeitura += conexao.StatementsRun() - antesLeitura;
    const uint64_t antes = conexao.StatementsRun(), travasAntes = conexao.LockHoldsMeasured();
    state.ResumeTiming();
    const double cpuInicio = CpuMs();
    const auto inicio = std::chrono::steady_clock::now();
    tela.LeitoresDaEstacao().ComDataPacket.OnPacket("900000");
    tempos.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count());
    total += tempos.back();
    cpu += CpuMs() - cpuInicio;
    comandosConfirmacao += conexao.StatementsRun() - antes;
    if (conexao.LockHoldsMeasured() != travasAntes && conexao.LastLockHold())
      travas.push_back(static_cast<double>(conexao.LastLockHold()->count()) / 1000.0);
    if (tela.LinhaMensagem().caption != "CONFIRMADO!") {
      state.SkipWithError((tela.LinhaMensagem().caption + " " + tela.LinhaMensagemTecnica().caption).c_str());
      break;
    }
  }
  const std::string o_que = ecotrace ? "/confirmação com EcoTrace"
                            : depois ? "/confirmação enviar depois (serviço fora)"
                                     : "/confirmação";
  const std::string chave = backend + o_que;
  const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  g_microssegundos[chave] = total / n;
  g_p99[chave] = Percentil(tempos, 0.99);
  g_detalhes[chave] = {static_cast<double>(comandosLeitura) / n, static_cast<double>(comandosConfirmacao) / n, cpu / n,
                       Percentil(travas, 0.5), Percentil(travas, 0.99)};
  state.counters["comandos"] = static_cast<double>(comandosConfirmacao) / n;
  state.counters["cpu_ms"] = cpu / n;
  state.counters["trava_p50_ms"] = Percentil(travas, 0.5);
  state.counters["trava_p99_ms"] = Percentil(travas, 0.99);
}
BENCHMARK(BM_Confirmacao)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"postgres", "ecotrace"})
    ->Iterations(kConfirmacoes)
    ->Unit(benchmark::kMillisecond);

void BM_InsereRegistro(benchmark::State& state) {
  const std::string backend = Backend(state);
  if (!test::TestDatabase::Available(backend)) {
    state.SkipWithError("MORVA_TEST_PG_HOST não aponta um cluster");
    return;
  }
  std::vector<test::AnimalNovo> animais;
  auto banco = Planta(backend, 1, &animais);
  TGlobal_Library library;  // the module's session, as the screen has it
  library.Open(banco->params(), "2");
  db::Connection& c = library.DBXConnection();
  int64_t id = 1'000'000;
  double total = 0;
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    db::Transaction tx(c);
    ++id;
    c.Execute(
        "INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, CRACHA, NUMERO_BRINCO, "
        "ID_DIA, ID_LOTE_ABATE, SEQUENCIA_ABATE, SEXO, ID_IDADE, IDADE_MESES, ID_RACA, RESULTADO_CLASSIFICACAO, "
        "MANUAL, ID_LINHA_ABATE, ID_ESPECIE, ID_RECEBIMENTO_GADO, TAG_RFID, ID_TIPIFICACAO, ID_QUALIDADE) VALUES "
        "(:ID, :DATA, 2, :CRACHA, :BRINCO, NULL, NULL, :SEQ, 'M', 2, 20, 1, 'EX', 0, 1, 1, NULL, NULL, NULL, NULL)",
        {{"ID", Value(id)}, {"DATA", Value(DateTime::FromDate(2030, 1, 1))}, {"CRACHA", Value(std::to_string(id))},
         {"BRINCO", Value("B" + std::to_string(id))}, {"SEQ", Value(id)}});
    tx.Commit();
    total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count();
  }
  g_microssegundos[backend + "/INSERT+COMMIT"] = total / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_InsereRegistro)->Arg(0)->Arg(1)->ArgName("postgres")->Iterations(kConfirmacoes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* backend : {"sqlite", "postgres"}) {
    const std::string b = backend;
    if (!g_microssegundos.count(b + "/INSERT+COMMIT")) continue;
    const double base = g_microssegundos[b + "/INSERT+COMMIT"];
    for (const char* o_que :
         {"/confirmação", "/confirmação com EcoTrace", "/confirmação enviar depois (serviço fora)"})
      if (g_microssegundos.count(b + o_que)) {
        const auto& d = g_detalhes[b + o_que];
        std::printf("%s: %s %.2f ms (p99 %.2f ms) / INSERT+COMMIT %.2f ms = %.2f; CPU %.2f ms; comandos: leitura %.1f, "
                    "confirmação %.1f; trava da sequência p50 %.2f ms, p99 %.2f ms (limite 1/trava: %.0f/s)\n",
                    backend, o_que + 1, g_microssegundos[b + o_que] / 1000, g_p99[b + o_que] / 1000, base / 1000,
                    g_microssegundos[b + o_que] / base, d[2], d[0], d[1], d[3], d[4], d[3] > 0 ? 1000.0 / d[3] : 0.0);
      }
  }
  return 0;
}
