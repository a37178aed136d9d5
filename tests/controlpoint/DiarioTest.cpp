// The operator's journal: one JSON line per event, as the screen showed it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "controlpoint/TDiarioOperador.h"
#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/support/Componente.h"

namespace morva::test {
namespace {

using namespace controlpoint;

class Diario : public PontoControleFixture {
 protected:
  std::vector<nlohmann::json> Linhas() {
    std::ifstream in(caminho_);
    std::vector<nlohmann::json> out;
    for (std::string l; std::getline(in, l);) out.push_back(nlohmann::json::parse(l));
    return out;
  }
  std::string caminho_ = testing::TempDir() + "/diario-" + std::to_string(getpid()) + ".jsonl";
};

TEST_P(Diario, OneLinePerOperatorEventWithWhatTheScreenShowed) {
  std::remove(caminho_.c_str());
  Parametros("", "");
  TDiarioOperador diario(caminho_);
  diario.relogio = [] { return DateTime::FromParts({2026, 12, 15, 8, 30, 1, 250}); };
  auto& t = Abre();
  t.diario = &diario;
  DialogoEscolhe(101);
  t.Type(forms::vk::F1 + 2);                 // a key, with the dialog's answer before it
  t.LeitoresDaEstacao().ComDataPacket.OnPacket("F10");  // a reader 1 packet
  t.TypeText("xS1");                         // the wedge: three keys ...
  t.Type(forms::vk::Return);                 // ... and Enter: the reading, then the key
  t.Type(forms::vk::F1 + 5);                 // F6
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));

  // Each line is on disk as soon as the event is handled.
  const auto linhas = Linhas();
  ASSERT_EQ(linhas.size(), 10u);
  EXPECT_EQ(linhas[0]["evento"], "resposta");
  EXPECT_EQ(linhas[0]["detalhe"], "Pesquisa Lote: OK, lote 101");
  EXPECT_EQ(linhas[1]["evento"], "tecla");
  EXPECT_EQ(linhas[1]["detalhe"], "F3");
  EXPECT_EQ(linhas[1]["atalhoAcionado"], passo::Brinco);
  EXPECT_EQ(linhas[1]["atalho"], "F2");  // the step by its key, beside its number
  EXPECT_EQ(linhas[1]["hora"], "2026-12-15T08:30:01.250");
  EXPECT_EQ(linhas[2]["evento"], "leitor1");
  EXPECT_EQ(linhas[2]["detalhe"], "F10");
  EXPECT_EQ(linhas[2]["mensagem"]["texto"], "D.I.A. Não Localizado!");
  EXPECT_EQ(linhas[2]["mensagem"]["cor"], "#FFFFFF");
  EXPECT_EQ(linhas[2]["atalhoAcionado"], passo::Brinco);  // no badge point: the step stays
  EXPECT_EQ(linhas[3]["detalhe"], "x");
  EXPECT_EQ(linhas[4]["detalhe"], "S");
  EXPECT_EQ(linhas[6]["evento"], "leitura");
  EXPECT_EQ(linhas[6]["detalhe"], "S1");
  EXPECT_EQ(linhas[7]["detalhe"], "Enter");
  EXPECT_EQ(linhas[7]["atalhoAcionado"], passo::Sexo);
  EXPECT_EQ(linhas[8]["detalhe"], "F6");
  EXPECT_EQ(linhas[8]["atalhoAcionado"], passo::Idade);
  EXPECT_EQ(linhas[8]["atalho"], "F6");
  EXPECT_EQ(linhas[9]["evento"], "clique");
  EXPECT_EQ(linhas[9]["detalhe"], "btnConfirma");
  EXPECT_TRUE(linhas[9]["mensagemTecnica"].contains("cor"));

  struct stat st {};
  ASSERT_EQ(stat(caminho_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // owner only
}

TEST_P(Diario, TimerTicksAreEvents) {
  std::remove(caminho_.c_str());
  Parametros("", "");
  TDiarioOperador diario(caminho_);
  auto& t = Abre();
  t.diario = &diario;
  Componente<forms::TTimer>(t, "TimerLimpaMensagem").enabled = true;
  relogio_->Avanca(2000);
  const auto linhas = Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0]["evento"], "timer");
  EXPECT_EQ(linhas[0]["detalhe"], "TimerLimpaMensagem");
}

// The journal is its owner's alone, also when it was there before with another mode; what it
// held is kept.
TEST(DiarioArquivo, AnExistingJournalBecomesOwnerOnly) {
  const std::string caminho = testing::TempDir() + "/diario-modo-" + std::to_string(getpid()) + ".jsonl";
  for (const mode_t modo : {mode_t{0644}, mode_t{0666}, mode_t{0640}, mode_t{0600}}) {
    std::ofstream(caminho) << "{}\n";
    ASSERT_EQ(chmod(caminho.c_str(), modo), 0);
    { TDiarioOperador diario(caminho); }
    struct stat st {};
    ASSERT_EQ(stat(caminho.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << modo;
    std::ifstream in(caminho);
    std::string linha;
    std::getline(in, linha);
    EXPECT_EQ(linha, "{}");
  }
  std::remove(caminho.c_str());
}

MORVA_INSTANTIATE_BACKENDS(Diario);

}  // namespace
}  // namespace morva::test
