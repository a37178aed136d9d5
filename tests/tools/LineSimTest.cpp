// morva-linesim run as a person runs it, for a few animals, on SQLite and PostgreSQL with one
// and two stations: its summary must agree with the database and the screens' journals.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/DataSet.h"
#include "platform/core/DateTime.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

struct Caso {
  std::string backend;
  int estacoes;
  std::vector<std::string> extra;  // further options
};

// How CTest names the case.
void PrintTo(const Caso& c, std::ostream* os) {
  *os << c.backend << ", " << c.estacoes << (c.estacoes == 1 ? " station" : " stations");
  for (const auto& e : c.extra) *os << " " << e;
}

class LineSim : public ::testing::TestWithParam<Caso> {};

TEST_P(LineSim, SummaryAgreesWithTheDatabaseAndTheJournals) {
  const Caso& caso = GetParam();
  if (!TestDatabase::Available(caso.backend)) GTEST_SKIP() << "PostgreSQL cluster not started (scripts/test starts one)";
  // The labels go to a cupsd of the simulator's own, which needs root and Debian's cups.
  if (geteuid() != 0 || !fs::exists("/usr/sbin/cupsd")) GTEST_SKIP() << "a private cupsd needs root and cups";
  TestDatabase db(caso.backend);
  const std::string pasta = testing::TempDir() + "/linesim-" + std::to_string(getpid()) + "-" + caso.backend +
                            std::to_string(caso.estacoes);
  fs::remove_all(pasta);
  const std::string json = pasta + ".json";
  const int animais = 4 * caso.estacoes;
  std::vector<std::string> argv = {MORVA_LINESIM_BIN, "--db", db.params().server, "--stations",
                                   std::to_string(caso.estacoes), "--animals", std::to_string(animais),
                                   "--animals-per-day", "40", "--workdir", pasta, "--json", json, "--quiet"};
  argv.insert(argv.end(), caso.extra.begin(), caso.extra.end());
  const auto [codigo, saida] = RunProgram(argv);
  ASSERT_EQ(codigo, 0) << saida;
  EXPECT_NE(saida.find("Conferência: OK"), std::string::npos) << saida;

  nlohmann::json resumo;
  std::ifstream(json) >> resumo;
  EXPECT_EQ(resumo["estacoes"], caso.estacoes);
  EXPECT_EQ(resumo["confirmados"], animais);
  EXPECT_EQ(resumo["leituraMs"]["n"], animais);
  EXPECT_GT(resumo["animaisPorHora"].get<double>(), 0);

  // The database: the demo day's three records of company 2 plus one per animal confirmed,
  // each document once (an animal registered by the acronym has none), the sequences 1..n.
  auto c = db.Open();
  const DataSet r = c->Query(
      "SELECT ID_DIA, SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = 2",
      {{"D", Value(DateTime::Now().DateOnly())}});
  EXPECT_EQ(r.RecordCount(), 3 + animais);
  EXPECT_EQ(resumo["banco_conferencia"]["registrosNovos"], r.RecordCount() - 3);
  std::set<std::string> dias;
  std::set<int64_t> sequencias;
  int semDocumento = 0;
  for (int i = 0; i < r.RecordCount(); ++i) {
    if (r.ValueAt(i, 0).IsNull()) ++semDocumento;
    else dias.insert(r.TextAt(i, 0));
    sequencias.insert(r.ValueAt(i, 1).ToInt64());
  }
  EXPECT_EQ(dias.size() + semDocumento, static_cast<size_t>(r.RecordCount()));
  EXPECT_EQ(resumo["porSigla"], semDocumento);
  ASSERT_EQ(sequencias.size(), static_cast<size_t>(r.RecordCount()));
  EXPECT_EQ(*sequencias.begin(), 1);
  EXPECT_EQ(*sequencias.rbegin(), r.RecordCount());

  // The journals: one "CONFIRMADO!" answer to the confirm command per animal.
  int confirmacoes = 0;
  for (int e = 1; e <= caso.estacoes; ++e) {
    std::ifstream in(pasta + "/LINESIM-0" + std::to_string(e) + ".jsonl");
    for (std::string l; std::getline(in, l);) {
      const auto j = nlohmann::json::parse(l);
      if (j["detalhe"] == "900000" && j["mensagem"]["texto"] == "CONFIRMADO!") ++confirmacoes;
    }
  }
  EXPECT_EQ(confirmacoes, animais);
  fs::remove_all(pasta);
  fs::remove(json);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, LineSim,
    ::testing::Values(Caso{"sqlite", 1, {"--anomalies", "0.5", "--refusals", "0.5", "--acronyms", "0.3", "--rfid"}}, Caso{"sqlite", 2, {}},
                      Caso{"postgres", 1, {"--anomalies", "0.5", "--refusals", "0.5", "--acronyms", "0.3", "--rfid"}},
                      Caso{"postgres", 3, {}}),
    [](const ::testing::TestParamInfo<Caso>& i) {
      return i.param.backend + std::to_string(i.param.estacoes) + (i.param.extra.empty() ? "" : "_mistura");
    });

}  // namespace
}  // namespace morva::test
