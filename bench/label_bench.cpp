// One label program per call: the demo plant's identification layout through the label
// engine (its SQL with the label parameters bound, the placeholders of the station's
// template filled, the program written to a file port), on SQLite.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "hostdb/HostRoutines.h"
#include "labels/TParametrosEtiquetaList.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/support/TestDatabase.h"

namespace {

using namespace morva;

const DateTime kDia = DateTime::FromDate(2026, 12, 15);

// The database and the port file have fixed names in the chosen folder and are not deleted here,
// so a later call or run finds the same database. Loading, login and parameter setup all come
// before the loop and stay out of the time.
void BM_ProgramaEtiqueta(benchmark::State& state) {
  const char* pasta = std::getenv("MORVA_BENCH_DIR");
  const std::filesystem::path dir = pasta ? pasta : std::filesystem::temp_directory_path();
  db::ConnectionParams params;
  params.server = "sqlite:" + (dir / "morva-etiqueta.db").string();
  {
    // This loading connection lives only in the inner block; it is closed before the library opens
    // its own on the same file.
    auto c = db::OpenConnection(params, true, hostdb::HostDialect());
    hostdb::DemoOptions o;
    o.date = kDia;
    o.station = "LINHA-03";
    hostdb::LoadDemoDatabase(*c, test::kTestRolePassword, o, hostdb::ExistingPlant::Keep);
  }
  // Comes before Open, which logs in to a database loaded with the test role's password.
  test::UseTestRolePassword();
  TGlobal_Library library;
  library.Open(params, "1");
  db::Connection& c = library.DBXConnection();
  // FieldValue below reads the current row, so the ordering makes the animal the day's lowest
  // ID_REGISTRO_ABATE and each run prints the same one.
  const DataSet animal = c.Query(
      "SELECT ID_REGISTRO_ABATE, CODIGO_EMPRESA FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D "
      "ORDER BY ID_REGISTRO_ABATE",
      {{"D", Value(kDia)}});
  // Without an animal there is no value to bind; returning before the loop is allowed once the
  // state is marked as skipped.
  if (animal.IsEmpty()) {
    state.SkipWithError("a planta não tem animal abatido no dia");
    return;
  }
  labels::TParametrosEtiquetaList lista(c);
  // Must be the same station name given to the demo options above, because the layout is the
  // station's own.
  lista.nomeEstacao = [] { return std::string("LINHA-03"); };
  lista.Add(std::make_unique<labels::TParametrosEtiqueta>(
      labels::TParametrosEtiqueta{"ID_REGISTRO_ABATE", animal.FieldValue("ID_REGISTRO_ABATE"), std::nullopt}));
  lista.Add(std::make_unique<labels::TParametrosEtiqueta>(
      labels::TParametrosEtiqueta{"DATA_ABATE", Value(kDia), std::nullopt}));
  lista.Add(std::make_unique<labels::TParametrosEtiqueta>(
      labels::TParametrosEtiqueta{"EMPRESA", animal.FieldValue("CODIGO_EMPRESA"), std::nullopt}));
  lista.Add(std::make_unique<labels::TParametrosEtiqueta>(
      labels::TParametrosEtiqueta{"CRACHA", Value("002"), std::nullopt}));
  const std::string porta = (dir / "morva-etiqueta.prn").string();
  for (auto _ : state) {
    // A false result ends the run: SkipWithError does not leave the loop by itself, so the break
    // is needed.
    if (!lista.ImprimirLayout(porta, "", 1)) {
      state.SkipWithError("nenhuma etiqueta gerada");
      break;
    }
  }
  std::error_code ec;
  // Read once after the loop, so the size look-up is not timed; the error_code form does not
  // throw.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(porta, ec));
}
BENCHMARK(BM_ProgramaEtiqueta)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
