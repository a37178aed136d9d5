// A workstation killed (SIGKILL) at random moments while it confirms animals in a loop: after
// each kill the day holds whole records only, and nothing that was not acknowledged except the
// one animal the station was in the middle of. MORVA_TEST_LONG=1 kills it 60 times instead of 8.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/controlpoint/EstacoesFixture.h"

namespace morva::test {
namespace {

using Clock = std::chrono::steady_clock;

class QuedaEstacao : public EstacoesFixture {};

bool Longo() {
  const char* v = std::getenv("MORVA_TEST_LONG");
  return v && std::string(v) == "1";
}

TEST_P(QuedaEstacao, AStationKilledAtAnyMomentLeavesOnlyWholeAcknowledgedRecords) {
  const int quedas = Longo() ? 60 : 8;
  constexpr int kMedida = 12;  // animals of a whole run
  constexpr int kPorVez = 30;  // animals given to a run that is killed long before its end
  Adiciona(quedas * 6 + 2 * kMedida);  // a killed run registers three or four
  std::vector<SaidaEstacao::Confirmado> confirmados;
  std::set<std::string> emCurso;
  auto roda = [&](ChildProcess& estacao) { return Colhe(estacao, confirmados, emCurso); };

  // One whole run measures a confirmation; the kills fall anywhere within one.
  const auto inicio = Clock::now();
  ChildProcess medida(Estacao(ProximasLeituras("medida", kMedida), PortaEtiqueta("etiquetas")));
  ASSERT_TRUE(medida.WaitForLine("PRONTA")) << medida.output();
  const auto pronta = Clock::now();
  const SaidaEstacao inteira = roda(medida);
  ASSERT_TRUE(inteira.fim) << medida.output();
  const auto umaConfirmacao = (Clock::now() - pronta) / kMedida;
  Confere(confirmados, emCurso);

  std::mt19937 sorteio(20261215);
  int naoReconhecidos = 0;
  for (int q = 0; q < quedas; ++q) {
    ChildProcess estacao(Estacao(ProximasLeituras("leituras" + std::to_string(q), kPorVez), PortaEtiqueta("etiquetas")));
    // Killed while registering its first, second or third animal, at any point of it.
    const int animal = std::uniform_int_distribution<int>(1, 3)(sorteio);
    for (int a = 0; a < animal; ++a) ASSERT_TRUE(estacao.WaitForLine("LENDO")) << estacao.output();
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(
        umaConfirmacao * std::uniform_real_distribution<double>(0, 1)(sorteio)));
    estacao.Signal(SIGKILL);
    const SaidaEstacao s = roda(estacao);
    Confere(confirmados, emCurso);
    if (HasFailure()) break;
    if (!s.emCurso.empty() && !Registrado(s.emCurso)) emCurso.erase(s.emCurso);
    naoReconhecidos += !s.emCurso.empty() && Registrado(s.emCurso);
  }
  // A station started afterwards goes on where the killed ones stopped.
  ChildProcess depois(Estacao(ProximasLeituras("depois", kMedida), PortaEtiqueta("etiquetas")));
  const SaidaEstacao fim = roda(depois);
  EXPECT_TRUE(fim.fim) << depois.output();
  EXPECT_EQ(fim.confirmados.size(), static_cast<size_t>(kMedida));
  Confere(confirmados, emCurso);
  const double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
  RecordProperty("segundos", std::to_string(segundos));
  RecordProperty("registrados_sem_reconhecimento", naoReconhecidos);
  std::printf("%d quedas em %.1f s; %d deixaram o animal em curso registrado sem reconhecimento\n", quedas,
              segundos, naoReconhecidos);
}

MORVA_INSTANTIATE_BACKENDS(QuedaEstacao);

}  // namespace
}  // namespace morva::test
