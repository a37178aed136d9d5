// The confirmation's transaction: the slaughter record, its anomaly rows, the EcoTrace
// correlation, and what the screen shows afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fstream>
#include <nlohmann/json.hpp>

#include "controlpoint/ConfirmacaoAbate.h"
#include "controlpoint/TDiarioOperador.h"
#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/TFMXEcoTrace.h"
#include "platform/core/Texto.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "tests/controlpoint/PontoControleFixture.h"
#include "tools/morva-ecotrace-sim/EcoTraceSim.h"
#include "tests/support/Componente.h"

namespace morva::controlpoint {
namespace {

using test::AcessoTela;
using test::Componente;
using test::PontoControleFixture;

class Confirmacao : public PontoControleFixture {
 protected:
  TF_PontoControleRastreabilidade1& ComLote(int lote = 101) {
    auto& t = Abre();
    DialogoEscolhe(lote);
    t.Type(forms::vk::F1 + 2);
    return t;
  }
  DataSet Registros() {
    return Db().Query(
        "SELECT ID_REGISTRO_ABATE, SEQUENCIA_ABATE, NUMERO_BRINCO, ID_DIA, ID_LOTE_ABATE, SEXO, RESULTADO_CLASSIFICACAO, "
        "CODIGO_EMPRESA, MANUAL FROM MORVA_PEC.REGISTRO_ABATE ORDER BY SEQUENCIA_ABATE");
  }
  // EcoTrace configured with its correlation resource at `url`, and the lots' producer with
  // the CPF that every report carries.
  void ConfiguraEcoTrace(const std::string& url) {
    TFMXEcoTrace::EsqueceTokens();
    Sql("UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = '123.456.789-09', RG_INSCRICAO = 'IE-77' WHERE ID_ENTIDADE = 1");
    Sql("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) VALUES "
        "(1, 'ECOTRACE', 'u@x', 's', :u)",
        {{"u", Value(url)}});
    Sql("INSERT INTO MORVA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
        "STORED_PROCEDURE) VALUES (1, 1, 'EnviaCorrelacionamentoAbate', :s)",
        {{"s", Value(url + "/api/EnviaCorrelacionamentoAbate")}});
  }
  std::string Anomalias() {
    DataSet ds = Db().Query(
        "SELECT MOTIVO_DESCLASSIFICACAO, PONTO_CONTROLE, RESULTADO_CLASSIFICACAO FROM MORVA_PEC.HISTORICO_ANOMALIA "
        "ORDER BY ID_HISTORICO_ANOMALIA");
    std::string out;
    for (ds.First(); !ds.Eof(); ds.Next())
      out += ds.FieldText(0) + "/" + ds.FieldText(1) + "/" + ds.FieldText(2) + " ";
    return out;
  }
};

TEST_P(Confirmacao, AnimalsGetOneRecordEachWithTheNextSequence) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(Passo(), passo::Brinco);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "?");
  t.ProcessaLeitura("1053100012345682");
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "CONFIRMADO!");

  DataSet r = Registros();
  ASSERT_EQ(r.RecordCount(), 2);
  EXPECT_EQ(r.FieldValue("SEQUENCIA_ABATE").ToInt64(), 1);
  EXPECT_EQ(r.FieldText(r.FieldIndex("NUMERO_BRINCO")), "1053100012345671");
  EXPECT_EQ(r.FieldValue("ID_DIA").ToInt64(), 1);
  EXPECT_EQ(r.FieldValue("ID_LOTE_ABATE").ToInt64(), 11);
  EXPECT_EQ(r.FieldText(r.FieldIndex("SEXO")), "M");
  EXPECT_EQ(r.FieldText(r.FieldIndex("RESULTADO_CLASSIFICACAO")), "EX");
  EXPECT_EQ(r.FieldValue("CODIGO_EMPRESA").ToInt64(), 1);
  EXPECT_EQ(r.FieldValue("MANUAL").ToInt64(), 0);
  r.Next();
  EXPECT_EQ(r.FieldValue("SEQUENCIA_ABATE").ToInt64(), 2);
  EXPECT_EQ(Anomalias(), "");
  // The same document a second time is refused by the reading, and nothing more is written.
  t.ProcessaLeitura("1053100012345671");
  EXPECT_EQ(Mensagem(), "Brinco já foi lido");
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Registros().RecordCount(), 2);
}

TEST_P(Confirmacao, AnomaliesAreRecordedInTheirOrderWithTheirPoints) {
  // Comparing mode; the lot's destination (UE) disqualifies for a sex that differs from the
  // document, for one manual reason and not for the other.
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  Sql("INSERT INTO MORVA_PEC.DESTINO_ABATE_MOTIVO (ID_DESTINO_ABATE, MOTIVO_DESCLASSIFICACAO, DESCLASSIFICA) "
      "VALUES (1, 'CONTUSAO', 1), (1, 'HEMATOMA', 0)");
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");  // document sex M
  t.ProcessaLeitura("S2");                 // typed F
  t.ProcessaLeitura("DMCONTUSAO");
  t.ProcessaLeitura("DMHEMATOMA");
  t.ProcessaLeitura("900000");
  ASSERT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  DataSet r = Registros();
  ASSERT_EQ(r.RecordCount(), 1);
  EXPECT_EQ(r.FieldText(r.FieldIndex("SEXO")), "F");
  EXPECT_EQ(r.FieldText(r.FieldIndex("RESULTADO_CLASSIFICACAO")), "NE");
  EXPECT_EQ(Anomalias(), "S#D.I.A./CAL/NE CONTUSAO/CAL/NE HEMATOMA/CAL/EX ");
}

TEST_P(Confirmacao, AFailedCorrelationLeavesNoRecordAndTheAnimalOnTheScreen) {
  Parametros("", "");
  // EcoTrace configured, its service not there: three refused attempts, then the rollback.
  ConfiguraEcoTrace("http://127.0.0.1:1");
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "Falha na Integração Ecotrace - Correlacionamento");
  EXPECT_EQ(Passo(), passo::Confirma);
  EXPECT_EQ(CorMensagem(), forms::colors::Red);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption.rfind("Mensagem Técnica: ", 0), 0u) << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(Registros().RecordCount(), 0);
  EXPECT_EQ(Anomalias(), "");
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");  // the animal stays
  // With the service gone from the configuration, the screen opened again (it reads the
  // configuration when shown) confirms the same animal.
  Sql("DELETE FROM MORVA_MAT.INTEGRACAO_RECURSO");
  Sql("DELETE FROM MORVA_MAT.INTEGRACAO_API");
  AcessoTela::FormClose(t);
  auto& u = ComLote();
  u.ProcessaLeitura("1053100012345671");
  u.DispatchClick(Componente<forms::TButton>(u, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << u.LinhaMensagemTecnica().caption;
  EXPECT_EQ(Registros().RecordCount(), 1);
}

// A service that refuses, answers a proxy's web page instead of JSON, or answers after the
// client's time-out: three attempts, then no record and no anomaly row, while the log keeps each
// attempt as sent, for support.
TEST_P(Confirmacao, AServiceThatFailsLeavesNoRecordButKeepsTheThreeLogRows) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  struct Caso {
    const char* nome;
    int status;
    const char* corpo;
    int atrasoMs;
    const char* mensagemRetorno;  // nullptr: only that the attempt failed
  };
  const Caso casos[] = {
      {"recusa", 500, R"({"error":"Falha interna"})", 0, "Falha interna"},
      // A proxy's error page: the page itself is the failure text.
      {"página", 502, "<html><body><h1>502 Bad Gateway</h1></body></html>", 0,
       "<html><body><h1>502 Bad Gateway</h1></body></html>"},
      {"lento", 200, R"({"success":true,"msg":"Recebido"})", 1500, nullptr},
  };
  sim::EcoTraceSim servico;
  const std::string url = "http://127.0.0.1:" + std::to_string(servico.Start());
  ConfiguraEcoTrace(url);
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");
  t.ProcessaLeitura("S2");  // an anomaly row that must go with the record
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    sim::Answer a;
    a.status = c.status;
    a.body = c.corpo;
    a.delayMs = c.atrasoMs;
    servico.SetAnswer("/api/EnviaCorrelacionamentoAbate", a);
    servico.ClearRequests();
    Sql("DELETE FROM MORVA_MAT.INTEGRACAO_LOG");
    t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
    EXPECT_EQ(Mensagem(), "Falha na Integração Ecotrace - Correlacionamento");
    EXPECT_EQ(t.LinhaMensagemTecnica().caption.rfind("Mensagem Técnica: ", 0), 0u) << t.LinhaMensagemTecnica().caption;
    std::vector<std::string> enviados;
    for (const auto& r : servico.Requests())
      if (r["path"] == "/api/EnviaCorrelacionamentoAbate") enviados.push_back(r["body"]);
    ASSERT_EQ(enviados.size(), 3u);
    EXPECT_EQ(Registros().RecordCount(), 0);
    EXPECT_EQ(Anomalias(), "");
    EXPECT_FALSE(Db().InTransaction());
    DataSet log = Db().Query("SELECT ID_INTEGRACAO_RECURSO, SITUACAO, JSON_ENVIO, JSON_RETORNO, MENSAGEM_RETORNO "
                             "FROM MORVA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG");
    ASSERT_EQ(log.RecordCount(), 3);
    for (size_t i = 0; !log.Eof(); log.Next(), ++i) {
      EXPECT_EQ(log.FieldValue("ID_INTEGRACAO_RECURSO").ToInt64(), 1);
      EXPECT_EQ(log.FieldText(log.FieldIndex("SITUACAO")), "Falha na Execução");
      EXPECT_EQ(log.FieldText(log.FieldIndex("JSON_ENVIO")), enviados[i]);
      const std::string mensagem = log.FieldText(log.FieldIndex("MENSAGEM_RETORNO"));
      EXPECT_FALSE(mensagem.empty());
      if (c.mensagemRetorno) {
        EXPECT_EQ(mensagem, c.mensagemRetorno);
        EXPECT_EQ(log.FieldText(log.FieldIndex("JSON_RETORNO")),
                  std::string(R"({"msg":")") + c.mensagemRetorno + R"(","success":false})");
      }
    }
  }
  // The service answering again, the same animal confirms.
  servico.SetAnswer("/api/EnviaCorrelacionamentoAbate", sim::Answer::FromJson({{"body", R"({"success":true,"msg":"Recebido"})"}}));
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(Registros().RecordCount(), 1);
}

// A 2xx answer that is not an acceptance: the animal is registered (the service answered), but
// the screen says in red that the report was refused, and the log keeps it as a failure.
TEST_P(Confirmacao, ARefusedReportKeepsTheRecordAndSaysSoInRed) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  sim::EcoTraceSim servico;
  const std::string url = "http://127.0.0.1:" + std::to_string(servico.Start());
  ConfiguraEcoTrace(url);
  sim::Answer recusa;
  recusa.body = R"({"success":false,"msg":"rejeitado"})";
  servico.SetAnswer("/api/EnviaCorrelacionamentoAbate", recusa);
  auto& t = ComLote();
  const std::string caminho = testing::TempDir() + "/diario-recusa-" + GetParam() + ".jsonl";
  std::remove(caminho.c_str());
  controlpoint::TDiarioOperador diario(caminho);
  t.diario = &diario;
  t.ProcessaLeitura("1053100012345671");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, "EcoTrace recusou o correlacionamento: rejeitado");
  // The supervisor reads it in the journal line of that confirmation.
  std::string ultima;
  {
    std::ifstream in(caminho);
    for (std::string l; std::getline(in, l);) ultima = l;
  }
  t.diario = nullptr;
  const auto linha = nlohmann::json::parse(ultima);
  EXPECT_EQ(linha["evento"], "clique");
  EXPECT_EQ(linha["mensagem"]["texto"], "CONFIRMADO!");
  EXPECT_EQ(linha["mensagemTecnica"]["texto"], "EcoTrace recusou o correlacionamento: rejeitado");
  EXPECT_EQ(t.LinhaMensagemTecnica().font.color, forms::colors::Red);
  EXPECT_EQ(Registros().RecordCount(), 1);
  const DataSet log = Db().Query("SELECT SITUACAO, IDENTIFICADOR, MENSAGEM_RETORNO FROM MORVA_MAT.INTEGRACAO_LOG");
  ASSERT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.FieldText(0), "Falha na Execução");
  EXPECT_EQ(log.FieldText(1), "Lote 1-1 - Sequêncial 1");
  EXPECT_EQ(log.FieldText(2), "rejeitado");
  size_t enviados = 0;
  for (const auto& r : servico.Requests()) enviados += r["path"] == "/api/EnviaCorrelacionamentoAbate";
  EXPECT_EQ(enviados, 1u);  // an explicit refusal is not sent again
  // The next animal accepted: the red line is gone with it.
  sim::Answer aceito;
  aceito.body = R"({"success":true,"msg":"Recebido"})";
  servico.SetAnswer("/api/EnviaCorrelacionamentoAbate", aceito);
  t.ProcessaLeitura("1053100012345682");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "CONFIRMADO!");
  EXPECT_EQ(t.LinhaMensagemTecnica().caption.find("recusou"), std::string::npos) << t.LinhaMensagemTecnica().caption;
}

// A record whose lot's order names no producer with a CPF/CNPJ would be reported empty: nothing
// is sent, the confirmation fails naming the lot and what it lacks, and one log row says it.
TEST_P(Confirmacao, AReportWithoutTheAnimalsDataIsNeverSent) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  sim::EcoTraceSim servico;
  const std::string url = "http://127.0.0.1:" + std::to_string(servico.Start());
  ConfiguraEcoTrace(url);
  Sql("UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = NULL WHERE ID_ENTIDADE = 1");
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "Falha na Integração Ecotrace - Correlacionamento");
  EXPECT_EQ(t.LinhaMensagemTecnica().caption,
            "Mensagem Técnica: Correlacionamento não enviado (lote 101, sequência 1): a ordem de compra 1 não tem "
            "propriedade rural nem CPF/CNPJ do proprietário");
  EXPECT_EQ(Registros().RecordCount(), 0);
  EXPECT_TRUE(servico.Requests().empty());
  const DataSet log =
      Db().Query("SELECT SITUACAO, IDENTIFICADOR, MENSAGEM_RETORNO, ID_INTEGRACAO_RECURSO FROM MORVA_MAT.INTEGRACAO_LOG");
  ASSERT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.FieldText(0), "Falha na Execução");
  EXPECT_EQ(log.FieldText(1), "Lote 1-1 - Sequêncial 1");
  EXPECT_EQ(log.FieldText(2), "Correlacionamento não enviado, faltam dados do animal: a ordem de compra 1 não tem "
                              "propriedade rural nem CPF/CNPJ do proprietário");
  EXPECT_EQ(log.FieldValue(3).ToInt64(), 1);
  // The office fills the producer in; the same animal confirms and is reported with it.
  Sql("UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = '123.456.789-09' WHERE ID_ENTIDADE = 1");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  ASSERT_EQ(servico.Requests().size(), 2u);
  EXPECT_NE(servico.Requests()[1]["body"].get<std::string>().find("\"v_forn_cpf_cnpj\":\"123.456.789-09\""),
            std::string::npos)
      << servico.Requests()[1]["body"];
}

// The label fails after the report was sent: the record goes, and the log says that the report
// the service holds must be cancelled.
TEST_P(Confirmacao, ARecordRemovedAfterItsReportLeavesALogRowToCancelIt) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE", "2, 'E'");  // no label layout
  sim::EcoTraceSim servico;
  const std::string url = "http://127.0.0.1:" + std::to_string(servico.Start());
  ConfiguraEcoTrace(url);
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(Registros().RecordCount(), 0);
  const std::string tecnica = t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(tecnica.rfind("Mensagem Técnica: ", 0), 0u) << tecnica;
  EXPECT_NE(tecnica.find(std::string(" - ") + kRegistroRemovido), std::string::npos) << tecnica;
  DataSet log = Db().Query("SELECT SITUACAO, IDENTIFICADOR, MENSAGEM_RETORNO, ID_INTEGRACAO_RECURSO "
                           "FROM MORVA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG");
  ASSERT_EQ(log.RecordCount(), 2);
  EXPECT_EQ(log.FieldText(0), "Executada");
  log.Next();
  EXPECT_EQ(log.FieldText(1), "Lote 1-1 - Sequêncial 1");
  EXPECT_EQ(log.FieldText(2), kRegistroRemovido);
  EXPECT_EQ(log.FieldValue(3).ToInt64(), 1);
}

TEST_P(Confirmacao, AReaderOfLettersReturnsToTheEarTagAfterEveryAttempt) {
  Parametros("", "");
  Sql("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, TIPO_LEITOR, TERMINAL_SEM_PORTA_SERIAL) "
      "VALUES (:e, 1, 'L', 1)",
      {{"e", Value(kEstacao)}});
  auto& t = ComLote();
  t.ProcessaLeitura("900000");  // refused: no ear tag
  EXPECT_EQ(Passo(), passo::Brinco);
  t.ProcessaLeitura("1053100012345671");
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "CONFIRMADO!");
  EXPECT_EQ(Passo(), passo::Brinco);
}

TEST_P(Confirmacao, TwoStationsReadingTheSameAnimalRegisterItOnce) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  auto& a = ComLote();
  a.ProcessaLeitura("1053100012345671");
  // A second station, its own session, reads the same document before either confirms.
  TGlobal_Library outra;
  outra.Open(database_->params(), "1");
  TF_PontoControleRastreabilidade1 b(outra.DBXConnection());
  b.relogioServidor = [](db::Connection&) { return DateTime(Dia().Days() + 0.4); };
  services_.Show(b);
  DialogoEscolhe(101);
  b.Type(forms::vk::F1 + 2);
  b.ProcessaLeitura("1053100012345671");
  ASSERT_TRUE(Componente<forms::TButton>(b, "btnConfirma").enabled);
  a.DispatchClick(Componente<forms::TButton>(a, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "CONFIRMADO!");
  b.DispatchClick(Componente<forms::TButton>(b, "btnConfirma"));
  EXPECT_EQ(b.LinhaMensagem().caption, "Brinco já foi lido");
  EXPECT_EQ(b.LinhaMensagem().font.color, forms::colors::Red);
  EXPECT_FALSE(Componente<forms::TButton>(b, "btnConfirma").enabled);
  EXPECT_EQ(Registros().RecordCount(), 1);
  EXPECT_FALSE(outra.DBXConnection().InTransaction());
}

TEST_P(Confirmacao, AStationWaitingForAnotherSaysSoAndConfirmsOnceItIsFree) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  auto& t = ComLote();
  // Another station in the middle of its confirmation for the same day and company: SQLite's
  // writer's lock, PostgreSQL's lock on the day's sequence.
  TGlobal_Library outra;
  outra.Open(database_->params(), "1");
  db::Connection& o = outra.DBXConnection();
  o.Begin();
  o.LockForTransaction(TConfirmacaoAbate::ChaveSequencia(
      AcessoTela::DataAbate(t),
      IgualTexto(AcessoTela::ParametrosTela(t).tipo_sequencia_abate, "E") ? AcessoTela::ParametrosTela(t).defaultCompany.ToInt64() : 0));
  std::vector<std::string> vistos;
  services_.onPaintNow = [&] {
    vistos.push_back(t.LinhaMensagemTecnica().caption);
    if (o.InTransaction()) o.Rollback();  // the other station finishes
  };
  t.ProcessaLeitura("1053100012345671");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(vistos, std::vector<std::string>{"Aguardando outra estação concluir a confirmação..."});
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(Registros().RecordCount(), 1);
  // Alone on the day, a station never says it waits.
  vistos.clear();
  t.ProcessaLeitura("1053100012345682");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "CONFIRMADO!");
  EXPECT_TRUE(vistos.empty());
}

// Each check refuses with its message and colour and arms the step that supplies what is
// missing; nothing is written.
TEST_P(Confirmacao, EachCheckNamesWhatIsMissingAndArmsItsStep) {
  struct Caso {
    const char* colunas;
    const char* valores;
    int lote;                           // 0: none chosen
    std::vector<std::string> leituras;  // before the confirmation
    const char* mensagem;
    int passo;
    forms::Color cor;
  };
  const std::string semDados = "1053100012345693";  // a document without sex, age or breed
  const Caso casos[] = {
      {"", "", 0, {}, "Selecione o LOTE para poder CONFIRMAR!", passo::Lote, forms::colors::White},
      {"", "", 101, {}, "Informe o BRINCO para poder CONFIRMAR!", passo::Brinco, forms::colors::White},
      {"PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE", "1, 'C'", 101, {"1053100012345671"},
       "Informe o CRACHÁ para poder CONFIRMAR!", passo::Cracha, forms::colors::White},
      {"PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, MODO_DESCLASSIFICACAO_RASTREAB", "1, 'E', 2",
       101, {semDados}, "Informe o SEXO para poder CONFIRMAR!", passo::Sexo, forms::colors::White},
      {"PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, MODO_DESCLASSIFICACAO_RASTREAB", "1, 'E', 2",
       101, {semDados, "S1"}, "Informe a IDADE para poder CONFIRMAR!", passo::Idade, forms::colors::White},
      {"MODO_DESCLASSIFICACAO_RASTREAB, OBRIGA_RACA_PRIMEIRO_PONTO", "2, 1", 101, {semDados},
       "Informe a RAÇA para poder CONFIRMAR!", passo::Raca, forms::colors::White},
      {"MODO_DESCLASSIFICACAO_RASTREAB, INFORMAR_VEICULO_PONTO1", "2, 1", 101, {"1053100012345671"},
       "Informe o CARIMBO para poder CONFIRMAR!", passo::Carimbo, forms::colors::Red},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensagem);
    Sql("DELETE FROM MORVA_PEC.PARAMETROS");
    Sql("DELETE FROM MORVA_PEC.DIA WHERE ID_DIA = 4");
    Sql("INSERT INTO MORVA_PEC.DIA (ID_DIA, ID_GTA, NUMERO_DIA, DESCLASSIFICADO) VALUES (4, 1, '" + semDados + "', 0)");
    Parametros(c.colunas, c.valores);
    auto& t = Abre();
    DialogoEscolhe(c.lote);
    t.Type(forms::vk::F1 + 2);
    for (const std::string& l : c.leituras) t.ProcessaLeitura(l);
    AcessoTela::btnConfirmaClick(t);
    EXPECT_EQ(Mensagem(), c.mensagem) << t.LinhaMensagemTecnica().caption;
    EXPECT_EQ(Passo(), c.passo);
    EXPECT_EQ(CorMensagem(), c.cor);
    EXPECT_EQ(Registros().RecordCount(), 0);
    EXPECT_FALSE(Db().InTransaction());
  }
}

// A COMMIT the database refuses (here a deferred constraint the record's insert breaks) leaves
// nothing written, the animal on the screen and the session clean: the next confirmation works.
TEST_P(Confirmacao, ARefusedCommitLeavesTheAnimalAndTheNextConfirmationWorks) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  const bool pg = GetParam() == "postgres";
  Sql("CREATE TABLE MORVA_PEC.T_PAI (ID NUMBER(10) NOT NULL PRIMARY KEY)");
  Sql("CREATE TABLE MORVA_PEC.T_FILHO (ID NUMBER(10) REFERENCES MORVA_PEC.T_PAI (ID) DEFERRABLE INITIALLY DEFERRED)");
  if (pg) {
    Sql("CREATE FUNCTION morva_pec.t_recusa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "INSERT INTO morva_pec.t_filho VALUES (999); RETURN NEW; END; $$");
    Sql("CREATE TRIGGER t_recusa AFTER INSERT ON morva_pec.registro_abate FOR EACH ROW "
        "EXECUTE FUNCTION morva_pec.t_recusa()");
  } else {
    // A trigger's body has its own semicolons: straight to SQLite.
    auto& sqlite = dynamic_cast<db::SqliteConnection&>(Db());
    ASSERT_EQ(sqlite3_exec(sqlite.handle(),
                           "CREATE TRIGGER T_RECUSA AFTER INSERT ON MORVA_PEC__REGISTRO_ABATE BEGIN "
                           "INSERT INTO MORVA_PEC__T_FILHO VALUES (999); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");
  AcessoTela::btnConfirmaClick(t);
  EXPECT_NE(Mensagem(), "CONFIRMADO!");
  EXPECT_EQ(t.LinhaMensagemTecnica().caption.rfind("Mensagem Técnica: ", 0), 0u) << t.LinhaMensagemTecnica().caption;
  EXPECT_NE(UpperAscii(t.LinhaMensagemTecnica().caption).find("FOREIGN KEY"), std::string::npos)
      << t.LinhaMensagemTecnica().caption;
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(Registros().RecordCount(), 0);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  Sql(pg ? "DROP TRIGGER t_recusa ON morva_pec.registro_abate" : "DROP TRIGGER T_RECUSA");
  AcessoTela::btnConfirmaClick(t);
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(Registros().RecordCount(), 1);
}

// The server drops the station's session while the confirmation waits for EcoTrace (a server
// restarted under a running line): nothing of the animal stays, the technical line says what
// happened, and the same screen confirms it at the next try.
TEST_P(Confirmacao, ASessionDroppedInTheMiddleLeavesNothingAndTheScreenGoesOn) {
  if (GetParam() != "postgres") GTEST_SKIP() << "only a server drops sessions";
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  sim::EcoTraceSim servico;
  sim::Answer lento;
  lento.body = R"({"success":true,"msg":"Recebido"})";
  lento.delayMs = 300;
  servico.SetAnswer("/api/EnviaCorrelacionamentoAbate", lento);
  const std::string url = "http://127.0.0.1:" + std::to_string(servico.Start());
  ConfiguraEcoTrace(url);
  auto& t = ComLote();
  t.ProcessaLeitura("1053100012345671");
  t.ProcessaLeitura("S2");
  const int64_t pid = Db().Query("SELECT pg_backend_pid() PID").FieldValue("PID").ToInt64();
  auto outra = database_->Open();
  // Drops the session as soon as the correlation reaches the service.
  std::thread derruba([&] {
    for (int i = 0; i < 2000; ++i) {
      for (const auto& r : servico.Requests())
        if (r["path"] == "/api/EnviaCorrelacionamentoAbate") {
          outra->Query("SELECT pg_terminate_backend(CAST(:P AS INTEGER), 10000) K", {{"P", Value(pid)}});
          return;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  derruba.join();
  EXPECT_NE(Mensagem(), "CONFIRMADO!");
  EXPECT_EQ(t.LinhaMensagemTecnica().caption.rfind("Mensagem Técnica: ", 0), 0u) << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(outra->Query("SELECT COUNT(*) N FROM MORVA_PEC.REGISTRO_ABATE").FieldValue("N").ToInt64(), 0);
  EXPECT_EQ(outra->Query("SELECT COUNT(*) N FROM MORVA_PEC.HISTORICO_ANOMALIA").FieldValue("N").ToInt64(), 0);
  EXPECT_EQ(Componente<forms::TEdit>(t, "edtBrinco").Text(), "1053100012345671");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(Registros().RecordCount(), 1);
  EXPECT_EQ(Anomalias(), "S#D.I.A./CAL/NE ");
}

// Another station fills the lot while this screen holds its animal: the confirmation,
// refused under the lock, says so in red, shows the lot's count, arms F3 and writes nothing.
TEST_P(Confirmacao, ALotAnotherStationFilledIsRefusedInRedWithNothingWritten) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB", "2");
  auto& t = ComLote(102);  // 5 heads
  t.ProcessaLeitura("1055000054321091");
  ASSERT_TRUE(Componente<forms::TButton>(t, "btnConfirma").enabled) << Mensagem();
  for (int i = 1; i <= 5; ++i) Abatido(700 + i, 12, i);
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "LOTE ENCERRADO!");
  EXPECT_EQ(CorMensagem(), forms::colors::Red);
  EXPECT_EQ(Passo(), passo::Lote);
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblQuantidade").caption, "5 - 5");
  EXPECT_FALSE(Componente<forms::TButton>(t, "btnConfirma").enabled);
  EXPECT_EQ(Registros().RecordCount(), 5);
  EXPECT_EQ(Anomalias(), "");
  EXPECT_FALSE(Db().InTransaction());
}

// Schedule mode: an ear tag read on a screen whose lot another station has just completed is
// looked up in the lot the schedule now gives, which the screen shows.
TEST_P(Confirmacao, InScheduleModeAReadingFollowsTheScheduleWhenTheLotWasCompleted) {
  Parametros("MODO_DESCLASSIFICACAO_RASTREAB, UTILIZA_SEQ_ESCALA_ABATE", "2, 1");
  auto& t = Abre();
  ASSERT_TRUE(t.Operacao().selecionouLoteAbate);
  ASSERT_EQ(t.Registro().idLoteAbate.ToInt64(), 11);
  for (int i = 1; i <= 10; ++i) Abatido(700 + i, 11, i);  // another station completes lot 101
  if (Passo() != passo::Brinco) t.Type(forms::vk::F1 + 1);
  t.ProcessaLeitura("1055000054321091");  // lot 102's document
  EXPECT_EQ(Mensagem(), "Brinco OK") << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(t.Registro().idLoteAbate.ToInt64(), 12);
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblQuantidade").caption, "0 - 5");
  EXPECT_EQ(Componente<forms::TLabel>(t, "lblSequenciaAbate").caption, "11");
  t.ProcessaLeitura("900000");
  EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  const DataSet r = Db().Query("SELECT ID_LOTE_ABATE, SEQUENCIA_ABATE, ID_DIA FROM MORVA_PEC.REGISTRO_ABATE "
                               "WHERE NUMERO_BRINCO = '1055000054321091'");
  ASSERT_EQ(r.RecordCount(), 1);
  EXPECT_EQ(r.FieldValue("ID_LOTE_ABATE").ToInt64(), 12);
  EXPECT_EQ(r.FieldValue("SEQUENCIA_ABATE").ToInt64(), 11);
  EXPECT_EQ(r.FieldValue("ID_DIA").ToInt64(), 3);
}

MORVA_INSTANTIATE_BACKENDS(Confirmacao);

}  // namespace
}  // namespace morva::controlpoint
