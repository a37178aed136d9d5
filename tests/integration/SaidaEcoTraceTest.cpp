#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "host/TGlobal_Library.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/EnviadorEcoTrace.h"
#include "integration/SaidaEcoTrace.h"
#include "integration/TFMXEcoTrace.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-ecotrace-sim/EcoTraceSim.h"

namespace morva {
namespace {

using nlohmann::json;
using R = EnviadorEcoTrace::Resultado;

const char* kCaminho = "/api/EnviaCorrelacionamentoAbate";

// One lot of company 1 (a second company reports the same lot), records added per test, the
// "enviar depois" mode on, and the substitute service on a free loopback port.
class SaidaEcoTraceTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    TFMXEcoTrace::EsqueceTokens();
    port_ = sim_.Start();
    library_.Open(database_->params(), "1");
    const char* rows[] = {
        "INSERT INTO MORVA_FIS.EMPRESA (CODIGO_EMPRESA, CGC) VALUES (1, '12.345.678/0001-90')",
        "INSERT INTO MORVA_FIS.EMPRESA (CODIGO_EMPRESA, CGC) VALUES (2, '98.765.432/0001-10')",
        "INSERT INTO MORVA_PEC.PARAMETROS (CODIGO_EMPRESA, ENVIAR_ECOTRACE_DEPOIS) VALUES (1, 1)",
        "INSERT INTO MORVA_PEC.PARAMETROS (CODIGO_EMPRESA) VALUES (2)",
        "INSERT INTO MORVA_VEN.ENTIDADE (ID_ENTIDADE, NOME, CPF_CNPJ, RG_INSCRICAO) VALUES (10, 'João', '111.222.333-44', 'RG-1')",
        "INSERT INTO MORVA_PEC.PROPRIEDADE_RURAL (ID_PROPRIEDADE_RURAL, DESCRICAO, INSCRICAO_PRODUTOR) VALUES (20, 'Fazenda', 'PR-9')",
        "INSERT INTO MORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, ID_ENTIDADE_PROPRIETARIO, ID_PROPRIEDADE_RURAL) VALUES (100, 1, 10, 20)",
        "INSERT INTO MORVA_PEC.NOTA_FISCAL_PRODUTOR (ID_NOTA_FISCAL_PRODUTOR, ID_ORDEM_COMPRA_GADO, NUMERO_NOTA_FISCAL_PRODUTOR) VALUES (1, 100, '1234')",
        "INSERT INTO MORVA_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO) VALUES (200, 100)",
        "INSERT INTO MORVA_PEC.GENERO (ID_GENERO, DESCRICAO) VALUES (1, 'Bovino')",
        "INSERT INTO MORVA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO, ID_GENERO, ATIVO) VALUES (1, 'Boi', 'M', 1, 1)",
        "INSERT INTO MORVA_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, ID_ESPECIE_GADO, QUANTIDADE) VALUES (300, 200, 1, 500)",
        "INSERT INTO MORVA_PEC.LOTE_ABATE (ID_LOTE_ABATE, NUMERO_LOTE, DATA, SEQUENCIA, ID_ORDEM_COMPRA_GADO) VALUES (400, 7, :d, 3, 100)",
        "INSERT INTO MORVA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, CURRAL, QUANTIDADE) VALUES (1, 400, 300, 'C1', 500)",
    };
    for (const char* r : rows) {
      db::Params p;
      if (std::string(r).find(":d") != std::string::npos) p.Set("d", Value(Dia()));
      Db().Execute(r, p);
    }
    Db().Execute("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) VALUES "
                 "(1, 'ECOTRACE', 'integracao@frigorifico.com.br', 'senha', :u)",
                 {{"u", Value(Url())}});
    Db().Execute("INSERT INTO MORVA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
                 "STORED_PROCEDURE) VALUES (1, 1, 'EnviaCorrelacionamentoAbate', :s)",
                 {{"s", Value(Url() + kCaminho)}});
  }
  static DateTime Dia() { return DateTime::FromDate(2026, 12, 15); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  db::Connection& Db() { return library_.DBXConnection(); }

  // The record of slaughter sequence `seq` of the company, and its outbox row.
  void Registro(int64_t id, int seq, int empresa = 1) {
    Db().Execute("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
                 "SEQUENCIA_ABATE) VALUES (:id, :d, :e, 400, :s)",
                 {{"id", Value(static_cast<double>(id))}, {"d", Value(Dia())}, {"e", Value(empresa)}, {"s", Value(seq)}});
  }
  TCorrelacionamento Guarda(int64_t id, int empresa = 1) {
    db::Transaction tx(Db());
    const TCorrelacionamento c = GuardaCorrelacionamento(Db(), empresa, Value(400.0), Value(static_cast<double>(id)));
    tx.Commit();
    return c;
  }
  DataSet Saida(int64_t idRegistro) {
    DataSet d = Db().Query("SELECT * FROM MORVA_MAT.ECOTRACE_SAIDA WHERE ID_REGISTRO_ABATE = :id",
                           {{"id", Value(static_cast<double>(idRegistro))}});
    d.First();
    return d;
  }
  std::string Situacao(int64_t idRegistro) { return Saida(idRegistro).FieldValue("SITUACAO").ToText(); }
  std::vector<json> Enviados() {
    std::vector<json> out;
    for (const json& r : sim_.Requests())
      if (r["path"] == kCaminho) out.push_back(r);
    return out;
  }
  // The v_nr_sequencial of each correlation the service received, in order.
  std::vector<int> Sequencias() {
    std::vector<int> out;
    for (const json& r : Enviados()) out.push_back(json::parse(r["body"].get<std::string>())["v_nr_sequencial"].get<int>());
    return out;
  }
  void Responde(const std::string& corpo, int status = 200, int atrasoMs = 0) {
    sim::Answer a;
    a.status = status;
    a.body = corpo;
    a.delayMs = atrasoMs;
    sim_.SetAnswer(kCaminho, a);
  }
  // Until the service has received `n` reports (it records each before it answers); false
  // after a minute without them.
  bool EsperaRecebidos(size_t n) {
    for (int i = 0; i < 6000; ++i) {
      if (Enviados().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The row of `idRegistro` as another sender would have left it: out until `ate`.
  void Fora(int64_t idRegistro, const std::string& por, const DateTime& ate) {
    Db().Execute("UPDATE MORVA_MAT.ECOTRACE_SAIDA SET SITUACAO = 'enviando', ENVIANDO_POR = :P, ENVIANDO_ATE = :A, "
                 "TENTATIVAS = TENTATIVAS + 1 WHERE ID_REGISTRO_ABATE = :ID",
                 {{"P", Value(por)}, {"A", Value(AoSegundo(ate))}, {"ID", Value(static_cast<double>(idRegistro))}});
  }
  static std::string Maquina() {
    char nome[256] = "";
    gethostname(nome, sizeof nome - 1);
    return nome;
  }
  static DateTime Agora() { return AoSegundo(DateTime::Now()); }
  static DateTime Mais(const DateTime& t, double segundos) { return DateTime(t.Days() + segundos / 86400); }

  sim::EcoTraceSim sim_;
  int port_ = 0;
  TGlobal_Library library_;
};

TEST_P(SaidaEcoTraceTest, TheSettingIsPerCompanyAndOffByDefault) {
  EXPECT_TRUE(EnviarEcoTraceDepois(Db(), 1));
  EXPECT_FALSE(EnviarEcoTraceDepois(Db(), 2));  // no value
  EXPECT_FALSE(EnviarEcoTraceDepois(Db(), 3));  // no parameters row
  Registro(900, 5);
  Registro(901, 6, 2);
  {
    db::Transaction tx(Db());
    CorrelacionaRegistro(Db(), 1, Value(400.0), Value(900.0));  // kept
    CorrelacionaRegistro(Db(), 2, Value(400.0), Value(901.0));  // sent now
    tx.Commit();
  }
  EXPECT_EQ(Situacao(900), kSaidaPendente);
  EXPECT_TRUE(Saida(901).IsEmpty());
  EXPECT_EQ(Sequencias(), std::vector<int>{6});
}

TEST_P(SaidaEcoTraceTest, TheOutboxRowHoldsExactlyWhatTheDirectModeSends) {
  Registro(900, 5);
  const TCorrelacionamento c = Guarda(900);
  EXPECT_EQ(c.recusa, "");
  EXPECT_EQ(c.identificador, "Lote 100-3 - Sequêncial 5");
  EXPECT_TRUE(Enviados().empty());
  const DataSet s = Saida(900);
  ASSERT_EQ(s.RecordCount(), 1);
  EXPECT_EQ(s.FieldValue("SITUACAO").ToText(), "pendente");
  EXPECT_EQ(s.FieldValue("CODIGO_EMPRESA").ToInt64(), 1);
  EXPECT_EQ(s.FieldValue("SEQUENCIA_ABATE").ToInt64(), 5);
  EXPECT_EQ(s.FieldValue("DATA_ABATE").ToDateTime().DateOnly(), Dia());
  EXPECT_EQ(s.FieldValue("TENTATIVAS").ToInt64(), 0);
  EXPECT_EQ(s.FieldValue("IDENTIFICADOR").ToText(), c.identificador);
  EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
  ASSERT_EQ(Enviados().size(), 1u);
  EXPECT_EQ(s.FieldValue("MENSAGEM").ToText(), Enviados()[0]["body"].get<std::string>());
}

TEST_P(SaidaEcoTraceTest, TheSenderDeliversEachCompanyInSequenceOrder) {
  // Written out of order (another station confirmed a later animal first).
  Registro(902, 7);
  Registro(900, 5);
  Registro(901, 6);
  Registro(910, 5, 2);
  for (int64_t id : {902, 900, 901}) Guarda(id);
  Guarda(910, 2);
  EnviadorEcoTrace e(Db());
  std::vector<int64_t> empresas;
  for (int i = 0; i < 4; ++i) {
    const auto p = e.EnviaProxima();
    ASSERT_EQ(p.resultado, R::Enviada) << p.texto;
    empresas.push_back(p.empresa);
  }
  EXPECT_EQ(e.EnviaProxima().resultado, R::Nada);
  EXPECT_EQ(e.ProximaEm(), std::nullopt);
  std::vector<int> empresa1;
  for (size_t i = 0; i < empresas.size(); ++i)
    if (empresas[i] == 1) empresa1.push_back(Sequencias()[i]);
  EXPECT_EQ(empresa1, (std::vector<int>{5, 6, 7}));
  for (int64_t id : {900, 901, 902, 910}) {
    EXPECT_EQ(Situacao(id), kSaidaEnviada);
    EXPECT_EQ(Saida(id).FieldValue("TENTATIVAS").ToInt64(), 1);
    EXPECT_FALSE(Saida(id).FieldValue("DATA_ENVIO").IsNull());
  }
  // Each attempt has its log row, as the direct send writes it.
  EXPECT_EQ(Db().Query("SELECT COUNT(*) FROM MORVA_MAT.INTEGRACAO_LOG WHERE IDENTIFICADOR = 'Lote 100-3 - Sequêncial 6'")
                .FieldValue(0)
                .ToInt64(),
            1);
}

TEST_P(SaidaEcoTraceTest, ARefusalParksTheRowUntilItIsPutBack) {
  Registro(900, 5);
  Registro(901, 6);
  Guarda(900);
  Guarda(901);
  EnviadorEcoTrace e(Db());
  Responde(R"({"success":false,"msg":"rejeitado"})");
  const auto recusa = e.EnviaProxima();
  EXPECT_EQ(recusa.resultado, R::Recusada);
  EXPECT_EQ(Situacao(900), kSaidaRecusada);
  EXPECT_EQ(Saida(900).FieldValue("ULTIMA_RESPOSTA").ToText(), "EcoTrace recusou o correlacionamento: rejeitado");
  Responde(R"({"success":true})");
  EXPECT_EQ(e.EnviaProxima().resultado, R::Enviada);  // the next one is not held by the refusal
  EXPECT_EQ(e.EnviaProxima().resultado, R::Nada);      // a refusal is not retried
  EXPECT_EQ(Sequencias(), (std::vector<int>{5, 6}));
  EXPECT_THROW(EnviadorEcoTrace::Reenvia(Db(), Saida(901).FieldValue("ID_ECOTRACE_SAIDA").ToInt64()), MorvaError);
  EXPECT_THROW(EnviadorEcoTrace::Reenvia(Db(), 999999), MorvaError);
  EnviadorEcoTrace::Reenvia(Db(), recusa.id);
  EXPECT_EQ(Situacao(900), kSaidaPendente);
  EXPECT_EQ(e.EnviaProxima().resultado, R::Enviada);
  EXPECT_EQ(Sequencias(), (std::vector<int>{5, 6, 5}));
}

TEST_P(SaidaEcoTraceTest, AFailureBacksOffAndHoldsTheCompanysLaterRows) {
  Registro(900, 5);
  Registro(901, 6);
  Guarda(900);
  Guarda(901);
  EnviadorEcoTrace e(Db());
  Responde(R"({"error":"fora do ar"})", 503);
  // Whole seconds: the database keeps the next attempt's time to the second.
  DateTime::Parts partes = DateTime::Now().Decode();
  partes.millisecond = 0;
  DateTime agora = DateTime::FromParts(partes);
  auto mais = [](const DateTime& t, double segundos) { return DateTime(t.Days() + segundos / 86400); };
  for (double espera : {1.0, 2.0, 4.0}) {
    const auto p = e.EnviaProxima(agora);
    EXPECT_EQ(p.resultado, R::Falhou);
    EXPECT_EQ(p.esperaSegundos, espera);
    EXPECT_EQ(p.texto, "fora do ar");
    // Before the wait is over nothing goes, and the later row does not overtake it.
    EXPECT_EQ(e.EnviaProxima(mais(agora, espera - 1)).resultado, R::Nada);
    EXPECT_NEAR(*e.ProximaEm(agora), espera, 0.01);
    agora = mais(agora, espera + 0.001);
  }
  EXPECT_EQ(Sequencias(), (std::vector<int>{5, 5, 5}));
  EXPECT_EQ(Situacao(900), kSaidaPendente);
  EXPECT_EQ(Saida(900).FieldValue("ULTIMA_RESPOSTA").ToText(), "fora do ar");
  Responde(R"({"success":true})");
  EXPECT_EQ(e.EnviaProxima(agora).resultado, R::Enviada);
  EXPECT_EQ(e.EnviaProxima(agora).resultado, R::Enviada);
  EXPECT_EQ(Sequencias(), (std::vector<int>{5, 5, 5, 5, 6}));
  const std::pair<int, double> esperas[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {9, 256}, {10, 300}, {1000, 300}};
  for (const auto& [tentativas, segundos] : esperas) EXPECT_EQ(EnviadorEcoTrace::Espera(tentativas), segundos) << tentativas;
}

TEST_P(SaidaEcoTraceTest, AReportWithoutTheAnimalsDataIsKeptIncompleteUntilTheOfficeFixesIt) {
  Registro(900, 5);
  Db().Execute("UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = NULL WHERE ID_ENTIDADE = 10");
  const TCorrelacionamento c = Guarda(900);
  const std::string falta = "a ordem de compra 100 não tem CNPJ da propriedade rural nem CPF/CNPJ do proprietário";
  EXPECT_EQ(c.recusa, "Correlacionamento EcoTrace guardado incompleto (lote 7, sequência 5): " + falta);
  EXPECT_EQ(Situacao(900), kSaidaIncompleta);
  EXPECT_TRUE(Saida(900).FieldValue("MENSAGEM").IsNull());
  EnviadorEcoTrace e(Db());
  EXPECT_EQ(e.EnviaProxima().resultado, R::Nada);
  const int64_t id = Saida(900).FieldValue("ID_ECOTRACE_SAIDA").ToInt64();
  EXPECT_THROW(EnviadorEcoTrace::Reenvia(Db(), id), MorvaError);
  EXPECT_EQ(Situacao(900), kSaidaIncompleta);
  Db().Execute("UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = '111.222.333-44' WHERE ID_ENTIDADE = 10");
  EnviadorEcoTrace::Reenvia(Db(), id);
  EXPECT_EQ(e.EnviaProxima().resultado, R::Enviada);
  ASSERT_EQ(Enviados().size(), 1u);
  EXPECT_EQ(json::parse(Enviados()[0]["body"].get<std::string>())["v_forn_cpf_cnpj"], "111.222.333-44");
  EXPECT_TRUE(Enviados().size() == 1u && Situacao(900) == kSaidaEnviada);
}

TEST_P(SaidaEcoTraceTest, ARemovedRecordTakesItsUnsentRowAndASentOneIsReconciled) {
  Registro(900, 5);
  Registro(901, 6);
  Guarda(900);
  Guarda(901);
  EnviadorEcoTrace(Db()).EnviaProxima();  // 900 sent
  {
    db::Transaction tx(Db());
    EXPECT_EQ(RemoveSaidaDoRegistro(Db(), Value(901.0)), std::nullopt);
    EXPECT_EQ(RemoveSaidaDoRegistro(Db(), Value(900.0)), std::optional<std::string>("Lote 100-3 - Sequêncial 5"));
    tx.Commit();
  }
  EXPECT_TRUE(Saida(901).IsEmpty());
  EXPECT_EQ(Situacao(900), kSaidaEnviada);
  EXPECT_EQ(Db().Query("SELECT COUNT(*) FROM MORVA_MAT.INTEGRACAO_LOG WHERE JSON_ENVIO = :t",
                       {{"t", Value(kRegistroRemovido)}})
                .FieldValue(0)
                .ToInt64(),
            1);
}


// The three steps: while the service thinks, no transaction is open, so another session writes
// at once — on SQLite too, whose writer's lock the sender held for the whole exchange before.
// Here a station confirms an animal (its outbox row) and another removes a record whose report
// is out; when the answer comes the sender finds its claim gone and reconciles it.
TEST_P(SaidaEcoTraceTest, WhileTheServiceThinksAnotherSessionWritesAtOnce) {
  Registro(900, 5);
  Guarda(900);
  Responde(R"({"success":true})", 200, 3000);
  TGlobal_Library outra;
  outra.Open(database_->params(), "1");
  EnviadorEcoTrace e(outra.DBXConnection(), {30, "enviador-do-teste"});
  std::atomic<bool> terminou{false};
  EnviadorEcoTrace::Passo passo;
  std::thread t([&] {
    passo = e.EnviaProxima();
    terminou = true;
  });
  ASSERT_TRUE(EsperaRecebidos(1));
  // The row is out with this sender, and its lease runs past the exchange's time-out.
  const DataSet fora = Saida(900);
  EXPECT_EQ(fora.FieldValue("SITUACAO").ToText(), kSaidaEnviando);
  EXPECT_EQ(fora.FieldValue("ENVIANDO_POR").ToText(), "enviador-do-teste");
  EXPECT_GT(fora.FieldValue("ENVIANDO_ATE").ToDateTime().Days(), Mais(DateTime::Now(), 4 * 30).Days());
  {
    db::Transaction tx(Db());
    Registro(901, 6);
    GuardaCorrelacionamento(Db(), 1, Value(400.0), Value(901.0));
    EXPECT_EQ(RemoveSaidaDoRegistro(Db(), Value(900.0)), std::nullopt);  // not sent yet: it goes
    tx.Commit();
  }
  // Both writes are committed and the service has not answered yet.
  EXPECT_FALSE(terminou);
  EXPECT_EQ(Situacao(901), kSaidaPendente);
  EXPECT_TRUE(Saida(900).IsEmpty());
  t.join();
  EXPECT_EQ(passo.resultado, R::Perdida) << passo.texto;
  EXPECT_EQ(Db().Query("SELECT COUNT(*) FROM MORVA_MAT.INTEGRACAO_LOG WHERE JSON_ENVIO = :t AND IDENTIFICADOR = :i",
                       {{"t", Value(kRegistroRemovido)}, {"i", Value("Lote 100-3 - Sequêncial 5")}})
                .FieldValue(0)
                .ToInt64(),
            1);
  Responde(R"({"success":true})");
  EXPECT_EQ(e.EnviaProxima().resultado, R::Enviada);
  EXPECT_EQ(Sequencias(), (std::vector<int>{5, 6}));
}

// The sender's time-out is its own: a service that answers in 1.5 s (past the station's 1 s)
// is an answer; past the sender's time-out the row waits, and the log says whether the report
// had left (the service may have it) or never reached the service.
TEST_P(SaidaEcoTraceTest, TheSendersOwnTimeOutAndWhetherTheReportHadLeft) {
  Registro(900, 5);
  Guarda(900);
  Responde(R"({"success":true})", 200, 1500);
  EXPECT_EQ(EnviadorEcoTrace(Db()).EnviaProxima().resultado, R::Enviada);
  EXPECT_EQ(Situacao(900), kSaidaEnviada);

  Registro(901, 6);
  Guarda(901);
  Responde(R"({"success":true})", 200, 2500);
  EnviadorEcoTrace curto(Db(), {1, ""});
  const auto p = curto.EnviaProxima();
  EXPECT_EQ(p.resultado, R::Falhou);
  EXPECT_TRUE(p.talvezRecebida) << p.texto;
  EXPECT_EQ(Situacao(901), kSaidaPendente);
  EXPECT_TRUE(Saida(901).FieldValue("ENVIANDO_POR").IsNull());
  EXPECT_EQ(Sequencias(), (std::vector<int>{5, 6}));  // it had arrived

  sim_.Stop();  // nobody listens: refused before anything left
  const auto recusada = curto.EnviaProxima(Mais(Agora(), 10));
  EXPECT_EQ(recusada.resultado, R::Falhou);
  EXPECT_FALSE(recusada.talvezRecebida) << recusada.texto;
  EXPECT_EQ(Saida(901).FieldValue("TENTATIVAS").ToInt64(), 2);
}

// A company's later rows wait while one of its rows is out with a sender; the row comes back
// when its lease ends, or at once when it was claimed by a process of this machine that no
// longer exists. The claim, not the lease, says whose answer is recorded.
TEST_P(SaidaEcoTraceTest, ARowOutHoldsItsCompanyUntilItsLeaseEnds) {
  const pid_t morto = [] {
    test::ChildProcess p({"/bin/true"});
    p.Wait();
    return p.pid();
  }();
  struct Caso {
    const char* que;
    std::string por;
    double prazoSegundos;  // from now
    bool tomada;           // another sender takes it now
  };
  const Caso casos[] = {
      {"another machine, lease running", "outra-maquina:77:1", 600, false},
      {"a live process of this machine", Maquina() + ":" + std::to_string(getppid()) + ":1", 600, false},
      {"another machine, lease over", "outra-maquina:77:1", -5, true},
      {"a process of this machine that ended", Maquina() + ":" + std::to_string(morto) + ":1", 600, true},
  };
  int64_t id = 900;
  for (const Caso& c : casos) {
    Db().Execute("DELETE FROM MORVA_MAT.ECOTRACE_SAIDA");
    Db().Execute("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    sim_.ClearRequests();
    Registro(id, 5);
    Registro(id + 1, 6);
    Registro(id + 2, 7, 2);
    Guarda(id);
    Guarda(id + 1);
    Guarda(id + 2, 2);
    const DateTime agora = Agora();
    Fora(id, c.por, Mais(agora, c.prazoSegundos));
    EnviadorEcoTrace e(Db());
    if (c.tomada) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(e.EnviaProxima(agora).resultado, R::Enviada) << c.que;
      EXPECT_EQ(Saida(id).FieldValue("TENTATIVAS").ToInt64(), 2) << c.que;  // the lost attempt counts
    } else {
      // The other company is not held; sequence 6 waits behind 5.
      EXPECT_EQ(e.EnviaProxima(agora).empresa, 2) << c.que;
      EXPECT_EQ(e.EnviaProxima(agora).resultado, R::Nada) << c.que;
      EXPECT_EQ(Situacao(id), kSaidaEnviando) << c.que;
      EXPECT_NEAR(*e.ProximaEm(agora), c.prazoSegundos, 1) << c.que;
      EXPECT_EQ(Sequencias(), (std::vector<int>{7})) << c.que;
      // The lease ends: the row is anyone's again, and the order goes on from it.
      const DateTime depois = Mais(agora, c.prazoSegundos + 1);
      EXPECT_EQ(e.EnviaProxima(depois).resultado, R::Enviada) << c.que;
      EXPECT_EQ(e.EnviaProxima(depois).resultado, R::Enviada) << c.que;
    }
    std::vector<int> empresa1;
    for (int seq : Sequencias())
      if (seq != 7) empresa1.push_back(seq);
    EXPECT_EQ(empresa1, (std::vector<int>{5, 6})) << c.que;
    EXPECT_EQ(Sequencias().size(), 3u) << c.que;
    EXPECT_EQ(Situacao(id), kSaidaEnviada) << c.que;
    EXPECT_TRUE(Saida(id).FieldValue("ENVIANDO_POR").IsNull()) << c.que;
    id += 10;
  }
}

TEST_P(SaidaEcoTraceTest, NoExchangeRunsInsideATransaction) {
  Registro(900, 5);
  Guarda(900);
  EnviadorEcoTrace e(Db());
  db::Transaction tx(Db());
  EXPECT_THROW(e.EnviaProxima(), MorvaError);
  tx.Rollback();
  EXPECT_EQ(Situacao(900), kSaidaPendente);
  EXPECT_TRUE(Enviados().empty());
}

// The sender as a process of its own, on the test's database.
class SaidaEcoTraceProcesso : public SaidaEcoTraceTest {
 protected:
  std::unique_ptr<test::ChildProcess> Enviador() {
    std::vector<std::string> argv{MORVA_ENVIO_BIN, database_->params().server, "--intervalo", "0.2", "--ate-esvaziar"};
    std::vector<std::string> env;
    if (!database_->params().user.empty()) {
      argv.insert(argv.end(), {"--user", database_->params().user});
      env.push_back("MORVA_DB_PASSWORD=" + database_->params().password);
    }
    return std::make_unique<test::ChildProcess>(argv, env);
  }
  // `n` records of company 1 (sequences 1..n) and, when asked, as many of company 2 (101..).
  void Fila(int n, bool duasEmpresas) {
    for (int i = 1; i <= n; ++i) {
      Registro(1000 + i, i);
      Guarda(1000 + i);
      if (!duasEmpresas) continue;
      Registro(2000 + i, 100 + i, 2);
      Guarda(2000 + i, 2);
    }
  }
  // Every row sent, each report at least once, and each company's reports first arriving in
  // sequence order; the number of times the most repeated one arrived.
  int ConfereTudoEnviadoEmOrdem(int n, bool duasEmpresas) {
    EXPECT_EQ(Db().Query("SELECT COUNT(*) FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO <> 'enviada'").FieldValue(0).ToInt64(), 0);
    std::map<int, int> vezes;
    std::vector<int> primeiros1, primeiros2, esperado1, esperado2;
    for (int seq : Sequencias())
      if (vezes[seq]++ == 0) (seq > 100 ? primeiros2 : primeiros1).push_back(seq);
    for (int i = 1; i <= n; ++i) {
      esperado1.push_back(i);
      if (duasEmpresas) esperado2.push_back(100 + i);
    }
    EXPECT_EQ(primeiros1, esperado1);
    EXPECT_EQ(primeiros2, esperado2);
    int maximo = 0;
    for (const auto& [seq, k] : vezes) maximo = std::max(maximo, k);
    return maximo;
  }
};

TEST_P(SaidaEcoTraceProcesso, KilledAtRandomMomentsTheSenderLosesNothingAndRepeatsAtMostOneRowPerKill) {
  const int n = 30;
  Fila(n, false);
  std::mt19937 aleatorio(20261215);
  int mortes = 0;
  for (int rodada = 0; rodada < n; ++rodada) {
    const DataSet cabeca = Db().Query(
        "SELECT MIN(ID_ECOTRACE_SAIDA) FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO = 'pendente'");
    if (cabeca.FieldValue(0).IsNull()) break;
    sim::Answer a;
    a.body = R"({"success":true})";
    a.delayMs = static_cast<int>(aleatorio() % 8);
    sim_.SetAnswer(kCaminho, a);
    auto p = Enviador();
    // At start-up (the first claim or exchange) or right after a row was sent (the next one's).
    const std::string quando = aleatorio() % 3 == 0 ? "enviando de"
                                                   : "enviado correlacionamento " + std::to_string(cabeca.FieldValue(0).ToInt64()) + " ";
    ASSERT_TRUE(p->WaitForLine(quando, 60)) << p->output();
    p->Signal(SIGKILL);
    p->Wait();
    ++mortes;
  }
  Responde(R"({"success":true})");
  auto fim = Enviador();
  EXPECT_EQ(fim->Wait(120), 0) << fim->output();
  EXPECT_LE(ConfereTudoEnviadoEmOrdem(n, false), 2);
  // A kill repeats at most the one report it interrupted.
  EXPECT_LE(static_cast<int>(Enviados().size()), n + mortes);
  EXPECT_GE(mortes, 20);
}

// SIGKILL while the service holds the report (received, not answered): the row stays out
// with the dead sender and the next sender of this machine takes it at once, so a kill costs
// at most one repeat and nothing is lost or reordered.
TEST_P(SaidaEcoTraceProcesso, KilledInTheMiddleOfAnExchangeTheNextSenderTakesTheRowBack) {
  const int n = 60, mortes = 50;
  Fila(n, false);
  std::mt19937 aleatorio(20261218);
  Responde(R"({"success":true})", 200, 150);
  for (int k = 0; k < mortes; ++k) {
    const size_t antes = Enviados().size();
    auto p = Enviador();
    // In its first, second or third exchange.
    const size_t ate = antes + 1 + aleatorio() % 3;
    ASSERT_TRUE(EsperaRecebidos(ate)) << p->output();
    p->Signal(SIGKILL);
    p->Wait();
    const DataSet fora = Db().Query(
        "SELECT ENVIANDO_POR, ENVIANDO_ATE FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO = 'enviando'");
    ASSERT_EQ(fora.RecordCount(), 1) << "morte " << k;
    EXPECT_EQ(fora.TextAt(0, 0), Maquina() + ":" + std::to_string(p->pid()) + ":1");
    EXPECT_GT(fora.ValueAt(0, 1).ToDateTime().Days(), DateTime::Now().Days());
  }
  auto fim = Enviador();
  EXPECT_EQ(fim->Wait(120), 0) << fim->output();
  // Nothing lost, in order; a row killed twice in a row arrives three times, but in all a
  // kill repeats at most the one report it interrupted.
  ConfereTudoEnviadoEmOrdem(n, false);
  EXPECT_LE(static_cast<int>(Enviados().size()), n + mortes);
}

TEST_P(SaidaEcoTraceProcesso, TwoSendersAtOnceNeverSendTheSameRow) {
  const int n = 25;
  Fila(n, true);
  auto a = Enviador();
  auto b = Enviador();
  EXPECT_EQ(a->Wait(120), 0) << a->output();
  EXPECT_EQ(b->Wait(120), 0) << b->output();
  EXPECT_EQ(ConfereTudoEnviadoEmOrdem(n, true), 1);
  EXPECT_EQ(Enviados().size(), static_cast<size_t>(2 * n));
}

TEST_P(SaidaEcoTraceProcesso, SigtermFinishesTheRowInFlightAndStops) {
  Fila(5, false);
  sim::Answer lento;
  lento.body = R"({"success":true})";
  lento.delayMs = 300;  // the stop arrives while the service is answering
  sim_.SetAnswer(kCaminho, lento);
  auto p = Enviador();
  ASSERT_TRUE(p->WaitForLine("enviando de", 60)) << p->output();
  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait(60), 0) << p->output();
  EXPECT_NE(p->output().find("morva-ecotrace-envio: parado"), std::string::npos) << p->output();
  // Every report the service received is marked sent: none was left half-done.
  const int64_t enviadas =
      Db().Query("SELECT COUNT(*) FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO = 'enviada'").FieldValue(0).ToInt64();
  EXPECT_EQ(enviadas, static_cast<int64_t>(Enviados().size()));
  EXPECT_LT(enviadas, 5);  // and it stopped instead of emptying the queue
}

MORVA_INSTANTIATE_BACKENDS(SaidaEcoTraceTest);
MORVA_INSTANTIATE_BACKENDS(SaidaEcoTraceProcesso);

}  // namespace
}  // namespace morva
