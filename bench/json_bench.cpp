// Cost of building the service's messages: one correlation per confirmed animal (inside the
// confirmation's transaction, so it adds to every animal's time) and a 500-row list.
#include <benchmark/benchmark.h>

#include "integration/DeDadosParaJSON.h"
#include "integration/MapasJSON.h"
#include "platform/core/DataSet.h"

namespace {

using morva::DataSet;
using morva::FieldKind;
using morva::Value;

// One row shaped like a single animal's correlation. Values are matched to fields by position, so
// a field added above needs its value at the same place below. The first and final sequence are
// both 1042, a range of one animal.
DataSet Correlacao() {
  DataSet ds({{"DATA_ABATE", FieldKind::Date}, {"ST_FORN_CPF_CNPJ", FieldKind::Text},
              {"ST_FORN_IE", FieldKind::Text}, {"FORN_NFS", FieldKind::Text},
              {"NR_LOTE_ABATE", FieldKind::Text}, {"NR_SEQUENCIAL", FieldKind::Decimal},
              {"NR_SEQUENCIAL_FINAL", FieldKind::Decimal}, {"ID_ESCALA_ABATE", FieldKind::Int32}});
  ds.AppendRow({Value(morva::DateTime::FromDate(2026, 12, 15)), Value("12.345.678/0001-90"),
                Value("ISENTO"), Value("1234,1235"), Value("Lote 12"),
                Value(*morva::Decimal::Parse("1042")), Value(*morva::Decimal::Parse("1042")),
                Value(7)});
  return ds;
}

void BM_Correlacionamento(benchmark::State& state) {
  const DataSet ds = Correlacao();
  // The data set is built once, outside the timing; the map is asked for on each pass, so whatever
  // that call costs is part of the result.
  for (auto _ : state) {
    std::string msg = morva::GeraJSONRegistro(&ds, morva::MapaCorrelacionamento());
    benchmark::DoNotOptimize(msg);
  }
}
BENCHMARK(BM_Correlacionamento);

void BM_Lista500(benchmark::State& state) {
  DataSet ds({{"DATA_ABATE", FieldKind::Date}, {"SEQUENCIA", FieldKind::Decimal},
              {"CARCACA", FieldKind::Int8}, {"PESO", FieldKind::Float},
              {"ID_LOTE_ECOTRACE", FieldKind::Text}});
  // The values vary by row so that the messages are not 500 copies: row 0 is sequence 1000, half
  // 1, 120.0 and "Lote 0"; row 499 is sequence 1499, half 2, 304.63 and "Lote 12", since 499 / 40
  // is 12 in whole numbers.
  for (int i = 0; i < 500; ++i)
    ds.AppendRow({Value(morva::DateTime::FromDate(2026, 12, 15)),
                  Value(*morva::Decimal::Parse(std::to_string(1000 + i))),
                  Value::Integer(1 + i % 2, morva::IntWidth::S8), Value(120.0 + i * 0.37),
                  Value("Lote " + std::to_string(i / 40))});
  for (auto _ : state) {
    std::string msg = morva::GeraJSONLista(&ds, morva::MapaPesoResgate());
    benchmark::DoNotOptimize(msg);
  }
  // Turns the time per list into rows per second. The 500 must follow the loop bound above, or the
  // rate is wrong.
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_Lista500);

}  // namespace
