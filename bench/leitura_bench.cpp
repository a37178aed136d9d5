// One ear-tag reading, from the reader's text to the screen ready for the next step, on the
// demo plant at about 10 thousand and about 1 million D.I.A. documents (SQLite). Every look-up
// of a reading is served by an index, so the time must not follow the history: the 1 M / 10 k
// ratio printed at the end should stay under 1.2.
//
// The plants are loaded once into $MORVA_BENCH_DIR (default: the temporary folder) and kept:
// the year of data takes a minute or two to load the first time. Delete them after a change
// of the schema (its indexes are made when a plant is loaded).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "controlpoint/ConsultasAnimal.h"
#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "hostdb/HostRoutines.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/TestDatabase.h"

namespace {

using namespace morva;

const DateTime kDia = DateTime::FromDate(2026, 12, 15);
std::map<int, double> g_microssegundos;  // days of history -> mean time of a reading

db::ConnectionParams Planta(int dias) {
  const char* pasta = std::getenv("MORVA_BENCH_DIR");
  const std::filesystem::path dir = pasta ? pasta : std::filesystem::temp_directory_path();
  db::ConnectionParams p;
  p.server = "sqlite:" + (dir / ("morva-leitura-" + std::to_string(dias) + "d.db")).string();
  auto c = db::OpenConnection(p, true, hostdb::HostDialect());
  hostdb::DemoOptions o;
  o.date = kDia;
  o.days = dias;
  o.animalsPerDay = 1500;
  o.station = "LINHA-03";
  hostdb::LoadDemoDatabase(*c, test::kTestRolePassword, o, hostdb::ExistingPlant::Keep);
  return p;
}

void BM_LeituraBrinco(benchmark::State& state) {
  const int dias = static_cast<int>(state.range(0));
  const db::ConnectionParams params = Planta(dias);
  test::UseTestRolePassword();
  setenv("ClientName", "LINHA-03", 1);
  test::ScriptedServices services;
  services.onModal = [](forms::TForm& f) {
    auto& d = static_cast<controlpoint::TF_PontoControlePesquisaLote&>(f);
    d.Q_PesquisaLote.SetRecNo(2);  // the day's second lot: nothing of it slaughtered yet
    d.Type(forms::vk::Return);
  };
  TGlobal_Library library;
  library.Open(params, "1");
  controlpoint::TF_PontoControleRastreabilidade1 tela(library.DBXConnection());
  tela.relogioServidor = [](db::Connection&) { return kDia; };
  services.Show(tela);
  tela.Type(forms::vk::F1 + 2);
  // The lot's documents, read in turn as whole numbers and as SISBOV parts.
  const DataSet docs = library.DBXConnection().Query(
      "SELECT D.NUMERO_DIA FROM MORVA_PEC.DIA D JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
      " WHERE EXISTS (SELECT 1 FROM MORVA_PEC.ITEM_RECEBIMENTO_GADO I JOIN MORVA_PEC.LOTE_ABATE_CURRAL C "
      "                 ON C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO "
      "                WHERE I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO AND C.ID_LOTE_ABATE = :L) "
      " ORDER BY D.ID_DIA",
      {{"L", tela.Registro().idLoteAbate}});
  if (docs.RecordCount() == 0) {
    state.SkipWithError("lote sem documentos");
    return;
  }
  int i = 0;
  const auto inicio = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::string numero = docs.TextAt(i % docs.RecordCount(), 0);
    const bool parte = (i / docs.RecordCount()) % 2 == 1 && numero.size() == 16;
    ++i;
    tela.Type(forms::vk::F1 + 1);
    tela.ProcessaLeitura(parte ? numero.substr(9, 6) : numero);
    if (!tela.Operacao().leuBrinco) state.SkipWithError(("leitura recusada: " + tela.LinhaMensagem().caption).c_str());
  }
  const double total = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio).count();
  g_microssegundos[dias] = total / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["documentos"] = library.DBXConnection()
                                     .Query("SELECT COUNT(*) FROM MORVA_PEC.DIA")
                                     .FieldValue(0)
                                     .ToDouble();
}
// 3 days: about 10 thousand documents; 365 days: about 1.1 million.
BENCHMARK(BM_LeituraBrinco)->Arg(3)->Arg(365)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

namespace {

// Each look-up of a reading alone, at both sizes, with the newest document and the day's
// second lot of company 1: shows which one grows when the reading's ratio does.
void BM_Consulta(benchmark::State& state) {
  const int dias = static_cast<int>(state.range(0));
  const auto& [nome, sql] = controlpoint::TConsultasAnimal::ConsultasDeLeitura()[state.range(1)];
  const db::ConnectionParams params = Planta(dias);
  test::UseTestRolePassword();
  TGlobal_Library library;
  library.Open(params, "1");
  db::Connection& c = library.DBXConnection();
  const DataSet lote = c.Query("SELECT L.ID_LOTE_ABATE FROM MORVA_PEC.LOTE_ABATE L WHERE L.DATA = :D AND L.SEQUENCIA = 2 "
                               "AND L.ID_ORDEM_COMPRA_GADO IN (SELECT O.ID_ORDEM_COMPRA_GADO FROM MORVA_PEC.ORDEM_COMPRA_GADO O WHERE O.CODIGO_EMPRESA = 1)",
                               {{"D", Value(kDia)}});
  const DataSet dia = c.Query("SELECT MAX(ID_DIA) AS ID_DIA, MAX(NUMERO_DIA) AS N FROM MORVA_PEC.DIA");
  db::Params p;
  for (const std::string& n : db::Connection::ParamNames(sql)) {
    if (n == "DATA_ABATE" || n == "DATA") p.Set(n, Value(kDia));
    else if (n == "LOTE" || n == "ID_LOTE_ABATE") p.Set(n, lote.FieldValue(0));
    else if (n == "ID_DIA") p.Set(n, dia.FieldValue(0));
    else if (n == "DIA" || n == "NUMERO_BRINCO") p.Set(n, Value(dia.FieldValue(1).ToText()));
    else if (n == "SISBOV") p.Set(n, Value(dia.FieldValue(1).ToText().substr(9, 6)));
    else if (n == "SIGLA_DESTINO") p.Set(n, Value("UE"));
    else if (n == "EMPRESA") p.Set(n, Value(1));
    else p.Set(n, Value("X"));
  }
  for (auto _ : state) benchmark::DoNotOptimize(c.Query(sql, p));
  state.SetLabel(nome);
}
BENCHMARK(BM_Consulta)->ArgsProduct({{3, 365}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}})->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_microssegundos.count(3) && g_microssegundos.count(365))
    std::printf("razão 1 M / 10 k documentos: %.2f (deve ficar abaixo de 1.2)\n",
                g_microssegundos[365] / g_microssegundos[3]);
  return 0;
}
