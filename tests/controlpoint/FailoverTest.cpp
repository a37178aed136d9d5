// The database's primary lost while stations confirm animals: a primary with a synchronous
// standby (scripts/pg-standby, on Unix sockets in a temporary folder), the stations given both
// in one address; the primary's server killed with SIGKILL, as a machine that lost its power,
// at a random moment, and the standby promoted. Every confirmation a station acknowledged is on
// the new primary, the day's sequences run without a gap or a double, every record keeps its
// outbox row, and the stations register again soon after the promotion without a restart.
// Then the old primary is rebuilt as the new standby and the next kill comes.
// MORVA_TEST_LONG=1 kills 22 times instead of 2.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "platform/core/Texto.h"
#include "tests/controlpoint/EstacoesFixture.h"

namespace morva::test {
namespace {

bool Longo() {
  const char* v = std::getenv("MORVA_TEST_LONG");
  return v && std::string(v) == "1";
}

// What the operator may read when the server went under a station: each in Portuguese.
bool ExplicadoEmPortugues(const std::string& recusa) {
  for (const char* frase : {"A conexão com o servidor PostgreSQL caiu", "saiu do ar antes do fim da gravação",
                            "Não foi possível conectar ao servidor PostgreSQL"})
    if (recusa.find(frase) != std::string::npos) return true;
  return false;
}

class Failover : public EstacoesFixture {
 protected:
  void SetUp() override {
    std::string base = (std::filesystem::temp_directory_path() / "morva-failover.XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    base_ = base;
    chmod(base_.c_str(), 0755);  // the servers run as the postgres user when the tests run as root
    servidor_[0] = base_ + "/a";
    servidor_[1] = base_ + "/b";
    Script({"primary", servidor_[0], "5432"});
    Script({"standby", servidor_[1], "5432", servidor_[0], "5432"});
    if (HasFatalFailure()) return;
    if (const char* h = std::getenv("MORVA_TEST_PG_HOST")) anterior_ = h;
    setenv("MORVA_TEST_PG_HOST", (servidor_[0] + "," + servidor_[1]).c_str(), 1);
    EstacoesFixture::SetUp();
    if (HasFatalFailure()) return;
    // The "enviar depois" mode: each confirmation keeps its report in the outbox, in its own
    // transaction; no service is asked.
    auto c = database_->OpenRaw();
    c->Execute("UPDATE MORVA_PEC.PARAMETROS SET ENVIAR_ECOTRACE_DEPOIS = 1 WHERE CODIGO_EMPRESA = :E",
               {{"E", Value(kEmpresa)}});
    c->Execute("UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = '123.456.789-09', RG_INSCRICAO = 'IE-77'");
    c->Execute("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) VALUES "
               "(1, 'ECOTRACE', 'u@x', 's', 'http://127.0.0.1:1')");
    c->Execute("INSERT INTO MORVA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
               "STORED_PROCEDURE) VALUES (1, 1, 'EnviaCorrelacionamentoAbate', 'http://127.0.0.1:1/api/x')");
  }
  void TearDown() override {
    EstacoesFixture::TearDown();
    database_.reset();  // its database dropped while a server is there
    for (const std::string& s : servidor_)
      if (!s.empty()) RunProgram({MORVA_PG_STANDBY, "stop", s}, Ambiente());
    if (anterior_) setenv("MORVA_TEST_PG_HOST", anterior_->c_str(), 1);
    else unsetenv("MORVA_TEST_PG_HOST");
    std::error_code ec;
    if (!base_.empty()) std::filesystem::remove_all(base_, ec);
  }

  static std::vector<std::string> Ambiente() {
    return {"MORVA_PG_LISTEN=", "MORVA_PG_AUTH=trust", "MORVA_PG_FSYNC=off"};
  }
  void Script(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), MORVA_PG_STANDBY);
    const auto [codigo, saida] = RunProgram(argumentos, Ambiente());
    ASSERT_EQ(codigo, 0) << argumentos[1] << ": " << saida;
  }
  // psql on the server of folder `s`, in the test's database: its output.
  std::string Psql(const std::string& s, const std::string& sql) {
    const std::string banco = database_->params().server.substr(14, database_->params().server.find('?') - 14);
    const auto [codigo, saida] = RunProgram(
        {"runuser", "-u", "postgres", "--", PsqlBin(), "-X", "-q", "-A", "-t", "-h", s, "-U", "postgres", "-d", banco,
         "-c", sql});
    EXPECT_EQ(codigo, 0) << sql << ": " << saida;
    return saida;
  }
  static std::string PsqlBin() {
    std::string ultimo;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql"))
      if (std::filesystem::exists(e.path() / "bin/psql") && e.path().string() > ultimo) ultimo = e.path().string();
    return ultimo + "/bin/psql";
  }

  std::vector<std::string> EstacaoNomeada(const std::string& leituras, const std::string& nome) const {
    auto argv = Estacao(leituras, PortaEtiqueta("etiquetas-" + nome));
    argv.insert(argv.end(), {"--station", nome});
    return argv;
  }

  // Every record of the day has its report in the outbox, once, and every report its record.
  void ConfereSaida() {
    auto c = database_->Open();
    const DataSet semSaida = c->Query(
        "SELECT R.ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.DATA_ABATE = :D AND R.CODIGO_EMPRESA = :E "
        "AND R.ID_REGISTRO_ABATE > :M AND (SELECT COUNT(*) FROM MORVA_MAT.ECOTRACE_SAIDA S "
        "WHERE S.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE) <> 1",
        {{"D", Value(Dia())}, {"E", Value(kEmpresa)}, {"M", Value(MaiorDaPlanta())}});
    EXPECT_TRUE(semSaida.IsEmpty()) << "record " << semSaida.FieldValue(0).ToText() << " without its one outbox row";
    const DataSet orfas = c->Query(
        "SELECT S.ID_REGISTRO_ABATE FROM MORVA_MAT.ECOTRACE_SAIDA S WHERE NOT EXISTS (SELECT 1 FROM "
        "MORVA_PEC.REGISTRO_ABATE R WHERE R.ID_REGISTRO_ABATE = S.ID_REGISTRO_ABATE)");
    EXPECT_TRUE(orfas.IsEmpty()) << "outbox row of record " << orfas.FieldValue(0).ToText() << " without its record";
  }
  // When each animal whose reading began after `t` was acknowledged (the stations' clock).
  static std::vector<double> ConfirmadosLidosApos(const std::string& saida, double t) {
    std::vector<double> quando;
    std::map<std::string, double> lido;
    std::istringstream in(saida);
    for (std::string linha; std::getline(in, linha);) {
      std::istringstream l(linha);
      std::string tipo, k, id, sequencia, brinco;
      double em = 0;
      l >> tipo;
      if (tipo == "LENDO" && (l >> k >> brinco >> em)) lido[k] = em;
      if (tipo == "CONFIRMADO" && (l >> k >> id >> sequencia >> brinco >> em) && lido.count(k) && lido[k] > t)
        quando.push_back(em);
    }
    return quando;
  }
  int64_t MaiorDaPlanta() const { return registrosDaPlanta_.empty() ? 0 : *registrosDaPlanta_.rbegin(); }

  std::string base_;
  std::string servidor_[2];
  std::optional<std::string> anterior_;
};

TEST_P(Failover, ThePrimaryKilledUnderConfirmingStationsLosesNoAcknowledgedAnimal) {
  const int quedas = Longo() ? 22 : 2;
  constexpr int kEstacoes = 2, kPorEstacao = 60;
  Adiciona(quedas * kEstacoes * kPorEstacao);
  std::vector<SaidaEstacao::Confirmado> confirmados;
  std::mt19937 sorteio(20261218);
  int primario = 0;
  double voltaMaior = 0;
  for (int q = 0; q < quedas && !HasFailure(); ++q) {
    std::vector<std::unique_ptr<ChildProcess>> estacoes;
    auto resto = NaoRegistrados();
    for (int e = 0; e < kEstacoes; ++e) {
      std::vector<std::string> suas;
      for (size_t i = e; i < resto.size() && suas.size() < kPorEstacao; i += kEstacoes) suas.push_back(resto[i]);
      const std::string nome = "LINHA-0" + std::to_string(e + 1);
      estacoes.push_back(std::make_unique<ChildProcess>(
          EstacaoNomeada(Leituras(suas, "leituras-" + std::to_string(q) + "-" + nome), nome)));
    }
    // Each station well under way, then the primary dies at any moment of what follows.
    for (auto& e : estacoes) {
      ASSERT_TRUE(e->WaitForLine("PRONTA")) << e->output();
    }
    const int antes = std::uniform_int_distribution<int>(1, 4)(sorteio);
    for (int k = 0; k < antes; ++k) ASSERT_TRUE(estacoes[0]->WaitForLine("CONFIRMADO")) << estacoes[0]->output();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(sorteio)));
    Script({"kill", servidor_[primario]});
    Script({"promote", servidor_[1 - primario]});
    const double promovido =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Past what was already told or in flight at the promotion: animals read after it.
    for (size_t i = 0; i < estacoes.size(); ++i) {
      while (ConfirmadosLidosApos(estacoes[i]->output(), promovido).size() < 3)
        ASSERT_TRUE(estacoes[i]->WaitForLine("CONFIRMADO", 60)) << estacoes[i]->output();
    }
    // The line's time back: until every station acknowledged an animal read after the promotion.
    double volta = 0;
    for (auto& e : estacoes) volta = std::max(volta, ConfirmadosLidosApos(e->output(), promovido).front() - promovido);
    voltaMaior = std::max(voltaMaior, volta);
    std::cout << "kill " << q + 1 << ": registering again " << volta << " s after the promotion\n";
    for (auto& e : estacoes) {
      EXPECT_EQ(e->Wait(), 0) << e->output();
      const SaidaEstacao s = SaidaEstacao::Le(e->output());
      EXPECT_TRUE(s.fim) << e->output();
      confirmados.insert(confirmados.end(), s.confirmados.begin(), s.confirmados.end());
      // A confirmation the failure refused is said in Portuguese and left nothing behind
      // (Confere: no record without its acknowledgement).
      for (const std::string& r : s.recusas) {
        EXPECT_TRUE(ExplicadoEmPortugues(r)) << r;
        std::cout << "refused at the failover: " << r << "\n";
      }
    }
    Confere(confirmados, {});
    ConfereSaida();
    // The old primary, rebuilt from the new one, is the standby of the next kill.
    Script({"rejoin", servidor_[primario], "5432", servidor_[1 - primario], "5432"});
    primario = 1 - primario;
  }
  if (!HasFailure())
      std::cout << "failover: " << quedas << " kills, " << confirmados.size() << " acknowledged, 0 lost, "
              << "registering again within " << voltaMaior << " s of each promotion\n";
}

// A COMMIT whose answer is lost with the session is settled on the server that answers next:
// done there, it counts as done; not done, the station is told nothing was written.
TEST_P(Failover, ACommitWhoseAnswerIsLostIsSettledOnTheServer) {
  Script({"stop", servidor_[1]});
  Psql(servidor_[0], "ALTER SYSTEM SET synchronous_standby_names TO ''");
  Psql(servidor_[0], "SELECT pg_reload_conf()");
  auto c = database_->Open();
  c->Execute("CREATE TABLE MORVA_PEC.TESTE_QUEDA (X NUMBER(10))");
  const std::string pid = Psql(servidor_[0], "SELECT max(pid) FROM pg_stat_activity WHERE application_name = 'morva' "
                                             "AND datname = current_database() AND pid <> pg_backend_pid()");
  // 1. The COMMIT waits for the standby (gone): the session is cut while it waits. The server
  //    had committed it locally.
  Psql(servidor_[0], "ALTER SYSTEM SET synchronous_standby_names TO '*'");
  Psql(servidor_[0], "SELECT pg_reload_conf()");
  std::atomic<bool> feito{false};
  std::string erro;
  std::thread estacao([&] {
    try {
      c->Begin();
      c->Execute("INSERT INTO MORVA_PEC.TESTE_QUEDA (X) VALUES (1)");
      c->Commit();
    } catch (const std::exception& e) {
      erro = e.what();
    }
    feito = true;
  });
  for (int i = 0; i < 600 && !feito; ++i) {
    if (Psql(servidor_[0], "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'SyncRep'").find('1') == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Psql(servidor_[0], "SELECT pg_terminate_backend(" + Trim(pid) + ")");
  Psql(servidor_[0], "ALTER SYSTEM SET synchronous_standby_names TO ''");
  Psql(servidor_[0], "SELECT pg_reload_conf()");
  estacao.join();
  EXPECT_EQ(erro, "");
  EXPECT_EQ(Trim(Psql(servidor_[0], "SELECT count(*) FROM morva_pec.teste_queda WHERE x = 1")), "1");

  // 2. The session cut inside the transaction, before its COMMIT: nothing was written, and the
  //    operator reads so.
  c->Begin();
  c->Execute("INSERT INTO MORVA_PEC.TESTE_QUEDA (X) VALUES (2)");
  const std::string pid2 = Psql(servidor_[0], "SELECT pid FROM pg_stat_activity WHERE state = 'idle in transaction' "
                                              "AND datname = current_database()");
  Psql(servidor_[0], "SELECT pg_terminate_backend(" + Trim(pid2) + ")");
  try {
    c->Commit();
    ADD_FAILURE() << "a COMMIT of a transaction the server ended succeeded";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("nada foi gravado"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Trim(Psql(servidor_[0], "SELECT count(*) FROM morva_pec.teste_queda WHERE x = 2")), "0");
  // The session goes on at its next action.
  EXPECT_EQ(c->Query("SELECT COUNT(*) N FROM MORVA_PEC.TESTE_QUEDA").FieldValue(0).ToInt64(), 1);
}

INSTANTIATE_TEST_SUITE_P(Pair, Failover, ::testing::Values("postgres"), BackendName);

}  // namespace
}  // namespace morva::test
