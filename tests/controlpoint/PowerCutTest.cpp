// The power cut under the database: the SQLite database, its journal and every file of the
// station's day on a disk that keeps writes in memory until they are synced
// (tests/support/disco-volatil.py, a FUSE filesystem), a station confirming animals killed at a
// random moment and the disk's unsynced writes dropped at once, as when the machine loses its
// power. After each cut the database opens cleanly (PRAGMA integrity_check) and every
// acknowledged confirmation is there with its anomaly rows; the sequences run without a gap.
// MORVA_TEST_LONG=1 cuts 200 times instead of 6.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "tests/controlpoint/EstacoesFixture.h"

namespace morva::test {
namespace {

using Clock = std::chrono::steady_clock;

bool Longo() {
  const char* v = std::getenv("MORVA_TEST_LONG");
  return v && std::string(v) == "1";
}

class PowerCut : public EstacoesFixture {
 protected:
  void SetUp() override {
    std::string base = (std::filesystem::temp_directory_path() / "morva-corte.XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    base_ = base;
    ponto_ = base_ + "/disco";
    std::filesystem::create_directory(ponto_);
    disco_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/python3", MORVA_DISCO_VOLATIL, ponto_,
                                                                     base_ + "/corte"});
    ASSERT_TRUE(disco_->WaitForLine("PRONTO", 30)) << disco_->output();
    montado_ = true;
    // The role password stays on the real disk; the database and the day's files go on the
    // volatile one.
    UseTestRolePassword();
    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> anterior = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    setenv("TMPDIR", ponto_.c_str(), 1);
    EstacoesFixture::SetUp();
    if (anterior) setenv("TMPDIR", anterior->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  void TearDown() override {
    EstacoesFixture::TearDown();
    database_.reset();
    if (montado_) RunProgram({"fusermount", "-u", ponto_});
    if (disco_) disco_->Wait(30);
    std::error_code ec;
    if (!base_.empty()) std::filesystem::remove_all(base_, ec);
  }

  // The power goes: what no sync made durable is gone.
  void Corta() {
    std::ofstream(base_ + "/corte") << "\n";
    ASSERT_TRUE(disco_->WaitForLine("CORTE", 30)) << disco_->output();
  }

  std::string base_, ponto_;
  std::unique_ptr<ChildProcess> disco_;
  bool montado_ = false;
};

TEST_P(PowerCut, APowerCutDuringConfirmationsKeepsEveryAcknowledgedAnimal) {
  const int cortes = Longo() ? 200 : 6;
  constexpr int kPorVez = 30;
  Adiciona(cortes * 5 + 12);
  std::vector<SaidaEstacao::Confirmado> confirmados;
  std::set<std::string> emCurso;
  auto roda = [&](ChildProcess& estacao) { return Colhe(estacao, confirmados, emCurso); };
  // One confirmation's time, from a run of a few, so that the cuts fall anywhere within one.
  ChildProcess medida(Estacao(ProximasLeituras("medida", 4), PortaEtiqueta("etiquetas")));
  ASSERT_TRUE(medida.WaitForLine("PRONTA")) << medida.output();
  const auto pronta = Clock::now();
  ASSERT_TRUE(roda(medida).fim) << medida.output();
  const auto umaConfirmacao = (Clock::now() - pronta) / 4;

  std::mt19937 sorteio(20261218);
  for (int q = 0; q < cortes && !HasFailure(); ++q) {
    ChildProcess estacao(Estacao(ProximasLeituras("leituras" + std::to_string(q), kPorVez), PortaEtiqueta("etiquetas")));
    const int animal = std::uniform_int_distribution<int>(1, 3)(sorteio);
    for (int a = 0; a < animal; ++a) ASSERT_TRUE(estacao.WaitForLine("LENDO")) << estacao.output();
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(
        umaConfirmacao * std::uniform_real_distribution<double>(0, 1)(sorteio)));
    // The machine stops: the station with it, and the disk keeps only what was synced.
    estacao.Signal(SIGKILL);
    const SaidaEstacao s = roda(estacao);
    Corta();
    Confere(confirmados, emCurso);
    if (!s.emCurso.empty() && !Registrado(s.emCurso)) emCurso.erase(s.emCurso);
  }
  // The line goes on after the last cut.
  ChildProcess depois(Estacao(ProximasLeituras("depois", 4), PortaEtiqueta("etiquetas")));
  EXPECT_TRUE(roda(depois).fim) << depois.output();
  Confere(confirmados, emCurso);
  std::cout << "power cut: " << cortes << " cuts, " << confirmados.size() << " acknowledged\n";
}

INSTANTIATE_TEST_SUITE_P(Disk, PowerCut, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace morva::test
