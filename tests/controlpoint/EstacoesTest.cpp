// Several workstations (processes, each its own connection) confirming into one day at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "tests/controlpoint/EstacoesFixture.h"

namespace morva::test {
namespace {

class Estacoes : public EstacoesFixture {};

// The label port (a file) holds the last label printed: the demo layout's sequence and ear tag.
std::string UltimaEtiqueta(const std::string& porta) {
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
    for (size_t i = e; i < animais.size(); i += kEstacoes) brincos.push_back(animais[i].numero);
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
    EXPECT_TRUE(s.recusas.empty()) << s.recusas.front();
    if (s.confirmados.empty()) continue;
    const std::string etiqueta = UltimaEtiqueta(PortaEtiqueta("etiquetas" + std::to_string(e)));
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
  Confere(todos, {});
  // The stations really took turns: their ranges of sequences overlap.
  ASSERT_EQ(faixas.size(), static_cast<size_t>(kEstacoes));
  int sobrepostas = 0;
  for (size_t a = 0; a < faixas.size(); ++a)
    for (size_t b = a + 1; b < faixas.size(); ++b)
      sobrepostas += faixas[a].first < faixas[b].second && faixas[b].first < faixas[a].second;
  EXPECT_GT(sobrepostas, 0);
}

TEST_P(Estacoes, FourStationsReadingTheSameAnimalsAtOnceRegisterEachOnce) {
  constexpr int kEstacoes = 4;
  std::vector<std::string> brincos;
  for (const AnimalNovo& a : Adiciona(60)) brincos.push_back(a.numero);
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
    for (const std::string& r : s.recusas) EXPECT_NE(r.find("| Brinco já foi lido |"), std::string::npos) << r;
    recusas += s.recusas.size();
    for (const std::string& r : s.recusas) naConfirmacao += r.find(" na confirmação |") != std::string::npos;
  }
  // Those read by two stations before either confirmed are refused under the sequence lock.
  RecordProperty("recusados_na_confirmacao", std::to_string(naConfirmacao));
  EXPECT_EQ(todos.size(), brincos.size());
  EXPECT_EQ(recusas, (kEstacoes - 1) * brincos.size());
  Confere(todos, {});
}

MORVA_INSTANTIATE_BACKENDS(Estacoes);

}  // namespace
}  // namespace morva::test
