// The database layer on the screen's hot path: adapting a statement and a keyed lookup that
// comes back as a data set (SQLite, the embedded default).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>

#include "hostdb/HostRoutines.h"
#include "platform/core/MorvaError.h"
#include "platform/db/OracleAdapter.h"
#include "platform/db/Transaction.h"
#include "platform/db/open/OpenConnection.h"

namespace {

using namespace morva;

// The row keeps its place in the result only if QUANDO is not later than SYSDATE, so the loader
// must date its rows in the past. NVL, TRUNC and SYSDATE are Oracle forms that give the adapter
// something to rewrite.
const char* kLookup =
    "SELECT A.ID, NVL(A.NOME, 'SEM NOME') NOME, A.PESO, A.QUANDO, TRUNC(SYSDATE) HOJE "
    "FROM MORVA_PEC.AMOSTRA_BENCH A WHERE A.ID = :ID AND A.QUANDO <= SYSDATE";

// Argument 0 adapts for SQLite, any other value for PostgreSQL. The schema dialect is built once
// outside the loop, so only the rewriting of kLookup is timed; no database is opened.
void BM_AdaptOracle(benchmark::State& state) {
  const auto dialect = state.range(0) == 0 ? db::Dialect::Sqlite : db::Dialect::Postgres;
  const auto schema = hostdb::HostDialect();
  for (auto _ : state) benchmark::DoNotOptimize(db::AdaptOracle(kLookup, dialect, *schema));
}
BENCHMARK(BM_AdaptOracle)->Arg(0)->Arg(1);

void BM_LookupByKey(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "morva-bench.XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, hence the writable string. The library may call this
  // function several times while it settles the iteration count, and each call gets a new folder,
  // so CREATE TABLE never meets an earlier table.
  if (!mkdtemp(folder.data())) throw MorvaError("mkdtemp");
  db::ConnectionParams params;
  params.server = "sqlite:" + folder + "/bench.db";
  auto c = db::OpenConnection(params, true, hostdb::HostDialect());
  c->Execute(
      "CREATE TABLE MORVA_PEC.AMOSTRA_BENCH (ID NUMBER(10) NOT NULL PRIMARY KEY, NOME VARCHAR2(40), "
      "PESO NUMBER(12,3), QUANDO DATE)");
  const int rows = static_cast<int>(state.range(0));
  {
    // One commit covers the whole load; SQLite syncs to disk per commit, which would make 20,000
    // separate ones slow.
    db::Transaction t(*c);
    for (int i = 1; i <= rows; ++i)
      c->Execute("INSERT INTO MORVA_PEC.AMOSTRA_BENCH VALUES (:ID, :NOME, :PESO, SYSDATE - 1)",
                 {{"ID", Value(i)}, {"NOME", Value("Animal " + std::to_string(i))}, {"PESO", Value(250.5 + i)}});
    t.Commit();
  }
  int id = 0;
  for (auto _ : state) {
    // Walks the keys 1 to rows and wraps: with 20,000 rows, 0 gives 1, 19,999 gives 20,000, and
    // 20,000 gives 1 again. The modulo needs rows above zero.
    id = id % rows + 1;
    const DataSet ds = c->Query(kLookup, {{"ID", Value(id)}});
    if (ds.RecordCount() != 1) throw MorvaError("lookup missed row " + std::to_string(id));
    benchmark::DoNotOptimize(ds);
  }
  // Close the database before its folder is deleted.
  c.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LookupByKey)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
