/*
 * Runs the EcoTrace client against a simulated HTTP service on the loopback address and a real
 * test database. A typical test prepares the service's answers with SetAnswer, calls an operation,
 * and then checks three things: the requests the simulator recorded, the rows in the integration
 * log, and the result or exception the caller gets. The fixture seeds one lot with two slaughter
 * records and points the configured addresses at the simulator, so the simulator must be started
 * before the configuration is written. Login tokens are kept outside the client objects, so the
 * fixture drops them before each test. EcoTraceTest runs on the backends of
 * MORVA_INSTANTIATE_BACKENDS, EcoTraceOperations on SQLite alone, and the last test reads host and
 * port without the simulator.
 */
#include <gtest/gtest.h>

#include "tests/support/LogCapturado.h"

#include <cstdlib>
#include <filesystem>

#include "host/TGlobal_Library.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/TFMXAutenticacao.h"
#include "integration/TFMXEcoTrace.h"
#include "platform/core/MorvaError.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-ecotrace-sim/EcoTraceSim.h"

namespace morva {
namespace {

using nlohmann::json;
// Stored as the service's password and later searched for in the log rows, so it should stay a
// text that no other logged value contains. The expected login bodies repeat it literally and have
// to change with it.
const char* kSenha = "s3nh@-ecotrace";

// A lot with one slaughter record, the EcoTrace configuration pointing at a substitute
// service on a free loopback port, and a connection with its session set-up.
class EcoTraceTest : public test::BackendTest {
 protected:
  // The order matters: the port is known only after Start, Db() needs the opened library, and the
  // rows written last hold addresses built from the port.
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp ends just that function, so this one must check for it before it
    // uses the database.
    if (IsSkipped()) return;
    TFMXEcoTrace::EsqueceTokens();  // each test counts its own logins
    port_ = sim_.Start();
    library_.Open(database_->params(), "1");
    // Parents come before the rows that refer to them. The tests rely on these numbers: lot 400 is
    // sequence 3 of order 100, which gives the lot name "100-3", and it has 10 heads in its pen.
    // Records 900 and 901 hold slaughter sequences 5 and 6. The rural property is given a
    // registration but no CNPJ, so the owner's CPF is reported.
    const char* rows[] = {
        "INSERT INTO MORVA_FIS.EMPRESA (CODIGO_EMPRESA, CGC) VALUES (1, '12.345.678/0001-90')",
        "INSERT INTO MORVA_VEN.ENTIDADE (ID_ENTIDADE, NOME, CPF_CNPJ, RG_INSCRICAO) VALUES (10, 'João', '111.222.333-44', 'RG-1')",
        "INSERT INTO MORVA_PEC.PROPRIEDADE_RURAL (ID_PROPRIEDADE_RURAL, DESCRICAO, INSCRICAO_PRODUTOR) VALUES (20, 'Fazenda', 'PR-9')",
        "INSERT INTO MORVA_PEC.GENERO (ID_GENERO, DESCRICAO) VALUES (1, 'Bovino')",
        "INSERT INTO MORVA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO, ID_GENERO, ATIVO) VALUES (1, 'Boi', 'M', 1, 1)",
        "INSERT INTO MORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, ID_ENTIDADE_PROPRIETARIO, ID_PROPRIEDADE_RURAL) VALUES (100, 1, 10, 20)",
        "INSERT INTO MORVA_PEC.NOTA_FISCAL_PRODUTOR (ID_NOTA_FISCAL_PRODUTOR, ID_ORDEM_COMPRA_GADO, NUMERO_NOTA_FISCAL_PRODUTOR) VALUES (1, 100, '1234')",
        "INSERT INTO MORVA_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO) VALUES (200, 100)",
        "INSERT INTO MORVA_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, ID_ESPECIE_GADO, QUANTIDADE) VALUES (300, 200, 1, 10)",
        "INSERT INTO MORVA_PEC.LOTE_ABATE (ID_LOTE_ABATE, NUMERO_LOTE, DATA, SEQUENCIA, ID_ORDEM_COMPRA_GADO) VALUES (400, 7, :d, 3, 100)",
        "INSERT INTO MORVA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, CURRAL, QUANTIDADE) VALUES (1, 400, 300, 'C1', 10)",
        "INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, SEQUENCIA_ABATE, ID_ESPECIE) VALUES (900, :d, 1, 400, 5, 1)",
        // the gender is not asked at this point: no ID_ESPECIE
        "INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, SEQUENCIA_ABATE) VALUES (901, :d, 1, 400, 6)",
    };
    for (const char* r : rows) {
      db::Params p;
      // The date is bound only to statements that name :d; the others run with an empty parameter
      // set.
      if (std::string(r).find(":d") != std::string::npos) p.Set("d", Value(DateTime::FromDate(2026, 12, 15)));
      Db().Execute(r, p);
    }
    // The password and the address are bound as parameters; the address changes from run to run
    // with the port.
    Db().Execute("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) VALUES "
                 "(1, 'ECOTRACE', 'integracao@frigorifico.com.br', :s, :u)",
                 {{"s", Value(kSenha)}, {"u", Value(Url())}});
    // The ids follow the order of the list, starting at 1. The log checks expect 1 for
    // EnviaCorrelacionamentoAbate, so it must stay first.
    int id = 0;
    // The STORED_PROCEDURE column holds the resource's address. ConsultaSequencial gets a bare
    // path and the others a full URL, and the failure text of the sequence query shows that path
    // as stored.
    for (const char* r : {"EnviaCorrelacionamentoAbate", "EnviaClassificacaoAbate", "SolicitaCodigoBarras",
                          "AtualizaPesoResgate", "AtualizaPeso", "EscalaAbate", "CancelaPeso", "CancelaPesoMorto",
                          "ConsultaSequencial"})
      Db().Execute("INSERT INTO MORVA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
                   "STORED_PROCEDURE) VALUES (:i, 1, :n, :s)",
                   {{"i", Value(++id)}, {"n", Value(r)},
                    {"s", Value(std::string(r) == "ConsultaSequencial" ? "/api/" + std::string(r) : Url() + "/api/" + r)}});
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Usable once SetUp has opened the library. Tests and client share this connection, so a
  // transaction begun here also covers what the client does on it.
  db::Connection& Db() { return library_.DBXConnection(); }
  // Queries afresh on each call. The rows are ordered by their key, so the tests can take row 0 as
  // the earliest attempt.
  DataSet Log() {
    return Db().Query("SELECT ID_INTEGRACAO_RECURSO, IDENTIFICADOR, SITUACAO, JSON_ENVIO, JSON_RETORNO, "
                      "MENSAGEM_RETORNO FROM MORVA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG");
  }
  // Matches the path exactly and keeps the order in which requests arrived. The query string is
  // recorded apart, so a path with parameters is still found. Logins and sends have different
  // paths and can be counted separately.
  std::vector<json> To(const std::string& path) {
    std::vector<json> out;
    for (const json& r : sim_.Requests())
      if (r["path"] == path) out.push_back(r);
    return out;
  }
  // Company 1 is the one seeded above, whose CNPJ goes into the login. The client works on the
  // library's own connection, so it must not outlive the fixture.
  std::unique_ptr<TFMXEcoTrace> Cliente() {
    auto c = std::make_unique<TFMXEcoTrace>("127.0.0.1", port_);
    c->CodigoEmpresaAutenticacao = 1;
    c->SetSQLConexao(&Db());
    return c;
  }

  // Members are destroyed in reverse order: the library goes first, then the simulator, and the
  // database held by the base class goes after both.
  sim::EcoTraceSim sim_;
  int port_ = 0;
  TGlobal_Library library_;
};

// Worked out from the seeded rows: the lot is order 100 and sequence 3, the schedule number is
// that same 3, and the final sequence is 14, the lot's first sequence 5 plus 10 heads minus 1.
// Tests compare it with both the body sent and JSON_ENVIO in the log, so the two must be the same
// bytes.
const char* kCorrelacao =
    R"({"v_dt_abate":"2026-12-15","v_forn_cpf_cnpj":"111.222.333-44","v_forn_ie":"PR-9","v_forn_nfes":"1234",)"
    R"("v_nr_lote_abate":"100-3","v_nr_sequencial":5,"v_nr_sequencial_final":14,"v_nr_escala_abate":3})";

TEST_P(EcoTraceTest, CorrelationSendsTheExactMessageAndLogsIt) {
  // The arguments after the connection are the company, the lot 400 and the slaughter record 900.
  EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
  const auto auth = To("/Ecotrace/Autenticacao");
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_EQ(auth[0]["method"], "POST");
  // The CNPJ is stored as 12.345.678/0001-90 and sent as digits alone.
  EXPECT_EQ(auth[0]["body"],
            R"({"cnpj":"12345678000190","email":"integracao@frigorifico.com.br","password":"s3nh@-ecotrace"})");
  EXPECT_EQ(auth[0]["headers"]["Cache-Control"], "no-cache");
  EXPECT_EQ(auth[0]["headers"]["Content-Type"], "application/json");
  const auto sent = To("/api/EnviaCorrelacionamentoAbate");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_EQ(sent[0]["body"], kCorrelacao);
  EXPECT_EQ(sent[0]["headers"]["x-access-token"], "token-ecotrace");
  // The recorded headers are JSON keys and so case matters here: the login is looked up as
  // Content-Type and this request as Content-type.
  EXPECT_EQ(sent[0]["headers"]["Content-type"], "application/json");
  const DataSet log = Log();
  ASSERT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.FieldValue("ID_INTEGRACAO_RECURSO").ToInt64(), 1);
  EXPECT_EQ(log.FieldValue("IDENTIFICADOR").ToText(), "Lote 100-3 - Sequêncial 5");
  EXPECT_EQ(log.FieldValue("SITUACAO").ToText(), "Executada");
  EXPECT_EQ(log.FieldValue("JSON_ENVIO").ToText(), kCorrelacao);
  // The test sets no answer of its own, so this text and the token above are the simulator's
  // defaults.
  EXPECT_EQ(log.FieldValue("MENSAGEM_RETORNO").ToText(), "Recebido");
}

TEST_P(EcoTraceTest, AnAcceptedAnswerWithSuccessFalseIsLoggedAsAFailedExecution) {
  sim::Answer a;
  a.body = R"({"success":false,"msg":"Lote desconhecido"})";
  sim_.SetAnswer("/api/EnviaCorrelacionamentoAbate", a);
  const TCorrelacionamento c = EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
  // The two results are separate: enviado says that the service took the request, recusa holds the
  // reason when its answer was not an acceptance. A caller has to look at both.
  EXPECT_TRUE(c.enviado);
  EXPECT_EQ(c.recusa, "EcoTrace recusou o correlacionamento: Lote desconhecido");
  EXPECT_EQ(To("/api/EnviaCorrelacionamentoAbate").size(), 1u);  // no retry: the status was accepted
  const DataSet log = Log();
  ASSERT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.FieldValue("SITUACAO").ToText(), "Falha na Execução");
  EXPECT_EQ(log.FieldValue("MENSAGEM_RETORNO").ToText(), "Lote desconhecido");
}

TEST_P(EcoTraceTest, ServiceDownFailsAfterThreeAttemptsWithThreeLogRows) {
  // Nothing listens on the port any more, so the connection is refused and each attempt already
  // ends at the login.
  sim_.Stop();
  // Must exist before the call, since it captures the system log lines written while it lives.
  test::LogCapturado sistema;
  try {
    EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
    FAIL();
  } catch (const MorvaError& e) {
    // The exception carries the cause of the failed login, with the address but without the
    // scheme.
    EXPECT_EQ(std::string(e.what()), "Autenticação falhou: Socket Error - Servidor não Localizado (conexão recusada em " +
                                         Url().substr(7) + ")");
  }
  DataSet log = Log();
  ASSERT_EQ(log.RecordCount(), 3);
  // Each attempt leaves its own row. There was no answer from the service, so JSON_RETORNO holds
  // an envelope built by the client, and JSON_ENVIO still holds the message that would have gone
  // out.
  for (log.First(); !log.Eof(); log.Next()) {
    EXPECT_EQ(log.FieldValue("JSON_RETORNO").ToText(),
              "{\"msg\":\"Autenticação falhou: Socket Error - Servidor não Localizado (conexão recusada em " +
                  Url().substr(7) + ")\",\"success\":false}");
    EXPECT_EQ(log.FieldValue("SITUACAO").ToText(), "Falha na Execução");
    EXPECT_EQ(log.FieldValue("JSON_ENVIO").ToText(), kCorrelacao);
  }
  // One line in the system log for the failed report, with its cause.
  const auto linhas = sistema.Linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].first, PrioridadeLog::Erro);
  // rfind with position 0 finds the text only at the very start, so it serves as a prefix test.
  EXPECT_EQ(linhas[0].second.rfind("EcoTrace: correlacionamento ", 0), 0u) << linhas[0].second;
  EXPECT_NE(linhas[0].second.find(" não enviado: Autenticação falhou: Socket Error"), std::string::npos)
      << linhas[0].second;
}

TEST_P(EcoTraceTest, AMissingResourceOnlyLeavesALogRow) {
  Db().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_RECURSO WHERE NOME_RECURSO = 'EnviaCorrelacionamentoAbate'");
  // A resource that is not configured is no exception for the caller, unlike a service that is
  // down.
  EXPECT_NO_THROW(EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0)));
  // Not even a login is made, so the resource is looked up before the service is contacted.
  EXPECT_TRUE(sim_.Requests().empty());
  const DataSet log = Log();
  ASSERT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.FieldValue("JSON_ENVIO").ToText(), "Problema com a geração do JSON em EnviaCorrelacionamentoAbateMETODO");
  // In this row success is the text "false", not the JSON boolean that the connection failures
  // write, so a reader of the log has to accept both forms.
  EXPECT_EQ(log.FieldValue("JSON_RETORNO").ToText(),
            R"({"msg":"EnviaCorrelacionamentoAbate , Recurso não encontrado/não cadastrado","success":"false"})");
}

// Each member against what the database holds, read here on its own, for a record with a
// gender and one without (the gender is not asked at every plant).
TEST_P(EcoTraceTest, EveryMemberComesFromTheDatabaseWithOrWithoutAGender) {
  // Columns are read by position below: 0 order, 1 lot sequence, 2 owner's CPF, 3 producer
  // registration, 4 heads in the pens, 5 lowest slaughter sequence of the lot.
  const DataSet lote = Db().Query(
      "SELECT l.ID_ORDEM_COMPRA_GADO, l.SEQUENCIA, f.CPF_CNPJ, p.INSCRICAO_PRODUTOR, "
      "(SELECT SUM(c.QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL c WHERE c.ID_LOTE_ABATE = l.ID_LOTE_ABATE) CABECAS, "
      "(SELECT MIN(r.SEQUENCIA_ABATE) FROM MORVA_PEC.REGISTRO_ABATE r WHERE r.ID_LOTE_ABATE = l.ID_LOTE_ABATE) PRIMEIRA "
      "FROM MORVA_PEC.LOTE_ABATE l JOIN MORVA_PEC.ORDEM_COMPRA_GADO o ON o.ID_ORDEM_COMPRA_GADO = l.ID_ORDEM_COMPRA_GADO "
      "JOIN MORVA_VEN.ENTIDADE f ON f.ID_ENTIDADE = o.ID_ENTIDADE_PROPRIETARIO "
      "JOIN MORVA_PEC.PROPRIEDADE_RURAL p ON p.ID_PROPRIEDADE_RURAL = o.ID_PROPRIEDADE_RURAL WHERE l.ID_LOTE_ABATE = 400");
  ASSERT_EQ(lote.RecordCount(), 1);
  std::string notas;
  DataSet nf = Db().Query("SELECT NUMERO_NOTA_FISCAL_PRODUTOR FROM MORVA_PEC.NOTA_FISCAL_PRODUTOR "
                          "WHERE ID_ORDEM_COMPRA_GADO = 100 ORDER BY ID_NOTA_FISCAL_PRODUTOR");
  // The invoice numbers are joined by commas without spaces, in key order; with the single seeded
  // invoice the result is "1234".
  for (nf.First(); !nf.Eof(); nf.Next()) notas += (notas.empty() ? "" : ",") + nf.FieldText(0);
  const std::string nrLote = std::to_string(lote.FieldValue(0).ToInt64()) + "-" + std::to_string(lote.FieldValue(1).ToInt64());
  for (const int id : {900, 901}) {
    const DataSet r = Db().Query("SELECT DATA_ABATE, SEQUENCIA_ABATE, ID_ESPECIE FROM MORVA_PEC.REGISTRO_ABATE "
                                 "WHERE ID_REGISTRO_ABATE = :i", {{"i", Value(id)}});
    SCOPED_TRACE(r.FieldValue(2).IsNull() ? "sem gênero" : "com gênero");
    // Without this the second pass would also find the request of the first, and the count of one
    // would fail.
    sim_.ClearRequests();
    const TCorrelacionamento c = EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(static_cast<double>(id)));
    EXPECT_TRUE(c.enviado);
    EXPECT_EQ(c.recusa, "");
    const auto sent = To("/api/EnviaCorrelacionamentoAbate");
    ASSERT_EQ(sent.size(), 1u);
    // Parsed here, so this test checks values; the byte-exact form is pinned by the first
    // correlation test.
    const json body = json::parse(sent[0]["body"].get<std::string>());
    const int64_t sequencia = r.FieldValue(1).ToInt64();
    EXPECT_EQ(body["v_dt_abate"], r.FieldValue(0).ToDateTime().Format("yyyy-mm-dd"));
    EXPECT_EQ(body["v_forn_cpf_cnpj"], lote.FieldText(2));  // the property has no CNPJ: its owner's CPF
    EXPECT_EQ(body["v_forn_ie"], lote.FieldText(3));
    EXPECT_EQ(body["v_forn_nfes"], notas);
    EXPECT_EQ(body["v_nr_lote_abate"], nrLote);
    EXPECT_EQ(body["v_nr_sequencial"], sequencia);
    // The final sequence belongs to the lot, not to the animal: 5 + 10 - 1 = 14 for record 900 and
    // for record 901 too, although the latter has sequence 6.
    EXPECT_EQ(body["v_nr_sequencial_final"], lote.FieldValue(5).ToInt64() + lote.FieldValue(4).ToInt64() - 1);
    EXPECT_EQ(body["v_nr_escala_abate"], lote.FieldValue(1).ToInt64());
    EXPECT_EQ(c.identificador, "Lote " + nrLote + " - Sequêncial " + std::to_string(sequencia));
  }
}

// Without a rural property on the order, the owner's CPF and registration speak for the producer.
TEST_P(EcoTraceTest, AnOrderWithoutRuralPropertyReportsItsOwner) {
  // There is a single order in the database, so no WHERE is needed.
  Db().Execute("UPDATE MORVA_PEC.ORDEM_COMPRA_GADO SET ID_PROPRIEDADE_RURAL = NULL");
  EXPECT_TRUE(EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0)).enviado);
  const auto sent = To("/api/EnviaCorrelacionamentoAbate");
  ASSERT_EQ(sent.size(), 1u);
  const json body = json::parse(sent[0]["body"].get<std::string>());
  EXPECT_EQ(body["v_forn_cpf_cnpj"], "111.222.333-44");
  // The registration changes from the property's PR-9 to the owner's RG-1. The CPF stays as
  // before, because the property had no CNPJ to lose.
  EXPECT_EQ(body["v_forn_ie"], "RG-1");
  EXPECT_EQ(body["v_nr_lote_abate"], "100-3");
}

// A report that would say nothing of the animal's origin is not sent: the failure names the lot
// and what it lacks, and one log row keeps it.
TEST_P(EcoTraceTest, ACorrelationWithoutTheAnimalsDataIsNeverSent) {
  // faz removes a piece of data, desfaz puts it back, and falta is the end of both the exception's
  // text and the log message.
  struct Caso {
    const char* nome;
    const char* faz;
    const char* desfaz;
    const char* falta;
  };
  const Caso casos[] = {
      {"ordem sem propriedade nem proprietário",
       "UPDATE MORVA_PEC.ORDEM_COMPRA_GADO SET ID_PROPRIEDADE_RURAL = NULL, ID_ENTIDADE_PROPRIETARIO = NULL",
       "UPDATE MORVA_PEC.ORDEM_COMPRA_GADO SET ID_PROPRIEDADE_RURAL = 20, ID_ENTIDADE_PROPRIETARIO = 10",
       "a ordem de compra 100 não tem propriedade rural nem proprietário"},
      {"ninguém com CPF/CNPJ", "UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = NULL",
       "UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = '111.222.333-44'",
       "a ordem de compra 100 não tem CNPJ da propriedade rural nem CPF/CNPJ do proprietário"},
      {"lote sem currais", "DELETE FROM MORVA_PEC.LOTE_ABATE_CURRAL",
       "INSERT INTO MORVA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, "
       "CURRAL, QUANTIDADE) VALUES (1, 400, 300, 'C1', 10)",
       "o lote não tem currais (a quantidade de cabeças)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Db().Execute(c.faz);
    // The log and the request list are emptied for each case, so the counts below are those of a
    // single call.
    Db().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_LOG");
    sim_.ClearRequests();
    try {
      EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
      ADD_FAILURE() << "sent";
    } catch (const MorvaError& e) {
      // The exception names the lot by its number, 7, while the log's identifier names it by order
      // and sequence, 100-3. Both mean lot 400.
      EXPECT_EQ(std::string(e.what()), std::string("Correlacionamento não enviado (lote 7, sequência 5): ") + c.falta);
    }
    // The check comes before the login, so the service sees no request of any kind.
    EXPECT_TRUE(sim_.Requests().empty());
    const DataSet log = Log();
    ASSERT_EQ(log.RecordCount(), 1);
    EXPECT_EQ(log.FieldValue("ID_INTEGRACAO_RECURSO").ToInt64(), 1);
    EXPECT_EQ(log.FieldValue("IDENTIFICADOR").ToText(), "Lote 100-3 - Sequêncial 5");
    EXPECT_EQ(log.FieldValue("SITUACAO").ToText(), "Falha na Execução");
    EXPECT_EQ(log.FieldValue("MENSAGEM_RETORNO").ToText(),
              std::string("Correlacionamento não enviado, faltam dados do animal: ") + c.falta);
    // The cases share one database, so each must restore what it removed before the next one
    // starts.
    Db().Execute(c.desfaz);
  }
  // With all data restored the same call goes through, which shows that the undo statements were
  // complete.
  EXPECT_TRUE(EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0)).enviado);
}

// Any 2xx answer that is not a JSON object with "success" true is a refusal: told to the caller,
// logged as a failed execution, never sent again.
TEST_P(EcoTraceTest, A2xxAnswerWithoutSuccessTrueIsARefusal) {
  // recusa is the part after the fixed prefix of the refusal text. For a refusal with a msg member
  // it is that message; otherwise it describes what is wrong with the answer and, where the answer
  // is readable, quotes it.
  struct Caso {
    const char* nome;
    int status;
    std::string corpo;
    std::string recusa;  // "" = accepted
  };
  const Caso casos[] = {
      {"aceito", 200, R"({"success":true,"msg":"Recebido"})", ""},
      {"aceito, success em texto", 201, R"({"msg":"ok","success":"true"})", ""},
      {"recusado", 200, R"({"success":false,"msg":"rejeitado"})", "rejeitado"},
      {"recusado, success em texto", 200, R"({"success":"false","msg":"lote fechado"})", "lote fechado"},
      {"sem success", 200, R"({"msg":"ok"})", R"(resposta sem "success": {"msg":"ok"})"},
      {"página", 200, "<html><body>Proxy</body></html>", "resposta não é JSON: <html><body>Proxy</body></html>"},
      {"vazia", 200, "", "resposta vazia"},
      {"não UTF-8", 200, "{\"success\":\"\xff\xfe\"}", "resposta com texto inválido (não é UTF-8)"},
      {"aninhada", 200, std::string(100, '[') + std::string(100, ']'), "resposta com JSON aninhado além de 64 níveis"},
      {"lista", 200, "[1]", "resposta não é um objeto JSON: [1]"},
      // Only true (or "true") accepts: every other value of "success" is no acceptance.
      {"success 1", 200, R"({"success":1,"msg":"ok"})", "ok"},
      {"success nulo", 200, R"({"success":null,"msg":"ok"})", "ok"},
      {"success TRUE em texto", 200, R"({"success":"TRUE","msg":"ok"})", "ok"},
      {"success objeto", 200, R"({"success":{},"msg":"ok"})", "ok"},
      {"success vazio", 200, R"({"success":"","msg":"ok"})", "ok"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Db().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_LOG");
    sim_.ClearRequests();
    sim::Answer a;
    a.status = c.status;
    a.body = c.corpo;
    sim_.SetAnswer("/api/EnviaCorrelacionamentoAbate", a);
    // Created inside the loop so that each case counts its own system log lines: none for an
    // acceptance, one for a refusal.
    test::LogCapturado sistema;
    const TCorrelacionamento r = EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
    EXPECT_TRUE(r.enviado);
    EXPECT_EQ(r.recusa, c.recusa.empty() ? "" : "EcoTrace recusou o correlacionamento: " + c.recusa);
    // A refusal is in the system log; an accepted report is not.
    ASSERT_EQ(sistema.Linhas().size(), c.recusa.empty() ? 0u : 1u);
    if (!c.recusa.empty()) {
      // The line starts with the refusal exactly as the caller gets it, followed by an opening
      // parenthesis with details that are not compared.
      EXPECT_EQ(sistema.Linhas()[0].second.rfind(r.recusa + " (", 0), 0u) << sistema.Linhas()[0].second;
    }
    // A refusal under an accepted status is final; sending it again would show as a second request
    // here.
    EXPECT_EQ(To("/api/EnviaCorrelacionamentoAbate").size(), 1u);
    const DataSet log = Log();
    ASSERT_EQ(log.RecordCount(), 1);
    EXPECT_EQ(log.FieldValue("SITUACAO").ToText(), c.recusa.empty() ? "Executada" : "Falha na Execução");
    // The message sent is kept whole in the log whatever the answer was.
    EXPECT_EQ(log.FieldValue("JSON_ENVIO").ToText(), kCorrelacao);
  }
}

// Hostile answers inside the confirmation's transaction, each followed by good ones: the
// hostile one's row is kept in a form the database takes, and it never holds back the rows
// after it (SQLite writes them when the transaction ends).
TEST_P(EcoTraceTest, HostileAnswersNeverHoldBackTheLogRowsAfterThem) {
  struct Caso {
    const char* nome;
    std::string corpo;
    bool recusa;
    std::string mensagem;  // MENSAGEM_RETORNO kept; "*" = not checked
  };
  // The NUL is added as a single char, because a literal with the NUL inside would be cut at that
  // point when converted to std::string.
  const std::string nulCru = std::string("{\"success\":true,\"msg\":\"a") + '\0' + "b\"}";
  const Caso casos[] = {
      {"NUL cru", nulCru, true, std::string("{\"success\":true,\"msg\":\"a\\u0000b\"}")},
      {"NUL escapado, aceito", R"({"success":true,"msg":"a\u0000b"})", false, "a\\u0000b"},
      {"NUL escapado, recusado", R"({"success":false,"msg":"\u0000"})", true, "\\u0000"},
      {"não UTF-8", "{\"success\":true,\"msg\":\"a\xff\xfe\"}", true, "*"},
      {"enorme", R"({"success":true,"msg":")" + std::string(4u << 20, 'x') + "\"}", false, std::string(4u << 20, 'x')},
      {"aninhada", R"({"success":true,"msg":)" + std::string(40000, '[') + std::string(40000, ']') + "}", true, "*"},
  };
  sim::Answer bom;
  bom.body = R"({"success":true,"msg":"Recebido"})";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Db().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_LOG");
    sim::Answer hostil;
    hostil.body = c.corpo;
    sim_.SetAnswer("/api/EnviaCorrelacionamentoAbate", hostil);
    // The call runs inside a transaction, as in a confirmation, so a row that the database refused
    // could take later ones down with it.
    Db().Begin();
    const TCorrelacionamento r = EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
    Db().Commit();
    EXPECT_EQ(r.recusa.empty(), !c.recusa) << r.recusa;
    sim_.SetAnswer("/api/EnviaCorrelacionamentoAbate", bom);
    // Two good reports follow, for records 900 and 901, each in a transaction of its own.
    for (int n = 0; n < 2; ++n) {
      Db().Begin();
      EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0 + n));
      Db().Commit();
    }
    const DataSet log = Log();
    // One row from the hostile answer and two from the good ones.
    ASSERT_EQ(log.RecordCount(), 3);
    EXPECT_EQ(log.FieldValue("SITUACAO").ToText(), c.recusa ? "Falha na Execução" : "Executada");
    const std::string mensagem = log.FieldValue("MENSAGEM_RETORNO").ToText();
    EXPECT_EQ(mensagem.find('\0'), std::string::npos);
    if (c.mensagem != "*") {
      // The first 200 characters and the length stand for the whole text, so a failure does not
      // print megabytes.
      EXPECT_EQ(mensagem.substr(0, 200), c.mensagem.substr(0, 200));
      EXPECT_EQ(mensagem.size(), c.mensagem.size());
    }
    // Rows 1 and 2 are the good reports; they must be complete and untouched by the row before
    // them.
    for (int n = 1; n < 3; ++n) {
      EXPECT_EQ(log.ValueAt(n, log.FieldIndex("SITUACAO")).ToText(), "Executada");
      EXPECT_EQ(log.ValueAt(n, log.FieldIndex("MENSAGEM_RETORNO")).ToText(), "Recebido");
    }
  }
}

TEST_P(EcoTraceTest, OneLoginServesEveryAttemptAndAnimalUntilTheServiceRefusesTheToken) {
  EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
  EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(901.0));
  // Two animals and one login: the token of the first call serves the second, although each call
  // is separate.
  EXPECT_EQ(To("/Ecotrace/Autenticacao").size(), 1u);
  ASSERT_EQ(To("/api/EnviaCorrelacionamentoAbate").size(), 2u);
  EXPECT_EQ(To("/api/EnviaCorrelacionamentoAbate")[1]["headers"]["x-access-token"], "token-ecotrace");

  // The service no longer takes the kept token: one new login, and the same attempt sends again.
  sim::Answer expirado;
  // The first request gets a 401 and the next ones the accepted body, as when a kept token has
  // expired on the service's side.
  expirado.failFirst = 1;
  expirado.failStatus = 401;
  expirado.failBody = R"({"error":"Token expirado"})";
  expirado.body = R"({"success":true,"msg":"Recebido"})";
  sim_.SetAnswer("/api/EnviaCorrelacionamentoAbate", expirado);
  sim_.ClearRequests();
  Db().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_LOG");
  EXPECT_EQ(EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0)).recusa, "");
  EXPECT_EQ(To("/Ecotrace/Autenticacao").size(), 1u);
  EXPECT_EQ(To("/api/EnviaCorrelacionamentoAbate").size(), 2u);
  // The refused send and its repetition count as one attempt and leave one log row. Compare the
  // connection failure, where each of the three attempts leaves a row.
  EXPECT_EQ(Log().RecordCount(), 1);
  EXPECT_EQ(Log().FieldValue("SITUACAO").ToText(), "Executada");

  // A service that fails every send: three exchanges on the kept token, not six.
  sim::Answer falha;
  falha.status = 503;
  falha.body = R"({"error":"Indisponível"})";
  sim_.SetAnswer("/api/EnviaCorrelacionamentoAbate", falha);
  sim_.ClearRequests();
  EXPECT_THROW(EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0)), MorvaError);
  // A 503 says nothing about the token, so no new login is made and each of the three attempts
  // sends just once.
  EXPECT_EQ(To("/Ecotrace/Autenticacao").size(), 0u);
  EXPECT_EQ(To("/api/EnviaCorrelacionamentoAbate").size(), 3u);

  // A token whose life the service gives as shorter than the safety margin is never reused.
  TFMXEcoTrace::EsqueceTokens();
  sim::Answer curto;
  curto.body = R"({"token":"token-curto","expires_in":10})";
  sim_.SetAnswer("/Ecotrace/Autenticacao", curto);
  // Replaces the 503 answer, which would otherwise stay in force and make both calls fail.
  sim_.SetAnswer("/api/EnviaCorrelacionamentoAbate", sim::Answer::FromJson({{"body", R"({"success":true,"msg":"Recebido"})"}}));
  sim_.ClearRequests();
  EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
  EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(901.0));
  // Each of the two calls had to log in again, since a token with ten seconds of life is not kept
  // for the next one.
  EXPECT_EQ(To("/Ecotrace/Autenticacao").size(), 2u);
}

TEST_P(EcoTraceTest, ABaseUrlWithAPathReachesTheServiceUnderIt) {
  sim::Answer token;
  token.body = R"({"token":"token-gateway"})";
  sim_.SetAnswer("/gateway/Ecotrace/Autenticacao", token);
  // With or without the closing slash the login must reach the same path, with neither a doubled
  // nor a missing slash.
  for (const std::string& base : {Url() + "/gateway", Url() + "/gateway/"}) {
    SCOPED_TRACE(base);
    // A token kept from the earlier pass would save the login that this pass wants to see.
    TFMXEcoTrace::EsqueceTokens();
    sim_.ClearRequests();
    Db().Execute("UPDATE MORVA_MAT.INTEGRACAO_API SET URL = :u", {{"u", Value(base)}});
    const TCorrelacionamento c = EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
    EXPECT_TRUE(c.enviado);
    EXPECT_EQ(c.recusa, "");
    EXPECT_EQ(To("/gateway/Ecotrace/Autenticacao").size(), 1u);
    // The send goes to the resource's own full URL, which is still under /api, so the base path
    // affects the login and not the send.
    ASSERT_EQ(To("/api/EnviaCorrelacionamentoAbate").size(), 1u);
    EXPECT_EQ(To("/api/EnviaCorrelacionamentoAbate")[0]["headers"]["x-access-token"], "token-gateway");
  }
  // A port that is no number still fails before any request.
  sim_.ClearRequests();
  Db().Execute("UPDATE MORVA_MAT.INTEGRACAO_API SET URL = 'http://127.0.0.1:80a/api'");
  try {
    EnviaCorrelacionamentoEcoTrace(Db(), 1, Value(400.0), Value(900.0));
    FAIL();
  } catch (const MorvaError& e) {
    // The text quoted is everything after the colon, path included.
    EXPECT_STREQ(e.what(), "'80a/api' is not a valid integer value");
  }
  EXPECT_TRUE(sim_.Requests().empty());
}

// The described failure text, and after it what happened, in Portuguese.
TEST_P(EcoTraceTest, FailuresThatReachNoAnswerSayTheirCause) {
  struct Caso {
    std::string url;
    int atrasoMs;
    std::string causa;
  };
  // The .invalid domain is reserved and never resolves, so the first case needs no network. In the
  // second the service waits 1500 ms, longer than the 1000 ms the client allows without receiving
  // data.
  const Caso casos[] = {
      {"http://ecotrace.invalid:8443", 0, "nome não resolvido: ecotrace.invalid"},
      {Url(), 1500, "tempo esgotado: 1000 ms sem receber dados de " + Url().substr(7)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.url);
    Db().Execute("UPDATE MORVA_MAT.INTEGRACAO_API SET URL = :u", {{"u", Value(c.url)}});
    sim::Answer lento;
    lento.body = R"({"token":"token-ecotrace"})";
    lento.delayMs = c.atrasoMs;
    sim_.SetAnswer("/Ecotrace/Autenticacao", lento);
    try {
      // Called directly, without a correlation around it, so the exception is the login's own.
      Cliente()->AutenticacaoExceptionEcoTraceMETODO();
      FAIL();
    } catch (const MorvaError& e) {
      EXPECT_EQ(std::string(e.what()), "Autenticação falhou: Socket Error - Servidor não Localizado (" + c.causa + ")");
    }
  }
}

// HTTPS checks the service's certificate against the system's CA store: a self-signed one is
// refused before anything is sent, and said so.
TEST_P(EcoTraceTest, AnHttpsServiceWithACertificateNoOneVouchesForIsRefused) {
  // One folder per backend, so that the instances of this test do not overwrite each other's key
  // and certificate.
  const std::string pasta = testing::TempDir() + "/tls-" + GetParam();
  std::filesystem::create_directories(pasta);
  const std::string cert = pasta + "/cert.pem", chave = pasta + "/key.pem";
  // Makes a self-signed certificate valid for one day. The -nodes option leaves the key without a
  // passphrase, so the simulator can load it unattended.
  const std::string gera = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + chave +
                           "' -out '" + cert + "' >/dev/null 2>&1";
  if (std::system(gera.c_str()) != 0) GTEST_SKIP() << "sem o comando openssl para gerar um certificado";
  // A second simulator, with TLS, used beside the fixture's plain one.
  sim::EcoTraceSim https(sim::EcoTraceSim::Tls{cert, chave});
  const std::string endereco = "127.0.0.1:" + std::to_string(https.Start());
  // Only the base address changes to https, and the login is the first thing sent to it.
  Db().Execute("UPDATE MORVA_MAT.INTEGRACAO_API SET URL = :u", {{"u", Value("https://" + endereco)}});
  try {
    Cliente()->AutenticacaoExceptionEcoTraceMETODO();
    FAIL();
  } catch (const MorvaError& e) {
    const std::string prefixo =
        "Autenticação falhou: Socket Error - Servidor não Localizado (certificado inválido em " + endereco + ": ";
    // Only the beginning is compared; the reason after the colon is left free.
    EXPECT_EQ(std::string(e.what()).rfind(prefixo, 0), 0u) << e.what();
  }
  // The handshake fails first, so the login body with the password never leaves the client.
  EXPECT_TRUE(https.Requests().empty());
}

MORVA_INSTANTIATE_BACKENDS(EcoTraceTest);

// The other operations, on SQLite.
class EcoTraceOperations : public EcoTraceTest {};

TEST_P(EcoTraceOperations, FailureTextsOfNonSuccessAnswers) {
  // text is what the log's message column must hold: the value of error, message or code when the
  // answer has one of them, and the body itself for the HTML page.
  struct Case { std::string body; std::string text; };
  const Case cases[] = {{R"({"error":"Token expirado"})", "Token expirado"},
                        {R"({"message":"Peso inválido"})", "Peso inválido"},
                        {R"({"code":"E42"})", "E42"},
                        {"<html>Bad Gateway</html>", "<html>Bad Gateway</html>"},
                        // an envelope that is no valid JSON is logged whole, as plain text; bytes
                        // that are no UTF-8 as U+FFFD, since the host's text columns keep valid text
                        {"\xff\xfe não é texto", "{\"msg\":\"\xef\xbf\xbd\xef\xbf\xbd não é texto\",\"success\":false}"}};
  DataSet ds({{"DATA_ABATE", FieldKind::Date}, {"SEQUENCIA", FieldKind::Int32}, {"CARCACA", FieldKind::Int8},
              {"PESO", FieldKind::Float}, {"ID_LOTE_ECOTRACE", FieldKind::Text}});
  ds.AppendRow({Value(DateTime::FromDate(2026, 12, 15)), Value(5), Value::Integer(1, IntWidth::S8), Value(250.5),
                Value("L-1")});
  for (const Case& c : cases) {
    Db().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_LOG");
    sim::Answer a;
    a.status = 422;
    a.body = c.body;
    sim_.SetAnswer("/api/AtualizaPesoResgate", a);
    auto cliente = Cliente();
    // This operation reports failure by its return value; EnviaCorrelacionamentoEcoTrace throws
    // after its attempts instead.
    EXPECT_FALSE(cliente->AtualizaPesoResgateEcotraceMETODO(&ds));
    DataSet log = Log();
    // A 422 is not accepted, so the request is tried three times, with one row for each.
    ASSERT_EQ(log.RecordCount(), 3) << c.body;
    EXPECT_EQ(log.FieldValue("JSON_ENVIO").ToText(),
              R"({"in_dt_abate":"2026-12-15","in_nr_sequencial":5,"in_nr_banda":1,"in_peso":"250.50","in_nr_lote_abate":"L-1"})");
    EXPECT_EQ(log.FieldValue("MENSAGEM_RETORNO").ToText(), c.text) << c.body;
  }
}

TEST_P(EcoTraceOperations, ClassificationSendsEveryRowWithItsOwnAttempts) {
  DataSet ds({{"id_acabamento", FieldKind::Int32}, {"nr_sequencial", FieldKind::Int32}});
  for (int i = 1; i <= 3; ++i) ds.AppendRow({Value(i), Value(10 + i)});
  sim::Answer a;
  // Three rows with one failure give four requests, for the sequences 11, 11, 12 and 13, so the
  // request at index 3 is the last row.
  a.failFirst = 1;  // the first request of the run fails once
  a.body = R"({"success":true,"msg":"ok"})";
  sim_.SetAnswer("/api/EnviaClassificacaoAbate", a);
  auto cliente = Cliente();
  // The result is true even though one attempt failed, because its repetition succeeded.
  EXPECT_TRUE(cliente->EnviaClassificaoAbateEcotraceMETODO(&ds));
  const auto sent = To("/api/EnviaClassificacaoAbate");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_NE(sent[3]["body"].get<std::string>().find(R"("in_nr_sequencial":13)"), std::string::npos);
  EXPECT_EQ(To("/Ecotrace/Autenticacao").size(), 1u);  // one login, its token kept for every attempt
  // Log rows count attempts, not animals: the failed first send has its own row.
  EXPECT_EQ(Log().RecordCount(), 4);
}

TEST_P(EcoTraceOperations, ScheduleWithTwoRowsAndNoInvoices) {
  DataSet escala({{"NUMERO_ORDEM_PRODUCAO", FieldKind::Text}, {"QUANTIDADE", FieldKind::Int32},
                  {"PROPRIEDADE_RURAL", FieldKind::Text}});
  escala.AppendRow({Value("OP-1"), Value(10), Value("Sítio São José")});
  escala.AppendRow({Value("OP-2"), Value(20), Value("Fazenda Boa Vista")});
  // A data set without rows, not a null pointer; the test expects an empty array from it in the
  // message.
  DataSet notas({{"CHAVE_ACESSO", FieldKind::Text}});
  auto cliente = Cliente();
  EXPECT_TRUE(cliente->EscalaAbateEcotraceMETODO(&escala, &notas));
  const auto sent = To("/api/EscalaAbate");
  // The whole schedule goes out as one request whose body is an array with an object per row,
  // unlike the classification, which sends a request per row.
  ASSERT_EQ(sent.size(), 1u);
  const json body = json::parse(sent[0]["body"].get<std::string>());
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0]["nr_op"], "OP-1");
  EXPECT_EQ(body[0]["faz_nome"], "Sítio São José");  // characters, not escapes
  EXPECT_EQ(body[1]["qtde"], 20);
  EXPECT_EQ(body[1]["notas_fiscais"], json::array());
  EXPECT_EQ(sent[0]["body"].get<std::string>().find("\\u"), std::string::npos);
}

TEST_P(EcoTraceOperations, SequenceQueryOverTheRestTransport) {
  sim::Answer a;
  a.body = R"({"sequencial":12,"lado":2})";
  sim_.SetAnswer("/api/ConsultaSequencial", a);
  auto cliente = Cliente();
  // Starts with a marker, so an operation that left the output untouched would be noticed.
  std::string retorno = "antes";
  EXPECT_TRUE(cliente->ConsultaSequencialMETODO_IA(DateTime::FromDate(2026, 12, 15), "12", 2, retorno));
  EXPECT_EQ(retorno, R"({"sequencial":12,"lado":2})");
  ASSERT_EQ(To("/auth/get-token").size(), 1u);
  // This transport has its own login path and its body has no CNPJ. The token then goes in an
  // Authorization header and not in x-access-token.
  EXPECT_EQ(To("/auth/get-token")[0]["body"], R"({"email":"integracao@frigorifico.com.br","password":"s3nh@-ecotrace"})");
  const auto sent = To("/api/ConsultaSequencial");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "GET");
  // The data travel in the query string of a GET. The date is written as year, month and day,
  // whatever the regional format.
  EXPECT_EQ(sent[0]["query"], "sequenceNr=12&sideNr=2&slaughterDt=2026-12-15");
  EXPECT_EQ(sent[0]["headers"]["Authorization"], "Bearer token-ia");

  sim::Answer falha;
  falha.status = 404;
  falha.body = R"({"message":"Sequencial não encontrado"})";
  sim_.SetAnswer("/api/ConsultaSequencial", falha);
  Db().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_LOG");
  EXPECT_FALSE(cliente->ConsultaSequencialMETODO_IA(DateTime::FromDate(2026, 12, 15), "12", 2, retorno));
  // On failure the output is emptied, so the answer of the earlier successful call does not remain
  // in it.
  EXPECT_EQ(retorno, "");
  EXPECT_EQ(Log().FieldValue("MENSAGEM_RETORNO").ToText(),
            "O Serviço (/api/ConsultaSequencial) falhou. Código: 404 Mensagem: Sequencial não encontrado");
}

TEST_P(EcoTraceOperations, BarcodeRequestRecordsTheCarcassWeighing) {
  // ID_CARCACA_PESAGEM does not go into the request; it identifies the weighing that the stored
  // answer belongs to.
  DataSet ds({{"dt_abate", FieldKind::Date}, {"nr_sequencial", FieldKind::Int32}, {"nr_lote_abate", FieldKind::Text},
              {"nr_lado", FieldKind::Int8}, {"ID_CARCACA_PESAGEM", FieldKind::Int32}});
  ds.AppendRow({Value(DateTime::FromDate(2026, 12, 15)), Value(5), Value("100-3"), Value::Integer(2, IntWidth::S8),
                Value(77)});
  sim::Answer a;
  // The msg member is itself a JSON object written as text, with its quotes escaped, so the client
  // has to parse twice to reach the barcode.
  a.body = R"({"success":true,"msg":"{\"cod_barra\":\"789123\",\"dt_abate\":\"2026-12-15T00:00:00\",)"
           R"(\"nr_sequencial\":5,\"nr_lote_abate\":\"100-3\",\"tipo_selo\":\"UE\",\"pesoVivo\":450.456,)"
           R"(\"pesoPagadoria\":240,\"nr_lado\":2}"})";
  sim_.SetAnswer("/api/SolicitaCodigoBarras", a);
  auto cliente = std::make_unique<TFMXEcoTrace>("127.0.0.1", port_);
  cliente->CodigoEmpresaAutenticacao = 1;
  // This client is handed the database's server string instead of the fixture's connection, and
  // its rows are then read back through Db().
  cliente->SetDataBaseNameLog(database_->params().server);
  EXPECT_TRUE(cliente->SolicitaCodigoBarrasEcotraceMETODO(&ds));
  const auto sent = To("/api/SolicitaCodigoBarras");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["query"], "in_dt_abate=2026-12-15&in_nr_sequencial=5&in_nr_lote_abate=100-3&in_nr_lado=2");
  const DataSet carcaca = Db().Query("SELECT ID_CARCACA_PESAGEM, CODIGO_BARRA, DATA_ABATE, PESO_VIVO, PESO_CARCACA, "
                                     "PESO_PAGADORIA FROM MORVA_PEC.CARCACA_PESAGEM_ECOTRACE");
  ASSERT_EQ(carcaca.RecordCount(), 1);
  EXPECT_EQ(carcaca.FieldText(1), "789123");
  EXPECT_EQ(carcaca.FieldValue("DATA_ABATE").ToDateTime(), DateTime::FromDate(2026, 12, 15));
  // The answer's 450.456 is stored rounded to two decimals.
  EXPECT_DOUBLE_EQ(carcaca.FieldValue("PESO_VIVO").ToDouble(), 450.46);
  // The answer carries no carcass weight, and the column then reads as 0.
  EXPECT_DOUBLE_EQ(carcaca.FieldValue("PESO_CARCACA").ToDouble(), 0);
  const DataSet log = Log();
  ASSERT_EQ(log.RecordCount(), 1);
  // Built from the row sent: sequence 5, side 2 and lot 100-3.
  EXPECT_EQ(log.FieldValue("IDENTIFICADOR").ToText(), "Sequência: 5 Banda: 2 Lote: 100-3");
  EXPECT_EQ(log.FieldValue("MENSAGEM_RETORNO").ToText(), "Código Solicitado com Sucesso");
}

TEST_P(EcoTraceOperations, ThePasswordNeverReachesTheLogOrTheErrors) {
  sim::Answer recusa;
  recusa.status = 401;
  // Plain text and not JSON, so the whole body becomes the reason in the message.
  recusa.body = "credenciais recusadas";
  sim_.SetAnswer("/Ecotrace/Autenticacao", recusa);
  auto cliente = Cliente();
  try {
    cliente->AutenticacaoExceptionEcoTraceMETODO();
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_STREQ(e.what(), "Autenticação falhou: credenciais recusadas");
  }
  // The two login methods differ in how they fail: the one above throws, this one returns an empty
  // token.
  EXPECT_TRUE(cliente->AutenticacaoEcoTraceMETODO().empty());
  EXPECT_FALSE(cliente->CancelaPesoMortoEcotraceMETODO());
  DataSet log = Log();
  // Two rounds of three tries; the missing token's row has an empty answer, so none is written.
  EXPECT_EQ(log.RecordCount(), 6);
  // Goes through each column that Log() reads, in each row, so a password in the sent message, the
  // answer or the identifier would be found.
  for (log.First(); !log.Eof(); log.Next())
    for (int c = 0; c < log.FieldCount(); ++c) EXPECT_EQ(log.FieldText(c).find(kSenha), std::string::npos);
}

TEST_P(EcoTraceOperations, AnOperationsLogRowsNeverCarryAnEarlierCallsState) {
  auto cliente = Cliente();
  // Leaves an identifier on the client, and the successful classification below leaves an answer.
  // The same object is then used for the next operation, which must not write either of them.
  cliente->Identificador = "Lote 100-3 - Sequêncial 5";
  DataSet ds({{"id_acabamento", FieldKind::Int32}, {"nr_sequencial", FieldKind::Int32}});
  ds.AppendRow({Value(1), Value(11)});
  ASSERT_TRUE(cliente->EnviaClassificaoAbateEcotraceMETODO(&ds));
  // Removes the classification's own rows, so what remains below comes from the second operation.
  Db().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_LOG");
  sim::Answer recusa;
  recusa.status = 401;
  recusa.body = R"({"error":"credenciais recusadas"})";
  // The login is refused from here on. The expected rows carry this refusal, so the second
  // operation does not simply run on the token the classification obtained.
  sim_.SetAnswer("/Ecotrace/Autenticacao", recusa);
  EXPECT_FALSE(cliente->CancelaPesoMortoEcotraceMETODO());
  // Three rows of the failed authentication, as this operation writes them (no status or
  // identifier on the module's binding), and none with the classification's answer.
  DataSet log = Db().Query("SELECT SITUACAO, IDENTIFICADOR, JSON_ENVIO, MENSAGEM_RETORNO FROM MORVA_MAT.INTEGRACAO_LOG");
  ASSERT_EQ(log.RecordCount(), 3);
  for (log.First(); !log.Eof(); log.Next()) {
    EXPECT_TRUE(log.FieldValue("SITUACAO").IsNull());
    EXPECT_TRUE(log.FieldValue("IDENTIFICADOR").IsNull());
    EXPECT_EQ(log.FieldValue("MENSAGEM_RETORNO").ToText(), "credenciais recusadas");
  }
}

TEST_P(EcoTraceOperations, DeeplyNestedAnswersFailWithAClearText) {
  const std::string deep = std::string(40000, '[') + std::string(40000, ']');  // 80 KB
  const std::string limite = "JSON com mais de 64 níveis de aninhamento";
  sim::Answer token;
  // The status is accepted and only the body is unusable, so the failure has to come from reading
  // the token.
  token.body = R"({"token":)" + deep + "}";
  sim_.SetAnswer("/Ecotrace/Autenticacao", token);
  try {
    Cliente()->AutenticacaoExceptionEcoTraceMETODO();
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_NE(std::string(e.what()).find(limite), std::string::npos) << e.what();
  }
  sim::Answer recusa;
  recusa.status = 401;
  // Here the nesting is in the refusal's own text, which the client reads to explain the failure;
  // it must still end in a MorvaError.
  recusa.body = R"({"error":)" + deep + "}";
  sim_.SetAnswer("/Ecotrace/Autenticacao", recusa);
  EXPECT_THROW(Cliente()->AutenticacaoExceptionEcoTraceMETODO(), MorvaError);

  sim::Answer valido;
  valido.body = R"({"token":"token-ecotrace"})";
  // The login works again, so the next failure can come only from the answer to the send.
  sim_.SetAnswer("/Ecotrace/Autenticacao", valido);
  Db().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_LOG");
  // An accepted status with an unreadable answer: the log row says the execution failed.
  sim::Answer aceito;
  aceito.body = R"({"success":true,"msg":)" + deep + "}";
  sim_.SetAnswer("/api/EnviaClassificacaoAbate", aceito);
  DataSet ds({{"id_acabamento", FieldKind::Int32}, {"nr_sequencial", FieldKind::Int32}});
  ds.AppendRow({Value(1), Value(11)});
  // The return value is not checked; the log row is what tells the outcome.
  Cliente()->EnviaClassificaoAbateEcotraceMETODO(&ds);
  const DataSet log = Log();
  // One row: the accepted status is not tried again, even though its body could not be read.
  ASSERT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.FieldValue("SITUACAO").ToText(), "Falha na Execução");
}

INSTANTIATE_TEST_SUITE_P(Backends, EcoTraceOperations, ::testing::Values("sqlite"), test::BackendName);

TEST(TFMXAutenticacao, HostAndPortOfTheUrl) {
  // No fixture here, so the test makes its own database and opens the library on it, and no
  // service is started.
  test::TestDatabase db("sqlite");
  TGlobal_Library lib;
  lib.Open(db.params(), "1");
  struct Case { const char* url; const char* host; const char* port; };
  // Host and port are returned as texts. A URL without a port gives an empty PORTA, not a default
  // number.
  const Case cases[] = {{"https://ecotrace.com.br:8443", "ecotrace.com.br", "8443"},
                        {"http://ecotrace.com.br", "ecotrace.com.br", ""},
                        {"http://10.0.0.5:8080/api/v1/x", "10.0.0.5", "8080/api/v"}};
  for (const Case& c : cases) {
    // Each case inserts its row with the same id 1, so the earlier one must go first.
    lib.DBXConnection().Execute("DELETE FROM MORVA_MAT.INTEGRACAO_API");
    lib.DBXConnection().Execute("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, URL) VALUES (1, 'ECOTRACE', :u)",
                                {{"u", Value(c.url)}});
    const TFMXAutenticacao a(lib.DBXConnection(), 1, "ECOTRACE", 0);
    EXPECT_EQ(a.HOST(), c.host) << c.url;
    EXPECT_EQ(a.PORTA(), c.port) << c.url;
  }
  lib.DBXConnection().Execute("UPDATE MORVA_MAT.INTEGRACAO_API SET URL = '  '");
  // This time the object is built from the server string instead of an open connection; an address
  // made of spaces is refused with a MorvaError.
  EXPECT_THROW(TFMXAutenticacao(db.params().server, 1, "ECOTRACE", 0), MorvaError);
  EXPECT_THROW(EnviaCorrelacionamentoEcoTrace(lib.DBXConnection(), 1, Value(1.0), Value(1.0)), MorvaError);
}

}  // namespace
}  // namespace morva
