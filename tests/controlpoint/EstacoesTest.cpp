// Several workstations (processes, each its own connection) confirming into one day at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "tests/controlpoint/EstacoesFixture.h"

namespace morva::test {
namespace {

// Several station processes register animals into the same day of one database, and the results
// are checked from what they printed and from the tables. Adiciona creates the animals and notes
// what each must leave behind; it has to run before Leituras, which looks every ear tag up in
// those notes to write a station's input file. The stations of a case are all started before the
// first Wait, so that they compete for the lot and the sequence. SaidaEstacao::Le then turns each
// output into confirmations and refusals, which Confere or the case's own queries compare with the
// database.
class Estacoes : public EstacoesFixture {};

// The label port (a file) holds the last label printed: the demo layout's sequence and ear tag.
std::string UltimaEtiqueta(const std::string& porta) {
  // A file that cannot be opened gives an empty string, so the caller's search for the label text
  // fails there.
  std::ifstream f(porta, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST_P(Estacoes, FourStationsConfirmingAtOnceGetUniqueContiguousSequencesAndLoseNothing) {
  constexpr int kEstacoes = 4, kPorEstacao = 200;
  const auto animais = Adiciona(kEstacoes * kPorEstacao);
  std::vector<std::unique_ptr<ChildProcess>> estacoes;
  const auto inicio = std::chrono::steady_clock::now();
  for (int e = 0; e < kEstacoes; ++e) {
    std::vector<std::string> brincos;  // the animals reach the stations interleaved
    // Station e takes every fourth animal starting at e: station 1 gets indexes 1, 5, 9 up to 797,
    // which is 200 of the 800. No animal goes to two stations, so no refusal is expected.
    for (size_t i = e; i < animais.size(); i += kEstacoes) brincos.push_back(animais[i].numero);
    // Readings and label port carry the station's number; with a shared port the last label could
    // belong to another station.
    estacoes.push_back(std::make_unique<ChildProcess>(
        Estacao(Leituras(brincos, "leituras" + std::to_string(e)), PortaEtiqueta("etiquetas" + std::to_string(e)))));
  }
  std::vector<SaidaEstacao::Confirmado> todos;
  std::vector<std::pair<int64_t, int64_t>> faixas;  // each station's lowest and highest sequence
  for (int e = 0; e < kEstacoes; ++e) {
    ASSERT_EQ(estacoes[e]->Wait(), 0) << estacoes[e]->output();
    const SaidaEstacao s = SaidaEstacao::Le(estacoes[e]->output());
    EXPECT_TRUE(s.fim) << estacoes[e]->output();
    EXPECT_EQ(s.confirmados.size(), static_cast<size_t>(kPorEstacao)) << "station " << e;
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(s.recusas.empty()) << s.recusas.front();
    // back() and the range below need at least one confirmation. A station skipped here leaves
    // faixas short, which the size check after the loop reports.
    if (s.confirmados.empty()) continue;
    const std::string etiqueta = UltimaEtiqueta(PortaEtiqueta("etiquetas" + std::to_string(e)));
    // The closing ^FS directly after the number keeps sequence 12 from matching a label that says
    // 120.
    EXPECT_NE(etiqueta.find("^FDSEQ " + std::to_string(s.confirmados.back().sequencia) + "^FS"), std::string::npos)
        << etiqueta;
    EXPECT_NE(etiqueta.find("Brinco: " + s.confirmados.back().brinco), std::string::npos) << etiqueta;
    const auto [menor, maior] = std::minmax_element(
        s.confirmados.begin(), s.confirmados.end(),
        [](const auto& a, const auto& b) { return a.sequencia < b.sequencia; });
    faixas.emplace_back(menor->sequencia, maior->sequencia);
    todos.insert(todos.end(), s.confirmados.begin(), s.confirmados.end());
  }
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  RecordProperty("segundos", std::to_string(segundos));
  std::printf("%d confirmações em %.1f s\n", kEstacoes * kPorEstacao, segundos);
  // No station is killed here, so the set of animals in flight is empty: every record of an added
  // animal must have been acknowledged.
  Confere(todos, {});
  // The stations really took turns: their ranges of sequences overlap.
  ASSERT_EQ(faixas.size(), static_cast<size_t>(kEstacoes));
  int sobrepostas = 0;
  // Two ranges overlap when each starts before the other ends: 1..50 and 40..90 do, 1..50 and
  // 51..100 do not. One overlapping pair of the six is enough, because the exact interleaving
  // depends on timing.
  for (size_t a = 0; a < faixas.size(); ++a)
    for (size_t b = a + 1; b < faixas.size(); ++b)
      sobrepostas += faixas[a].first < faixas[b].second && faixas[b].first < faixas[a].second;
  EXPECT_GT(sobrepostas, 0);
}

TEST_P(Estacoes, FourStationsReadingTheSameAnimalsAtOnceRegisterEachOnce) {
  constexpr int kEstacoes = 4;
  std::vector<std::string> brincos;
  for (const AnimalNovo& a : Adiciona(60)) brincos.push_back(a.numero);
  // All four stations read the same file in the same order, which makes them meet on the same
  // animals.
  const std::string leituras = Leituras(brincos, "leituras");
  std::vector<std::unique_ptr<ChildProcess>> estacoes;
  for (int e = 0; e < kEstacoes; ++e)
    estacoes.push_back(std::make_unique<ChildProcess>(Estacao(leituras, PortaEtiqueta("etiquetas" + std::to_string(e)))));
  std::vector<SaidaEstacao::Confirmado> todos;
  size_t recusas = 0, naConfirmacao = 0;
  for (auto& estacao : estacoes) {
    ASSERT_EQ(estacao->Wait(), 0) << estacao->output();
    const SaidaEstacao s = SaidaEstacao::Le(estacao->output());
    EXPECT_TRUE(s.fim) << estacao->output();
    todos.insert(todos.end(), s.confirmados.begin(), s.confirmados.end());
    // The bars on both sides pin the whole message field, so a refusal for another reason fails
    // the case.
    for (const std::string& r : s.recusas) EXPECT_NE(r.find("| Brinco já foi lido |"), std::string::npos) << r;
    recusas += s.recusas.size();
    // This count is recorded but not asserted, since it depends on how the processes happen to
    // run.
    for (const std::string& r : s.recusas) naConfirmacao += r.find(" na confirmação |") != std::string::npos;
  }
  // Those read by two stations before either confirmed are refused under the sequence lock.
  RecordProperty("recusados_na_confirmacao", std::to_string(naConfirmacao));
  // Four stations try 60 animals each, 240 attempts: 60 must confirm and 180 be refused. The
  // totals alone could hide one animal confirmed twice and another lost; Confere rules that out.
  EXPECT_EQ(todos.size(), brincos.size());
  EXPECT_EQ(recusas, (kEstacoes - 1) * brincos.size());
  Confere(todos, {});
}

// A lot with more documents than heads (a pen counted short): four stations read them all at
// once. Under the sequence lock the lot's count is read again, so the lot is never exceeded and
// no document is registered in another lot; what the full lot no longer takes is refused or,
// in schedule mode, goes to the lot the schedule now gives, without the document.
TEST_P(Estacoes, FourStationsNeverExceedALotNorMoveADocumentOutOfIt) {
  constexpr int kEstacoes = 4, kAnimais = 40, kVagas = 32;
  const auto animais = Adiciona(kAnimais);
  {
    auto c = database_->OpenRaw();
    const db::Params lote{{"L", Value(lote_)}};
    const DataSet q = c->Query(
        "SELECT (SELECT SUM(QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = :L) CABECAS, "
        "(SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = :L) REGISTROS, "
        "(SELECT MAX(ID_LOTE_ABATE_CURRAL) FROM MORVA_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = :L) CURRAL FROM DUAL",
        lote);
    // The surplus to remove so that exactly 32 places stay free. With 100 heads and 30 records it
    // is 100 - 30 - 32 = 38, which leaves 62 heads.
    const int64_t sobra = q.FieldValue("CABECAS").ToInt64() - q.FieldValue("REGISTROS").ToInt64() - kVagas;
    ASSERT_GE(sobra, 0);
    ASSERT_LE(sobra, kAnimais);
    // Only one pen row is reduced, so the lot's sum falls by exactly the surplus.
    c->Execute("UPDATE MORVA_PEC.LOTE_ABATE_CURRAL SET QUANTIDADE = QUANTIDADE - :S WHERE ID_LOTE_ABATE_CURRAL = :C",
               {{"S", Value(sobra)}, {"C", q.FieldValue("CURRAL")}});
  }
  std::vector<std::unique_ptr<ChildProcess>> estacoes;
  for (int e = 0; e < kEstacoes; ++e) {
    std::vector<std::string> brincos;
    for (size_t i = e; i < animais.size(); i += kEstacoes) brincos.push_back(animais[i].numero);
    estacoes.push_back(std::make_unique<ChildProcess>(
        Estacao(Leituras(brincos, "leituras" + std::to_string(e)), PortaEtiqueta("etiquetas" + std::to_string(e)))));
  }
  size_t confirmados = 0;
  for (auto& estacao : estacoes) {
    ASSERT_EQ(estacao->Wait(), 0) << estacao->output();
    const SaidaEstacao s = SaidaEstacao::Le(estacao->output());
    EXPECT_TRUE(s.fim) << estacao->output();
    confirmados += s.confirmados.size();
  }
  // More than 32 is allowed, because an animal the full lot no longer takes may be confirmed in
  // another lot. Refusals are accepted too.
  EXPECT_GE(confirmados, static_cast<size_t>(kVagas));
  auto c = database_->Open();
  const DataSet lotes = c->Query(
      "SELECT L.NUMERO_LOTE, (SELECT SUM(C.QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL C "
      "WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) CABECAS, (SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE R "
      "WHERE R.ID_LOTE_ABATE = L.ID_LOTE_ABATE) REGISTROS, L.ID_LOTE_ABATE FROM MORVA_PEC.LOTE_ABATE L WHERE L.DATA = :D",
      {{"D", Value(Dia())}});
  ASSERT_GT(lotes.RecordCount(), 0);
  for (int i = 0; i < lotes.RecordCount(); ++i) {
    EXPECT_LE(lotes.ValueAt(i, 2).ToInt64(), lotes.ValueAt(i, 1).ToInt64()) << "lot " << lotes.TextAt(i, 0);
    // Other lots only have to stay within their heads; this one had more documents than places, so
    // it must end exactly full.
    if (lotes.ValueAt(i, 3).ToInt64() == lote_) {
      EXPECT_EQ(lotes.ValueAt(i, 2).ToInt64(), lotes.ValueAt(i, 1).ToInt64()) << "the lot is filled";
    }
  }
  // Looks for records whose document belongs to a receipt with no pen in the record's lot. The
  // join on ID_DIA leaves out records made without a document, which may be in another lot.
  const DataSet fora = c->Query(
      "SELECT R.NUMERO_BRINCO, R.ID_LOTE_ABATE FROM MORVA_PEC.REGISTRO_ABATE R "
      "JOIN MORVA_PEC.DIA D ON D.ID_DIA = R.ID_DIA JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
      "WHERE R.DATA_ABATE = :D AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.ITEM_RECEBIMENTO_GADO I "
      "JOIN MORVA_PEC.LOTE_ABATE_CURRAL C ON C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO "
      "WHERE I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO AND C.ID_LOTE_ABATE = R.ID_LOTE_ABATE)",
      {{"D", Value(Dia())}});
  EXPECT_EQ(fora.RecordCount(), 0) << fora.TextAt(0, 0) << " in lot " << fora.TextAt(0, 1);
  const DataSet seq = c->Query(
      "SELECT COUNT(*) N, COUNT(DISTINCT SEQUENCIA_ABATE) U, MAX(SEQUENCIA_ABATE) M FROM MORVA_PEC.REGISTRO_ABATE "
      "WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = :E",
      {{"D", Value(Dia())}, {"E", Value(kEmpresa)}});
  // Count, distinct count and maximum must agree: 1, 2, 2 has a distinct count of 2 against 3
  // rows, and 1, 2, 4 has a maximum of 4 against 3 rows.
  EXPECT_EQ(seq.ValueAt(0, 0).ToInt64(), seq.ValueAt(0, 1).ToInt64());
  EXPECT_EQ(seq.ValueAt(0, 0).ToInt64(), seq.ValueAt(0, 2).ToInt64());
}

// TEST_P cases run only through an instantiation; this one repeats them for each backend.
MORVA_INSTANTIATE_BACKENDS(Estacoes);

}  // namespace
}  // namespace morva::test
