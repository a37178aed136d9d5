// morva-linesim run as a person runs it, for a few animals of each company, on SQLite and
// PostgreSQL with one and more stations: its summary must agree with the database and the
// screens' journals, company by company.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/DataSet.h"
#include "platform/core/DateTime.h"
#include "tests/support/AnimaisLote.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

struct Caso {
  std::string backend;
  int estacoes;
  std::vector<std::string> extra;  // further options
  std::vector<int> empresas = {1, 2};  // the companies driven
  int animaisPorEstacao = 4;            // of each company
  std::string animaisPorDia = "40";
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
  const int animais = caso.animaisPorEstacao * caso.estacoes;
  std::vector<std::string> argv = {MORVA_LINESIM_BIN, "--db", db.params().server, "--stations",
                                   std::to_string(caso.estacoes), "--animals", std::to_string(animais),
                                   "--animals-per-day", caso.animaisPorDia, "--workdir", pasta, "--json", json,
                                   "--quiet"};
  argv.insert(argv.end(), caso.extra.begin(), caso.extra.end());
  // The user's own reader settings, which the stations must leave alone.
  const std::string usuario = pasta + "-usuario";
  fs::create_directories(usuario + "/morva");
  const std::string ini = "[ComPort]\nPort=/dev/ttyUSB0\nBaudRate=9600\n";
  std::ofstream(usuario + "/morva/PORT.INI") << ini;
  const auto [codigo, saida] = RunProgram(argv, {"XDG_CONFIG_HOME=" + usuario});
  ASSERT_EQ(codigo, 0) << saida;
  EXPECT_NE(saida.find("Conferência: OK"), std::string::npos) << saida;
  {
    std::ifstream in(usuario + "/morva/PORT.INI");
    const std::string depois((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(depois, ini);
  }
  // Each station kept its settings in a folder of its own.
  for (int e = 1; e <= caso.estacoes; ++e)
    EXPECT_TRUE(fs::is_regular_file(pasta + "/tmp-LINESIM-0" + std::to_string(e) + "/morva/PORT.INI")) << e;
  fs::remove_all(usuario);

  nlohmann::json resumo;
  std::ifstream(json) >> resumo;
  const int total = animais * static_cast<int>(caso.empresas.size());
  EXPECT_EQ(resumo["estacoes"], caso.estacoes);
  EXPECT_EQ(resumo["confirmados"], total);
  EXPECT_EQ(resumo["leituraMs"]["n"], total);
  EXPECT_GT(resumo["animaisPorHora"].get<double>(), 0);
  ASSERT_EQ(resumo["banco_conferencia"].size(), caso.empresas.size());
  // Every confirmation told how long it held the sequence lock; each station, its first and
  // last tenth.
  EXPECT_EQ(resumo["travaSequenciaMs"]["n"], total);
  EXPECT_GT(resumo["travaSequenciaMs"]["p50"].get<double>(), 0);
  ASSERT_EQ(resumo["porEstacao"].size(), static_cast<size_t>(caso.estacoes));
  int porEstacao = 0;
  for (const auto& e : resumo["porEstacao"]) {
    porEstacao += e["confirmacaoMs"]["n"].get<int>();
    EXPECT_EQ(e["leituraMs"]["n"], e["confirmacaoMs"]["n"]);
    if (e["confirmacaoMs"]["n"].get<int>() >= 10) {
      EXPECT_GT(e["confirmacaoMs"]["razao"].get<double>(), 0);
    }
  }
  EXPECT_EQ(porEstacao, total);
  EXPECT_NE(saida.find("primeiro/último décimo"), std::string::npos) << saida;

  // The database, company by company: the demo day's three records plus one per animal
  // confirmed, each document once (an animal registered by the acronym has none), the
  // sequences 1..n; company 1 reads badges, each new record its own.
  auto c = db.Open();
  int porSigla = 0, crachas = 0;
  for (size_t k = 0; k < caso.empresas.size(); ++k) {
    const int empresa = caso.empresas[k];
    SCOPED_TRACE("empresa " + std::to_string(empresa));
    const auto& conferencia = resumo["banco_conferencia"][k];
    EXPECT_EQ(conferencia["empresa"], empresa);
    const DataSet r = c->Query(
        "SELECT ID_DIA, SEQUENCIA_ABATE, CRACHA FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND "
        "CODIGO_EMPRESA = :E",
        {{"D", Value(DateTime::Now().DateOnly())}, {"E", Value::Integer(empresa, IntWidth::S32)}});
    EXPECT_EQ(r.RecordCount(), 3 + animais);
    EXPECT_EQ(conferencia["registrosNovos"], r.RecordCount() - 3);
    EXPECT_EQ(conferencia["confirmados"], animais);
    std::set<std::string> dias, badges;
    std::set<int64_t> sequencias;
    int semDocumento = 0;
    for (int i = 0; i < r.RecordCount(); ++i) {
      if (r.ValueAt(i, 0).IsNull()) ++semDocumento;
      else dias.insert(r.TextAt(i, 0));
      sequencias.insert(r.ValueAt(i, 1).ToInt64());
      if (r.TextAt(i, 2).size() == 7) badges.insert(r.TextAt(i, 2));  // the simulator's badges
    }
    EXPECT_EQ(dias.size() + semDocumento, static_cast<size_t>(r.RecordCount()));
    EXPECT_EQ(conferencia["porSigla"], semDocumento);
    porSigla += semDocumento;
    EXPECT_EQ(badges.size(), empresa == 1 ? static_cast<size_t>(animais) : 0u);
    crachas += static_cast<int>(badges.size());
    ASSERT_EQ(sequencias.size(), static_cast<size_t>(r.RecordCount()));
    EXPECT_EQ(*sequencias.begin(), 1);
    EXPECT_EQ(*sequencias.rbegin(), r.RecordCount());
  }
  EXPECT_EQ(resumo["porSigla"], porSigla);
  EXPECT_EQ(resumo["crachas"], crachas);

  // The journals: one "CONFIRMADO!" answer to the confirm command per animal.
  int confirmacoes = 0;
  for (int e = 1; e <= caso.estacoes; ++e) {
    std::ifstream in(pasta + "/LINESIM-0" + std::to_string(e) + ".jsonl");
    for (std::string l; std::getline(in, l);) {
      const auto j = nlohmann::json::parse(l);
      if (j["detalhe"] == "900000" && j["mensagem"]["texto"] == "CONFIRMADO!") ++confirmacoes;
    }
  }
  EXPECT_EQ(confirmacoes, total);
  fs::remove_all(pasta);
  fs::remove(json);
}

// Stopped by SIGTERM in the middle of a day, the simulator stops everything it started and
// leaves no file holding the login's password.
TEST(LineSimSinal, SigtermStopsEveryProcessItStartedAndRemovesTheConnectionFile) {
  if (geteuid() != 0 || !fs::exists("/usr/sbin/cupsd")) GTEST_SKIP() << "a private cupsd needs root and cups";
  const std::string pasta = testing::TempDir() + "/linesim-sinal-" + std::to_string(getpid());
  fs::remove_all(pasta);
  // Slow enough that the day is far from over when the signal comes.
  ChildProcess sim({MORVA_LINESIM_BIN, "--stations", "2", "--animals", "40", "--animals-per-day", "40", "--rate",
                    "60", "--company", "2", "--workdir", pasta});
  ASSERT_TRUE(sim.WaitForLine("LINESIM-0")) << sim.output();  // an animal went through a station
  const std::vector<pid_t> iniciados = ChildrenOf(sim.pid());
  EXPECT_GE(iniciados.size(), 4u) << sim.output();  // two stations, the service, the print server
  EXPECT_TRUE(fs::exists(pasta + "/conexao.txt"));
  // The print server's folder, from its command line ("-c FOLDER/cupsd.conf").
  std::string pastaCups;
  for (const pid_t p : iniciados) {
    std::ifstream in("/proc/" + std::to_string(p) + "/cmdline");
    std::string palavra, anterior;
    while (std::getline(in, palavra, '\0')) {
      if (anterior == "-c" && palavra.ends_with("/cupsd.conf")) pastaCups = fs::path(palavra).parent_path().string();
      anterior = palavra;
    }
  }
  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 128 + SIGTERM) << sim.output();
  for (const pid_t p : iniciados) EXPECT_FALSE(ProcessAlive(p)) << p << "\n" << sim.output();
  EXPECT_FALSE(fs::exists(pasta + "/conexao.txt")) << sim.output();
  // Nor the print server's folder: the signal's way out cleans as the normal end does.
  EXPECT_FALSE(pastaCups.empty());
  if (!pastaCups.empty()) {
    EXPECT_FALSE(fs::exists(pastaCups)) << pastaCups;
  }
  fs::remove_all(pasta);
}

// A lot that can never be completed (a pen counts one head more than its documents): the
// schedule keeps giving it while every document left belongs to the next lot. The simulator
// does not loop: it stops the line, says where it stalled, still checks what was written, and
// exits 1.
TEST(LineSimParada, AStalledLineEndsWithAReportAndExit1) {
  if (geteuid() != 0 || !fs::exists("/usr/sbin/cupsd")) GTEST_SKIP() << "a private cupsd needs root and cups";
  TestDatabase db("sqlite");
  const std::string pasta = testing::TempDir() + "/linesim-parada-" + std::to_string(getpid());
  fs::remove_all(pasta);
  // The plant (company 2's day in three lots), loaded by a first short run.
  const auto [carga, saidaCarga] = RunProgram({MORVA_LINESIM_BIN, "--db", db.params().server, "--company", "1",
                                               "--animals", "1", "--animals-per-day", "120", "--workdir", pasta,
                                               "--quiet"});
  ASSERT_EQ(carga, 0) << saidaCarga;
  {
    auto c = db.Open();
    const int64_t lote = LoteDaEscala(*c, 2, DateTime::Now(), 1);
    c->Execute("UPDATE MORVA_PEC.LOTE_ABATE_CURRAL SET QUANTIDADE = QUANTIDADE + 1 WHERE ID_LOTE_ABATE_CURRAL = "
               "(SELECT MIN(ID_LOTE_ABATE_CURRAL) FROM MORVA_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = :L)",
               {{"L", Value(lote)}});
  }
  const auto [codigo, saida] =
      RunProgram({MORVA_LINESIM_BIN, "--db", db.params().server, "--keep-plant", "--company", "2", "--stations",
                  "2", "--stall-seconds", "3", "--workdir", pasta, "--quiet"});
  EXPECT_EQ(codigo, 1) << saida;
  EXPECT_NE(saida.find("FALHA: linha parada: nenhuma confirmação em 3 s; LINESIM-0"), std::string::npos) << saida;
  // The screen says why: the document is the next lot's, and the lot before still waits.
  EXPECT_NE(saida.find("ainda aguarda 1 animal!\", também após F3)"), std::string::npos) << saida;
  // What was written is still checked, and holds: no lot above its heads.
  EXPECT_NE(saida.find("lotes acima das suas cabeças: 0; D.I.A.s fora do seu lote: 0"), std::string::npos) << saida;
  EXPECT_NE(saida.find("Conferência: FALHOU"), std::string::npos) << saida;
  fs::remove_all(pasta);
}

// The "enviar depois" mode through the simulator: the service stopped at the line's start and
// started again, the sender killed while rows wait, two senders at once. The simulator's own
// check must pass, and the database and the service's log must agree with it.
class LineSimEnviarDepois : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!TestDatabase::Available(GetParam())) GTEST_SKIP() << "PostgreSQL cluster not started (scripts/test starts one)";
    if (geteuid() != 0 || !fs::exists("/usr/sbin/cupsd")) GTEST_SKIP() << "a private cupsd needs root and cups";
    db_ = std::make_unique<TestDatabase>(GetParam());
    pasta_ = testing::TempDir() + "/linesim-saida-" + std::to_string(getpid()) + "-" + GetParam();
    fs::remove_all(pasta_);
  }
  void TearDown() override { fs::remove_all(pasta_); }

  // Runs the simulator with `extra`; its JSON summary.
  nlohmann::json Roda(const std::vector<std::string>& extra, int codigoEsperado = 0) {
    std::vector<std::string> argv = {MORVA_LINESIM_BIN, "--db", db_->params().server, "--animals-per-day", "40",
                                     "--workdir", pasta_, "--json", pasta_ + ".json", "--quiet", "--enviar-depois"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const auto [codigo, saida] = RunProgram(argv);
    saida_ = saida;
    EXPECT_EQ(codigo, codigoEsperado) << saida;
    nlohmann::json j;
    std::ifstream in(pasta_ + ".json");
    if (in) in >> j;
    fs::remove(pasta_ + ".json");
    return j;
  }
  // Sequence -> times a report of that sequence reached the service (any company).
  std::map<int64_t, int> Recebidos() {
    std::map<int64_t, int> vezes;
    std::ifstream in(pasta_ + "/ecotrace.jsonl");
    for (std::string l; std::getline(in, l);) {
      const auto pedido = nlohmann::json::parse(l);
      if (pedido["path"] != "/api/v1/abate/correlacionamento") continue;
      ++vezes[nlohmann::json::parse(pedido["body"].get<std::string>())["v_nr_sequencial"].get<int64_t>()];
    }
    return vezes;
  }
  // Outbox rows of today's records, by state.
  std::map<std::string, int> Situacoes(int empresa) {
    auto c = db_->Open();
    const DataSet r = c->Query(
        "SELECT SITUACAO, COUNT(*) FROM MORVA_MAT.ECOTRACE_SAIDA WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = :E "
        "GROUP BY SITUACAO",
        {{"D", Value(DateTime::Now().DateOnly())}, {"E", Value::Integer(empresa, IntWidth::S32)}});
    std::map<std::string, int> out;
    for (int i = 0; i < r.RecordCount(); ++i) out[r.TextAt(i, 0)] = static_cast<int>(r.ValueAt(i, 1).ToInt64());
    return out;
  }

  std::unique_ptr<TestDatabase> db_;
  std::string pasta_, saida_;
};

TEST_P(LineSimEnviarDepois, AnOutageAndKilledSendersLoseNoReport) {
  const int animais = 12, mortes = 3;
  // Slow answers keep rows waiting long enough for every kill.
  const auto j = Roda({"--company", "2", "--stations", "2", "--animals", std::to_string(animais), "--ecotrace-fora",
                       "0:2", "--ecotrace-atraso", "150", "--matar-envio", std::to_string(mortes)});
  EXPECT_NE(saida_.find("Conferência: OK"), std::string::npos) << saida_;
  ASSERT_TRUE(j.contains("ecotrace")) << saida_;
  EXPECT_EQ(j["ecotrace"]["modo"], "enviar depois");
  EXPECT_EQ(j["ecotrace"]["mortesDoEnviador"], mortes);
  EXPECT_EQ(j["ecotrace"]["semRespostaDoEnviador"], 0);  // the service answers in 150 ms
  EXPECT_GE(j["ecotrace"]["fora"]["duracaoS"].get<double>(), 1.9);
  EXPECT_GE(j["ecotrace"]["filaMaxima"].get<int>(), 1);
  // The database: every new record's row sent, none waiting.
  EXPECT_EQ(Situacoes(2), (std::map<std::string, int>{{"enviada", animais}}));
  // The service: each of the run's sequences (the demo's three records come before them)
  // arrived, repeated at most once per kill, as the summary says.
  const auto vezes = Recebidos();
  ASSERT_EQ(vezes.size(), static_cast<size_t>(animais));
  int repetidos = 0;
  for (const auto& [seq, n] : vezes) {
    EXPECT_GT(seq, 3);
    repetidos += n - 1;
  }
  EXPECT_LE(repetidos, mortes);
  EXPECT_EQ(j["ecotrace"]["repetidos"], repetidos);
  EXPECT_EQ(j["banco_conferencia"][0]["saida"]["recebidos"], animais);
}

TEST_P(LineSimEnviarDepois, TwoSendersNeverSendAReportTwice) {
  const int animais = 8;
  const auto j = Roda({"--stations", "2", "--animals", std::to_string(animais), "--envios", "2", "--ecotrace-fora",
                       "0:2"});
  EXPECT_NE(saida_.find("Conferência: OK"), std::string::npos) << saida_;
  EXPECT_EQ(j["ecotrace"]["envios"], 2);
  EXPECT_EQ(j["ecotrace"]["repetidos"], 0);
  EXPECT_EQ(Situacoes(1), (std::map<std::string, int>{{"enviada", animais}}));
  EXPECT_EQ(Situacoes(2), (std::map<std::string, int>{{"enviada", animais}}));
  // Both companies' sequences 4..11: each sequence twice (once per company), never more.
  for (const auto& [seq, n] : Recebidos()) EXPECT_EQ(n, 2) << "sequência " << seq;
}

// A service that refuses every report: the rows stay "recusada" and the check says so.
TEST_P(LineSimEnviarDepois, ARefusedReportFailsTheCheck) {
  fs::create_directories(pasta_);
  const std::string servico = pasta_ + "-sim.sh";
  {
    std::ofstream out(servico);
    out << "#!/bin/sh\nexec '" << MORVA_ECOTRACE_SIM_BIN
        << "' \"$@\" --answer '/api/v1/abate/correlacionamento=200:{\"success\":false,\"msg\":\"Produtor "
           "desconhecido\"}'\n";
  }
  fs::permissions(servico, fs::perms::owner_all);
  const auto j = Roda({"--company", "2", "--animals", "3", "--ecotrace-sim", servico}, 1);
  fs::remove(servico);
  EXPECT_NE(saida_.find("ficou \"recusada\""), std::string::npos) << saida_;
  EXPECT_NE(saida_.find("Produtor desconhecido"), std::string::npos) << saida_;
  EXPECT_NE(saida_.find("Conferência: FALHOU"), std::string::npos) << saida_;
  EXPECT_EQ(Situacoes(2), (std::map<std::string, int>{{"recusada", 3}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, LineSimEnviarDepois, ::testing::Values("sqlite", "postgres"));

INSTANTIATE_TEST_SUITE_P(
    Backends, LineSim,
    ::testing::Values(Caso{"sqlite", 1, {"--anomalies", "0.5", "--refusals", "0.5", "--acronyms", "0.3", "--rfid"}},
                      Caso{"sqlite", 2, {"--company", "1"}, {1}},
                      // Stations racing for a lot's acronym its destination takes once: the
                      // animals refused at their confirmation are read again with their commands.
                      Caso{"sqlite", 4, {"--company", "2", "--acronyms", "0.5", "--anomalies", "1", "--seed", "1"}, {2}, 12, "200"},
                      Caso{"postgres", 1, {"--anomalies", "0.5", "--refusals", "0.5", "--acronyms", "0.3", "--rfid"}},
                      Caso{"postgres", 3, {}}),
    [](const ::testing::TestParamInfo<Caso>& i) {
      std::string nome = i.param.backend + std::to_string(i.param.estacoes);
      if (i.param.empresas.size() == 1) nome += "_empresa" + std::to_string(i.param.empresas[0]);
      else if (!i.param.extra.empty()) nome += "_mistura";
      return nome;
    });

}  // namespace
}  // namespace morva::test
