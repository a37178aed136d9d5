// One key event in the lot search dialog, rendered by Qt offscreen: from the key to the
// screen updated. The cost must not follow the number of lots listed (20 or 2,000 rows: the
// times stay within a factor of 2), so only what the key changed is repainted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "controlpoint/TF_PontoControlePesquisaLote.h"
#include "platform/db/open/OpenConnection.h"
#include "qt/QtApplication.h"
#include "qt/QtFormWindow.h"
#include "qt/QtServices.h"

namespace {

using namespace morva;

// Fills the dialog's data set directly, so no lot tables or query are needed. The eleven values
// follow the order of the field list. Row 41, for example, has number 141, pen "C1", order 5041,
// 21 head and "RASTR." because 41 is odd.
void Preenche(DataSet& q, int linhas) {
  q = DataSet(std::vector<FieldDef>{{"ID_LOTE_ABATE", FieldKind::Int32}, {"SEQUENCIA_LOTE", FieldKind::Int32},
               {"NUMERO_LOTE", FieldKind::Int32}, {"CURRAL", FieldKind::Text},
               {"ID_ORDEM_COMPRA_GADO", FieldKind::Int32}, {"PECUARISTA", FieldKind::Text},
               {"PROCEDENCIA", FieldKind::Text}, {"QUANTIDADE_CABECAS", FieldKind::Int32},
               {"DESCRICAO_RASTREADO", FieldKind::Text}, {"SIGLA_DESTINO_REBAIXADA", FieldKind::Text},
               {"ESPECIE", FieldKind::Text}});
  for (int i = 1; i <= linhas; ++i)
    q.AppendRow({Value(i), Value(i), Value(100 + i), Value("C" + std::to_string(i % 40)), Value(5000 + i),
                 Value("Pecuarista " + std::to_string(i)), Value("Uberaba/MG"), Value(10 + i % 30),
                 Value(i % 2 ? "RASTR." : ""), Value("UE"), Value("Boi, Vaca")});
  // Appending may leave the cursor elsewhere; the key events must start from the first row.
  q.First();
}

void BM_TeclaNaPesquisaLote(benchmark::State& state) {
  // Qt picks its platform plugin when the application object is created, so this has to come
  // first; otherwise a machine with no display could not run the benchmark.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qt::EnsureApplication();
  // The process id keeps two simultaneous runs apart. Calls within one process share the name,
  // which works because each call removes the file at its end.
  const std::string arquivo =
      std::filesystem::temp_directory_path() / ("bench-qt-" + std::to_string(getpid()) + ".db");
  db::ConnectionParams p;
  p.server = "sqlite:" + arquivo;
  auto conexao = db::OpenConnection(p, true);
  {
    // The dialog holds a reference to the connection, so the inner block destroys it before the
    // connection is reset.
    controlpoint::TF_PontoControlePesquisaLote dialogo(*conexao);
    Preenche(dialogo.Q_PesquisaLote, static_cast<int>(state.range(0)));
    qt::QtFormWindow& janela = qt::Services().WindowOf(dialogo);
    dialogo.MarkShown();
    janela.show();
    janela.Sync();
    // Lets the first full paint happen before the loop; otherwise the first key would be charged
    // for drawing the entire window.
    QCoreApplication::processEvents();
    int repintados = 0;
    bool desce = true;
    for (auto _ : state) {
      // Down and Up alternate, so the cursor swaps between the first two rows. Repeated Downs
      // would reach the end of the 20-row list and then have nothing to move, making the two sizes
      // incomparable.
      QKeyEvent e(QEvent::KeyPress, desce ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
      QCoreApplication::sendEvent(&janela, &e);
      // Qt queues repaints instead of drawing them inside sendEvent. Without this call the paint
      // would be left out of the time, and LastRepainted would be read too early.
      QCoreApplication::processEvents();  // the paint
      repintados += janela.LastRepainted();
      desce = !desce;
    }
    // kAvgIterations divides the sum by the iterations, giving the mean per key.
    state.counters["repintados_por_tecla"] = benchmark::Counter(repintados, benchmark::Counter::kAvgIterations);
    // The window service is told to drop this dialog while it still exists, before the block
    // destroys it.
    qt::Services().Forget(dialogo);
  }
  conexao.reset();
  std::filesystem::remove(arquivo);
}
BENCHMARK(BM_TeclaNaPesquisaLote)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
