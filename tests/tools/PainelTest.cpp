// The supervisor's panel: its data against the database's own rows, on both backends, and the
// web service as a browser and a script reach it.
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "hostdb/DemoPlant.h"
#include "hostdb/HostDatabase.h"
#include "platform/core/DataSet.h"
#include "platform/db/Connection.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-painel/PainelDados.h"
#include "tools/morva-painel/PainelHtml.h"
#include "tools/morva-painel/ServidorPainel.h"

namespace morva {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Fixed demo day that the tests are built around. The plant is loaded with two days, so the day
// before this one is a finished day and this one has just begun.
const DateTime kDia = DateTime::FromDate(2026, 3, 10);
// DateTime counts days, so a time of day is added as a fraction: 08:10 is 29400 s / 86400.0, about
// 0.3403. The divisor is a double, since an integer division would give 0 for any time before
// midnight.
DateTime Hora(int h, int m, int s = 0) { return DateTime(kDia.Days() + (h * 3600 + m * 60 + s) / 86400.0); }

// The demo plant of 120 heads a day: each company's records every 8 minutes from 07:00, and
// on the demo day three of each company's first lot (07:00, 07:08, 07:16).
class PainelDb : public test::BackendTest {
 protected:
  // A skip raised in the base SetUp only leaves that function, so it has to be tested here before
  // the database is touched.
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    c_ = database_->OpenRaw();
    // Two days of 120 heads, shared by two companies: 60 records each on the day before, which is
    // where the 60s asserted further down come from.
    hostdb::DemoOptions o;
    o.date = kDia;
    o.days = 2;
    o.animalsPerDay = 120;
    hostdb::LoadDemoPlant(*c_, o);
  }
  // First column of the first row as an integer. The expected figures come from plain SQL through
  // here, independent of the panel's own queries.
  int64_t Conta(const std::string& sql, const db::Params& p = {}) { return c_->Query(sql, p).FieldValue(0).ToInt64(); }
  // Finds a lot's key by number and demo day together. Lots of the day before are not reachable
  // through it.
  Value Lote(int numero) {
    return c_->Query("SELECT ID_LOTE_ABATE FROM MORVA_PEC.LOTE_ABATE WHERE NUMERO_LOTE = :N AND DATA = :D",
                     {{"N", Value(int64_t{numero})}, {"D", Value(kDia)}})
        .FieldValue(0);
  }
  // Builds the report identifier with the panel's own function, from the lot's purchase order and
  // schedule position. The sequence is not looked up, so a test can name an animal that has no
  // record.
  std::string Identificador(int numeroLote, int64_t sequencia) {
    DataSet l = c_->Query("SELECT ID_ORDEM_COMPRA_GADO, SEQUENCIA FROM MORVA_PEC.LOTE_ABATE WHERE NUMERO_LOTE = :N "
                          "AND DATA = :D",
                          {{"N", Value(int64_t{numeroLote})}, {"D", Value(kDia)}});
    return painel::IdentificadorRelato(l.FieldValue(0).ToText(), l.FieldValue(1).ToText(), sequencia);
  }
  // Adds one slaughter record on the demo day, with the company fixed at 2 and the ear tag derived
  // from the key: id 9001 gives BR9001. The lot number has to exist on that day, because Lote
  // resolves it.
  void Registro(int64_t id, int numeroLote, int64_t sequencia, const DateTime& hora, const std::string& estacao,
                const std::string& resultado) {
    c_->Execute("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, NUMERO_BRINCO, "
                "ID_LOTE_ABATE, SEQUENCIA_ABATE, RESULTADO_CLASSIFICACAO, DATA_HORA_REGISTRO, ESTACAO) "
                "VALUES (:ID, :D, 2, :B, :L, :S, :R, :H, :E)",
                {{"ID", Value(id)}, {"D", Value(kDia)}, {"B", Value("BR" + std::to_string(id))},
                 {"L", Lote(numeroLote)}, {"S", Value(sequencia)}, {"R", Value(resultado)}, {"H", Value(hora)},
                 {"E", Value(estacao)}});
  }
  // Hangs an anomaly on a record inserted earlier; only the reason varies between calls. Calling
  // it twice for one record gives an animal with two anomalies.
  void Anomalia(int64_t id, int64_t registro, const std::string& motivo) {
    c_->Execute("INSERT INTO MORVA_PEC.HISTORICO_ANOMALIA (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, "
                "MOTIVO_DESCLASSIFICACAO, PONTO_CONTROLE, RESULTADO_CLASSIFICACAO) VALUES (:I, :R, :M, 'CAL', 'NE')",
                {{"I", Value(id)}, {"R", Value(registro)}, {"M", Value(motivo)}});
  }
  // Adds a row to the integration log. The INSERT takes its resource key from a SELECT by name, so
  // an unknown resource name inserts nothing and raises no error. The moment is stored twice, as
  // text in DATA_HORA and as a date in DATA_REGISTRO.
  void Log(int64_t id, const std::string& identificador, const std::string& situacao, const std::string& mensagem,
           const DateTime& quando, const std::string& recurso = "EnviaCorrelacionamentoAbate") {
    c_->Execute("INSERT INTO MORVA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, DATA_HORA, "
                "IDENTIFICADOR, SITUACAO, MENSAGEM_RETORNO, DATA_REGISTRO) SELECT :I, R.ID_INTEGRACAO_RECURSO, :DH, "
                ":ID, :S, :M, :Q FROM MORVA_MAT.INTEGRACAO_RECURSO R WHERE R.NOME_RECURSO = :N",
                {{"I", Value(id)}, {"DH", Value(quando.Format("dd/mm/yyyy  hh:nn:ss"))}, {"ID", Value(identificador)},
                 {"S", Value(situacao)}, {"M", Value(mensagem)}, {"Q", Value(quando)}, {"N", Value(recurso)}});
  }
  // The day of a company as the panel reads it, at 08:10 of the demo day.
  json Dia(int empresa, const DateTime& dia = kDia) { return painel::PainelDados(*c_).Dia(dia, empresa, Hora(8, 10)); }

  // Used to arrange rows and to read expected values. As a member of the derived fixture it is
  // destroyed before the base fixture's members.
  std::unique_ptr<db::Connection> c_;
};

TEST_P(PainelDb, LotsInScheduleOrderWithTheirCountsAndTheLotInProgress) {
  const json d = Dia(2);
  // ASSERT rather than EXPECT, because entries 0 and 1 are indexed below and operator[] past the
  // end of a const json array is undefined.
  ASSERT_GE(d["lotes"].size(), 2u);
  // Starting from 0 also requires the first lot's schedule position to be positive.
  int64_t escala = 0, seqAnterior = 0;
  for (const json& l : d["lotes"]) {
    EXPECT_GT(l["sequencia"].get<int64_t>(), seqAnterior);  // schedule order
    seqAnterior = l["sequencia"].get<int64_t>();
    const Value id(l["id"].get<int64_t>());
    // A lot's heads are the sum over its pens, since one lot may be spread over several rows of
    // LOTE_ABATE_CURRAL.
    EXPECT_EQ(l["cabecas"].get<int64_t>(),
              Conta("SELECT SUM(QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = :L", {{"L", id}}));
    EXPECT_EQ(l["abatidos"].get<int64_t>(),
              Conta("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = :L", {{"L", id}}));
    escala += l["cabecas"].get<int64_t>();
  }
  // The demo day's three records, 07:00, 07:08 and 07:16, sit in the first lot. That makes it the
  // one in progress, while the second has not begun.
  EXPECT_EQ(d["lotes"][0]["abatidos"], 3);
  EXPECT_EQ(d["lotes"][0]["emAndamento"], true);
  EXPECT_EQ(d["lotes"][1]["emAndamento"], false);
  EXPECT_EQ(d["loteEmAndamento"]["numero"], d["lotes"][0]["numero"]);
  EXPECT_EQ(d["total"]["abatidos"], 3);
  // The day's schedule total has to agree with the lots listed, so a lot dropped from the list or
  // counted twice shows up here.
  EXPECT_EQ(d["total"]["escala"], escala);
  EXPECT_EQ(d["empresaNome"], c_->Query("SELECT NOME_FANTASIA FROM MORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 2")
                                  .FieldValue(0)
                                  .ToText());

  // A full day: every lot full, none in progress; company 1's lots are not company 2's.
  const json ontem = Dia(2, DateTime(kDia.Days() - 1));
  // With no lot half done the field is present but null, so a reader has to test for null before
  // taking its number.
  EXPECT_TRUE(ontem["loteEmAndamento"].is_null());
  EXPECT_EQ(ontem["total"]["abatidos"], ontem["total"]["escala"]);
  for (const json& l : Dia(1)["lotes"]) EXPECT_EQ(l["numero"].get<std::string>()[0], '1');
}

TEST_P(PainelDb, PacePerQuarterHourAndTheLastHour) {
  // 07:00, 07:08, 07:16 (the plant's), 08:05 (added); now 08:10.
  Registro(9001, 201, 4, Hora(8, 5), "LINHA-07", "EX");
  // Dia returns a temporary, so the member is copied out by value; a reference into it would
  // dangle after this statement.
  const json r = Dia(2)["ritmo"];
  EXPECT_EQ(r["minutosPorFaixa"], 15);
  // Bands start on the quarter hour: 07:00 and 07:08 fall in the first, 07:16 in the second. The
  // empty bands between are kept with zero, so the chart shows a pause as a gap instead of closing
  // it up.
  const json esperado = json::array({{{"inicio", "07:00"}, {"animais", 2}}, {{"inicio", "07:15"}, {"animais", 1}},
                                     {{"inicio", "07:30"}, {"animais", 0}}, {{"inicio", "07:45"}, {"animais", 0}},
                                     {{"inicio", "08:00"}, {"animais", 1}}});
  EXPECT_EQ(r["faixas"], esperado);
  EXPECT_EQ(r["ultimaHora"], 2);  // after 07:10 up to 08:10: 07:16 and 08:05
  EXPECT_EQ(r["ultimaHoraAte"], "08:10");
  // A past day counts its last hour back from its last record.
  const json ontem = Dia(2, DateTime(kDia.Days() - 1))["ritmo"];
  // Sixty records 8 minutes apart end 59 * 8 = 472 minutes after 07:00, at 14:52. 472 / 15 is 31
  // and a remainder, so the last record falls in band index 31, the 32nd.
  EXPECT_EQ(ontem["faixas"].size(), 32u);  // 60 records, 07:00 to 14:52
  EXPECT_EQ(ontem["ultimaHoraAte"], "14:52");
  // The hour back from 14:52 starts after 13:52. The records at 13:56, 14:04 and so on to 14:52
  // are the last eight of the day.
  EXPECT_EQ(ontem["ultimaHora"], 8);  // 13:56 to 14:52
}

TEST_P(PainelDb, AnomaliesResultsAndLastRecordsWithTheirReasons) {
  // Sequence 21 in lot 202, later than the plant's own records, so it has to head the list of last
  // records and move the lot in progress from the first lot to 202.
  Registro(9001, 202, 21, Hora(8, 5), "LINHA-07", "NE");
  Anomalia(9101, 9001, "CONTUSAO");
  Anomalia(9102, 9001, "S#D.I.A.");
  const json d = Dia(2);
  // Newest first. The reference stays valid because d lives to the end of the test.
  const json& u = d["ultimos"][0];
  EXPECT_EQ(u["sequencia"], 21);
  EXPECT_EQ(u["brinco"], "BR9001");
  EXPECT_EQ(u["lote"], "202");
  EXPECT_EQ(u["estacao"], "LINHA-07");
  EXPECT_EQ(u["hora"], "08:05:00");
  // Both anomalies belong to one record, so they come as two reasons on a single row, not as the
  // same animal listed twice.
  EXPECT_EQ(u["motivos"], json::array({"CONTUSAO", "S#D.I.A."}));
  // Three records of the plant plus the one added.
  EXPECT_EQ(d["ultimos"].size(), 4u);
  // The lot of the newest record is in progress now.
  EXPECT_EQ(d["loteEmAndamento"]["numero"], "202");

  // Queried after the inserts, so it counts row 9101 together with whatever the demo plant holds
  // for the same reason.
  const int64_t antes = Conta("SELECT COUNT(*) FROM MORVA_PEC.HISTORICO_ANOMALIA H JOIN MORVA_PEC.REGISTRO_ABATE R "
                              "ON R.ID_REGISTRO_ABATE = H.ID_REGISTRO_ABATE WHERE R.DATA_ABATE = :D AND "
                              "R.CODIGO_EMPRESA = 2 AND H.MOTIVO_DESCLASSIFICACAO = 'CONTUSAO'",
                              {{"D", Value(kDia)}});
  // Stays 0 if the reason is missing from the list. The expected count is at least 1, so a missing
  // entry fails the comparison instead of passing unnoticed.
  int64_t contusao = 0;
  for (const json& m : d["anomalias"]["porMotivo"])
    if (m["motivo"] == "CONTUSAO") {
      contusao = m["quantidade"];
      EXPECT_FALSE(m["descricao"].get<std::string>().empty());
    }
  EXPECT_EQ(contusao, antes);
  // Guards the loop below: without it, a lot 202 absent from the list would skip the checks and
  // the test would still pass.
  bool achou = false;
  for (const json& l : d["anomalias"]["porLote"])
    if (l["lote"] == "202") {
      achou = true;
      // Animals and anomalies are counted apart: one animal with two reasons gives 1 and 2. A join
      // that counted rows for both would give 2 and 2.
      EXPECT_EQ(l["animaisComAnomalia"], 1);
      EXPECT_EQ(l["anomalias"], 2);
    }
  EXPECT_TRUE(achou);
  // Shares of the results add up to every record.
  int64_t soma = 0;
  // Each share is checked against the table, and the sum against the four records. The sum catches
  // a result that is left out, which the loop alone could not see.
  for (const json& r : d["resultados"]) {
    soma += r["quantidade"].get<int64_t>();
    EXPECT_EQ(r["quantidade"].get<int64_t>(),
              Conta("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = 2 "
                    "AND RESULTADO_CLASSIFICACAO = :R",
                    {{"D", Value(kDia)}, {"R", Value(r["resultado"].get<std::string>())}}));
  }
  EXPECT_EQ(soma, 4);
}

TEST_P(PainelDb, ReportsSentRefusedAndFailedFromTheLog) {
  // Three records exist for the company: sequence 1 is sent, sequence 2 fails twice, sequence 3
  // has no valid report. The other rows are near misses that must not change those states.
  Log(1, Identificador(201, 1), "Executada", "Recebido", Hora(7, 0));
  // First of two tries for sequence 2. The later row decides the animal's state, so this one
  // counts only as a failure.
  Log(2, Identificador(201, 2), "Falha na Execução", "Socket Error - Servidor não Localizado", Hora(7, 24));
  // The latest word on sequence 2 is a refusal by content, so the animal is listed as refused,
  // with this message.
  Log(3, Identificador(201, 2), "Falha na Execução", "CNPJ do produtor inválido", Hora(7, 25));
  Log(4, Identificador(201, 9), "Falha na Execução", "tempo esgotado", Hora(7, 30));  // rolled back, no record
  // The identifier comes from a lot of company 1, so this row must not add to company 2's
  // failures.
  Log(5, Identificador(101, 1), "Falha na Execução", "da outra empresa", Hora(7, 31));
  // A success for sequence 3, but at noon of the day before. Counting it would turn semRelato from
  // 1 to 0.
  Log(6, Identificador(201, 3), "Executada", "Recebido", DateTime(kDia.Days() - 1 + 0.5));  // another day
  // Right day and right animal, but another operation. It too must leave sequence 3 without a
  // report.
  Log(7, Identificador(201, 3), "Executada", "outra operação", Hora(7, 50), "EnviaPesoCarcaca");
  const json r = Dia(2)["relatos"];
  // Sent, refused and without report partition the three records, 1 + 1 + 1. Failures are counted
  // per try, outside that sum.
  EXPECT_EQ(r["enviados"], 1);
  EXPECT_EQ(r["recusados"], 1);
  EXPECT_EQ(r["semRelato"], 1);  // sequence 3
  EXPECT_EQ(r["falhas"], 2);     // the first try of 2, and 9
  ASSERT_EQ(r["listaRecusados"].size(), 1u);
  EXPECT_EQ(r["listaRecusados"][0]["sequencia"], 2);
  EXPECT_EQ(r["listaRecusados"][0]["mensagem"], "CNPJ do produtor inválido");
  ASSERT_EQ(r["listaFalhas"].size(), 2u);
  // The try at 07:30 comes before the one at 07:24.
  EXPECT_EQ(r["listaFalhas"][0]["mensagem"], "tempo esgotado");  // newest first
}

// A lot's reports are found by its order and schedule position, whatever its head count: on
// the day before the demo day no lot's order number equals its heads.
TEST_P(PainelDb, ReportsOfEveryLotOfAPastDayAreCounted) {
  const DateTime ontem(kDia.Days() - 1);
  // Reads order, position and sequence for the day itself, because the Identificador helper only
  // looks up lots of the demo day.
  const DataSet r = c_->Query(
      "SELECT L.ID_ORDEM_COMPRA_GADO, L.SEQUENCIA, R.SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE R JOIN "
      "MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE WHERE R.DATA_ABATE = :D AND R.CODIGO_EMPRESA = 2 "
      "ORDER BY R.SEQUENCIA_ABATE",
      {{"D", Value(ontem)}});
  // Fixes the number of rows first: with an empty result the loop would log nothing and the test
  // would prove little.
  ASSERT_EQ(r.RecordCount(), 60);
  // One accepted report per record, stamped at noon of that same day so that the day's filter
  // takes it in. A wrongly built identifier for even one lot would leave some of its animals in
  // semRelato.
  for (int i = 0; i < r.RecordCount(); ++i)
    Log(100 + i, painel::IdentificadorRelato(r.ValueAt(i, 0).ToText(), r.ValueAt(i, 1).ToText(), r.ValueAt(i, 2).ToInt64()),
        "Executada", "Recebido", DateTime(ontem.Days() + 0.5));
  const json d = Dia(2, ontem)["relatos"];
  EXPECT_EQ(d["enviados"], 60);
  EXPECT_EQ(d["semRelato"], 0);
}

TEST_P(PainelDb, VersionChangesWithARecordAnAnomalyAndALogRowOnly) {
  // One object for the whole test, so a version remembered from the first call would fail the
  // comparisons that follow.
  painel::PainelDados dados(*c_);
  const std::string v0 = dados.Versao(kDia, 2);
  // Reading twice with no write between gives the same text; otherwise a page comparing versions
  // would see a change each time it asked.
  EXPECT_EQ(dados.Versao(kDia, 2), v0);
  Registro(9001, 201, 4, Hora(8, 5), "LINHA-07", "EX");
  const std::string v1 = dados.Versao(kDia, 2);
  EXPECT_NE(v1, v0);
  Anomalia(9101, 9001, "CONTUSAO");
  const std::string v2 = dados.Versao(kDia, 2);
  EXPECT_NE(v2, v1);
  Log(1, Identificador(201, 4), "Executada", "Recebido", Hora(8, 5));
  // Compared with v2, the state just before the log row, so this row alone has to account for the
  // change.
  EXPECT_NE(dados.Versao(kDia, 2), v2);
  // The day is part of what the version stands for: two days never share one here, even with the
  // database unchanged.
  EXPECT_NE(dados.Versao(DateTime(kDia.Days() - 1), 2), dados.Versao(kDia, 2));
}

// The "enviar depois" queue of the company: rows by state, and a row out with a sender shown
// with who has it and until when; the page follows a claim.
TEST_P(PainelDb, TheQueueShowsARowOutWithItsLease) {
  // Rows are added and changed between calls on this object, so its answers have to follow the
  // database.
  painel::PainelDados dados(*c_);
  // An empty queue reports 0 and not null.
  EXPECT_EQ(dados.Fila(2)["pendentes"], 0);
  // Adds one queue row. The id also serves as record key, sequence and minute of creation, so row
  // 1 is created at 07:01. The next try is set to the creation time, and the tries to 1.
  auto saida = [&](int id, int empresa, const char* situacao, const Value& por, const Value& ate) {
    c_->Execute("INSERT INTO MORVA_MAT.ECOTRACE_SAIDA (ID_ECOTRACE_SAIDA, DATA_ABATE, CODIGO_EMPRESA, "
                "ID_REGISTRO_ABATE, IDENTIFICADOR, SITUACAO, TENTATIVAS, DATA_CRIACAO, PROXIMA_TENTATIVA, "
                "ENVIANDO_POR, ENVIANDO_ATE) VALUES (:I, :D, :E, :I, :ID, :S, 1, :C, :C, :P, :A)",
                {{"I", Value(id)}, {"D", Value(kDia)}, {"E", Value(empresa)},
                 {"ID", Value(Identificador(201, id))}, {"S", Value(situacao)}, {"C", Value(Hora(7, id))},
                 {"P", por}, {"A", ate}});
  };
  saida(1, 2, "pendente", Value::Null(), Value::Null());
  saida(2, 2, "pendente", Value::Null(), Value::Null());
  saida(3, 2, "recusada", Value::Null(), Value::Null());
  // Without a filter by company the pending count below would be 2.
  saida(4, 1, "pendente", Value::Null(), Value::Null());  // another company's
  // A row already sent belongs to none of the four counts checked below.
  saida(5, 2, "enviada", Value::Null(), Value::Null());
  const std::string v0 = dados.Versao(kDia, 2);
  // Claims row 1 as a sender would. No row is added or removed, so a version built from row counts
  // alone would miss it.
  c_->Execute("UPDATE MORVA_MAT.ECOTRACE_SAIDA SET SITUACAO = 'enviando', ENVIANDO_POR = 'linha-3:4242:1', "
              "ENVIANDO_ATE = :A WHERE ID_ECOTRACE_SAIDA = 1",
              {{"A", Value(Hora(8, 13))}});
  EXPECT_NE(dados.Versao(kDia, 2), v0);
  const json f = Dia(2)["relatos"]["fila"];
  // Row 2 is still pending, row 1 is out, row 3 is refused.
  EXPECT_EQ(f["pendentes"], 1);
  EXPECT_EQ(f["enviando"], 1);
  EXPECT_EQ(f["recusadas"], 1);
  EXPECT_EQ(f["incompletas"], 0);
  // The creation time of row 1, which is out with a sender, and not 07:02 of the pending row 2: a
  // claimed row still counts as waiting.
  EXPECT_EQ(f["maisAntiga"], "10/03/2026 07:01:00");
  ASSERT_EQ(f["listaEnviando"].size(), 1u);
  EXPECT_EQ(f["listaEnviando"][0]["por"], "linha-3:4242:1");
  EXPECT_EQ(f["listaEnviando"][0]["ate"], "10/03/2026 08:13:00");
  // The same data rendered to HTML: the identifier, the holder, the tries and the end of the lease
  // have to reach the page, not just the JSON.
  const std::string html = painel::Conteudo(Dia(2), "v");
  EXPECT_NE(html.find("Enviando " + Identificador(201, 1) + " (linha-3:4242:1, tentativa 1), prazo até 10/03/2026 "
                      "08:13:00"),
            std::string::npos)
      << html;
}

TEST_P(PainelDb, CsvHoldsEveryRecordOfTheDay) {
  // The station both starts with '=' and holds the separator, so a single cell needs the
  // apostrophe and the quotes.
  Registro(9001, 201, 4, Hora(8, 5), "=LINHA;07", "NE");
  Anomalia(9101, 9001, "CONTUSAO");
  const std::string csv = painel::PainelDados(*c_).Csv(kDia, 2);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Sequência;Brinco;Lote;Resultado;Estação;Data;Hora;Anomalias");
  size_t linhas = 0;
  // Counts line ends, stepping 2 past each CRLF. Reaching five also means the last record ends
  // with one.
  for (size_t p = csv.find("\r\n"); p != std::string::npos; p = csv.find("\r\n", p + 2)) ++linhas;
  EXPECT_EQ(linhas, 5u);  // header and four records
  // The apostrophe goes inside the quotes: outside them it would stop the quotes from opening the
  // field, and the ';' would split it.
  EXPECT_NE(csv.find("4;BR9001;201;NE;\"'=LINHA;07\";10/03/2026;08:05:00;CONTUSAO\r\n"), std::string::npos) << csv;
}

// A cell a spreadsheet would read as a formula (OWASP's list: =, +, -, @, TAB, CR at its
// start) is kept as text by a leading apostrophe.
TEST_P(PainelDb, CsvCellsNeverStartAFormula) {
  // Station as stored and cell as expected. The carriage return case is also quoted, since it
  // holds a line-break character; the tab case is not. The last two show that '-' or '=' further
  // in is left alone.
  const struct {
    std::string estacao, celula;
  } casos[] = {
      {"=1+1", "'=1+1"},           {"+55 11", "'+55 11"},     {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},   {"\t=1+1", "'\t=1+1"},     {"\r=1+1", "\"'\r=1+1\""},
      {"LINHA-07", "LINHA-07"},    {"A=1", "A=1"},
  };
  // Key and sequence advance together from 9001 and 4, and are reset before the second loop so
  // that it rebuilds the same pairs.
  int64_t id = 9001, sequencia = 4;
  for (const auto& c : casos) Registro(id++, 201, sequencia++, Hora(8, 5), c.estacao, "NE");
  const std::string csv = painel::PainelDados(*c_).Csv(kDia, 2);
  id = 9001;
  sequencia = 4;
  for (const auto& c : casos) {
    // The closing ';' makes the match cover the whole cell. The first case looks for
    // 4;BR9001;201;NE;'=1+1; in the text.
    const std::string linha = std::to_string(sequencia++) + ";BR" + std::to_string(id++) + ";201;NE;" + c.celula + ";";
    EXPECT_NE(csv.find(linha), std::string::npos) << c.celula << "\n" << csv;
  }
}

TEST_P(PainelDb, ADatabaseOfAnOlderBuildGetsTheRecordsTimeAndStation) {
  // Takes the table back to its older shape by dropping the two columns the panel reads for time
  // and station.
  c_->Execute("ALTER TABLE MORVA_PEC.REGISTRO_ABATE DROP COLUMN ESTACAO");
  c_->Execute("ALTER TABLE MORVA_PEC.REGISTRO_ABATE DROP COLUMN DATA_HORA_REGISTRO");
  // Shows that the columns are really needed; otherwise the upgrade below would have nothing to
  // prove.
  EXPECT_ANY_THROW(Dia(2));
  hostdb::UpgradeRecordColumns(*c_);
  hostdb::UpgradeRecordColumns(*c_);  // once is enough; again changes nothing
  const json d = Dia(2);
  // The upgrade keeps the existing rows. Their time is unknown, so it is served as null instead of
  // an invented hour.
  EXPECT_EQ(d["total"]["abatidos"], 3);
  EXPECT_TRUE(d["ultimos"][0]["hora"].is_null());
  Registro(9001, 201, 4, Hora(8, 5), "LINHA-07", "EX");
  EXPECT_EQ(Dia(2)["ultimos"][0]["estacao"], "LINHA-07");
}

// The service over HTTP: the JSON it serves is the data's, pages and CSV are there, and the
// token, when set, is asked of every request and never shown.
class PainelHttp : public PainelDb {
 protected:
  // Starts a service over the test's database and a client for it. It is called by each test and
  // not from SetUp, because the token and limits have to be set before the service is built.
  void Inicia(const std::string& token = "", const painel::LimitesPortao& limites = {}) {
    painel::OpcoesPainel o;
    o.limites = limites;
    // The service gets connection parameters, not c_, so it reads the database through a
    // connection of its own.
    o.banco = database_->params();
    // Port 0 lets the system choose a free one, so tests running side by side do not collide.
    // Inicia returns the port chosen, which is why the client is made last.
    o.porta = 0;
    o.token = token;
    o.empresa = 2;
    // The same 08:10 that Dia uses. With the real clock the served pace would differ from the
    // expected one, and today would not be the demo day.
    o.relogio = [] { return Hora(8, 10); };
    servidor_ = std::make_unique<painel::ServidorPainel>(o);
    porta_ = servidor_->Inicia();
    cliente_ = std::make_unique<httplib::Client>("127.0.0.1", porta_);
  }
  // Runs also when SetUp skipped, so the service may be null. It is stopped before the base
  // fixture tears down, while its database is still there.
  void TearDown() override {
    if (servidor_) servidor_->Para();
    PainelDb::TearDown();
  }
  std::unique_ptr<painel::ServidorPainel> servidor_;
  std::unique_ptr<httplib::Client> cliente_;
  int porta_ = 0;
};

TEST_P(PainelHttp, ServesTheDaysJsonPageFragmentAndCsv) {
  Inicia();
  // Inserted after the service has started, so the answers have to come from a fresh read.
  Registro(9001, 201, 4, Hora(8, 5), "LINHA-07", "EX");
  auto r = cliente_->Get("/api/dia");  // today (the service's clock) and its default company
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  json servido = json::parse(r->body);
  // The service adds the version to the day's data. It is checked, then erased, because
  // PainelDados::Dia does not return it.
  EXPECT_EQ(servido["versao"], painel::PainelDados(*c_).Versao(kDia, 2));
  servido.erase("versao");
  EXPECT_EQ(servido, Dia(2));
  // Both parameters override the defaults: the other company on the finished day, with its 60
  // records.
  r = cliente_->Get("/api/dia?dia=2026-03-09&empresa=1");
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["total"]["abatidos"], 60);

  r = cliente_->Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // rfind with position 0 can only match at the start, so this is a test of the prefix.
  EXPECT_EQ(r->body.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(r->body.find("<td class=\"brinco\"><a href=\"animal?registro=9001\">BR9001</a></td>"), std::string::npos);
  EXPECT_NE(r->body.find("<svg class=\"grafico\""), std::string::npos);
  const json& lote = servido["lotes"][0];
  // The three records of the plant plus the one added above; the page has to show the same count
  // next to the lot's heads.
  EXPECT_EQ(lote["abatidos"], 4);
  EXPECT_NE(r->body.find("4 / " + lote["cabecas"].dump()), std::string::npos) << "the lot's count";
  r = cliente_->Get("/conteudo");
  ASSERT_TRUE(r);
  // The fragment is the content element alone, with no document around it, and carries its version
  // in an attribute.
  EXPECT_EQ(r->body.rfind("<div id=\"conteudo\" data-versao=\"", 0), 0u);
  r = cliente_->Get("/registros.csv?dia=2026-03-10&empresa=2");
  ASSERT_TRUE(r);
  // With a UTF-8 byte-order mark first, so that a spreadsheet shows "Sequência" as written.
  EXPECT_EQ(r->body, "\xEF\xBB\xBF" + painel::PainelDados(*c_).Csv(kDia, 2));
  // The file name carries the day and company asked for, so downloads of several days stay apart.
  EXPECT_NE(r->get_header_value("Content-Disposition").find("registros-2026-03-10-empresa-2.csv"), std::string::npos);
  for (const char* css_js : {"/painel.css", "/painel.js"}) {
    r = cliente_->Get(css_js);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << css_js;
  }
}

TEST_P(PainelHttp, RefusesBadRequestsWithAClearAnswer) {
  Inicia();
  // A day in the wrong format, a day that does not exist, a company that is not a number, and one
  // of ten digits. 1234567890 would still fit a 32-bit int, so its refusal does not rest on
  // overflow.
  const struct {
    const char* caminho;
    int status;
  } casos[] = {{"/api/dia?dia=10/03/2026", 400}, {"/api/dia?dia=2026-02-30", 400}, {"/api/dia?empresa=x", 400},
               {"/api/dia?empresa=1234567890", 400}, {"/?dia=ontem", 400}, {"/nada", 404}};
  for (const auto& c : casos) {
    auto r = cliente_->Get(c.caminho);
    // An empty result means there was no HTTP answer, so it has to be ruled out before the status
    // is read.
    ASSERT_TRUE(r) << c.caminho;
    EXPECT_EQ(r->status, c.status) << c.caminho;
  }
  auto r = cliente_->Post("/api/dia", "", "text/plain");
  ASSERT_TRUE(r);
  // The path exists but not for POST, hence 405 where an unknown path gives 404.
  EXPECT_EQ(r->status, 405);
}

TEST_P(PainelHttp, TokenIsAskedKeptInACookieAndNeverShown) {
  const std::string token = "um-token-bem-comprido-0123456789";
  Inicia(token);
  auto r = cliente_->Get("/api/dia");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  // The refusal must not repeat the token it was expecting.
  EXPECT_EQ(r->body.find(token), std::string::npos);
  r = cliente_->Get("/api/dia", {{"Authorization", "Bearer errado"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  r = cliente_->Get("/api/dia", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The address with the token: a cookie, and back to the address without it.
  r = cliente_->Get(("/?token=" + token + "&empresa=1").c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303);
  // Only the token is taken out of the query; the company chosen stays.
  EXPECT_EQ(r->get_header_value("Location"), "/?empresa=1");
  const std::string cookie = r->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  // A Location starting with two slashes is read by browsers as another host, so returning the
  // path as it came would send the user away. The answer falls back to the root.
  r = cliente_->Get(("//outro.exemplo/?token=" + token).c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get_header_value("Location"), "/");  // never to another site
  // A browser returns just the name and value, so the attributes after the first ';' are cut off
  // before the cookie is sent back.
  r = cliente_->Get("/?empresa=1", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.find(token), std::string::npos);
}

// A token as `head -c 24 /dev/urandom | base64` makes it, with '+', '/' and '=': compared as
// sent, whether the browser sends it as typed or percent-encoded.
TEST_P(PainelHttp, ATokenIsComparedAsSent) {
  const std::string token = "k+Tz/9aQ+um0Token/Comprido==";
  Inicia(token);
  // Otherwise the client would encode the path itself, and the two spellings below would not reach
  // the service as written.
  cliente_->set_url_encode(false);  // the address as typed, '+' and all
  // %2B, %2F and %3D are '+', '/' and '=', so both spellings decode to the same token.
  for (const std::string& enviado : {token, std::string("k%2BTz%2F9aQ%2Bum0Token%2FComprido%3D%3D")}) {
    SCOPED_TRACE(enviado);
    const auto r = cliente_->Get(("/?token=" + enviado).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
  }
  // A '+' read as a space is another token.
  const auto r = cliente_->Get("/?token=k%20Tz/9aQ%20um0Token/Comprido==");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
}

// Clients without the token cannot hold the panel shut: eight that send one header line at a
// time and never finish, and five hundred that connect and say nothing, while a supervisor's
// request is answered within a second. The deadlines are short for the test; the slow clients
// send within them.
TEST_P(PainelHttp, SlowAndIdleClientsDoNotHoldOffAnAuthorisedRequest) {
  // Client and server ends live in one process, so 508 connections take about 1016 descriptors,
  // close to a common soft limit of 1024. The soft limit is raised towards 2048, but not past the
  // hard one.
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < 2048 && lim.rlim_max > lim.rlim_cur) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 2048);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  const std::string token = "um-token-bem-comprido-0123456789";
  painel::LimitesPortao limites;
  // The slow clients send every 100 ms, well inside the 1000 ms of silence allowed, so only the
  // 1500 ms limit for the whole head can end them.
  limites.prazoCabecalho = 1500ms;
  limites.prazoOcioso = 1000ms;
  limites.maxPorEndereco = 64;
  Inicia(token, limites);
  ASSERT_EQ(cliente_->Get("/api/versao", {{"Authorization", "Bearer " + token}})->status, 200);  // session open

  // Opens a bare TCP connection, because an HTTP client would send a complete request. EXPECT is
  // used since ASSERT cannot return from a lambda that yields a value.
  auto conecta = [&] {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  };
  std::vector<int> lentos, ociosos;
  // The idle ones come first, far past the cap of 64 for their shared address, so the slow ones
  // and the supervisor arrive when it is already full.
  for (int i = 0; i < 500; ++i) ociosos.push_back(conecta());
  for (int i = 0; i < 8; ++i) {
    lentos.push_back(conecta());
    // A request line with no blank line after it, so the head stays incomplete.
    const std::string linha = "GET /api/dia HTTP/1.1\r\n";
    send(lentos.back(), linha.data(), linha.size(), MSG_NOSIGNAL);
  }
  std::atomic<bool> parar{false};
  std::thread gotejando([&] {  // one more header line from each every 100 ms
    while (!parar) {
      // The service will close these sockets while the thread still writes: MSG_NOSIGNAL turns
      // SIGPIPE, which would end the process, into an ignored error. MSG_DONTWAIT keeps one full
      // buffer from holding up the others. 12 is the length of the line.
      for (int fd : lentos) send(fd, "X-Lento: 1\r\n", 12, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(100ms);
    }
  });

  // A new client, so the request has to win a connection of its own while the others hold theirs.
  httplib::Client supervisor("127.0.0.1", porta_);
  supervisor.set_connection_timeout(1, 0);
  supervisor.set_read_timeout(1, 0);
  const auto t0 = std::chrono::steady_clock::now();
  auto r = supervisor.Get("/api/dia", {{"Authorization", "Bearer " + token}});
  const auto levou = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(r) << "no answer within a second";
  EXPECT_EQ(r->status, 200);
  // The connect and read timeouts run separately and could add up to more than a second, so the
  // whole request is timed too.
  EXPECT_LE(levou, 1s);

  // What they hold is bounded: of the idle ones only the address's cap is left (the oldest
  // gave their slots to the newer ones), and the slow ones, though never silent, are closed at
  // the head's deadline, told why.
  auto fechada = [](int fd, int esperaMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, esperaMs) <= 0) return false;
    char b;
    return recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  };
  int abertos = 0;
  for (int fd : ociosos) abertos += fechada(fd, 0) ? 0 : 1;
  // An upper bound, not an equality: the idle deadline may have closed more of them by now.
  EXPECT_LE(abertos, 64);
  for (int fd : lentos) {
    std::string lido;
    char buf[256];
    pollfd p{fd, POLLIN, 0};
    // n starts at 1 just to enter the loop, which ends at end of stream, on an error or after 2500
    // ms of silence. That wait is longer than the 1500 ms head deadline, so the 408 has time to
    // arrive.
    for (ssize_t n = 1; n > 0 && poll(&p, 1, 2500) > 0;) {
      n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) lido.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(lido.rfind("HTTP/1.1 408", 0), 0u) << lido;
  }
  // The thread is stopped and joined before the sockets are closed; otherwise it could write to a
  // descriptor number already reused.
  parar = true;
  gotejando.join();
  for (int fd : lentos) close(fd);
  for (int fd : ociosos) close(fd);
}

TEST(PainelToken, ATokenOfOnlyBlanksIsRefusedAtStart) {
  // Two blank tokens, of spaces and of tabs mixed with spaces, and one that is too short.
  for (const std::string& ruim : {std::string(20, ' '), std::string("\t \t \t \t \t \t \t \t \t "), std::string("curto")}) {
    painel::OpcoesPainel o;
    o.token = ruim;
    // The constructor itself throws, before Inicia and with no database set, which is why this is
    // a plain TEST and not run per backend.
    EXPECT_THROW(painel::ServidorPainel{o}, std::invalid_argument) << "[" << ruim << "]";
  }
  // EXPECT_THROW does not look at the message, and here it matters: the reason given has to be
  // that the token is blank, not its length.
  try {
    painel::ConfereToken(std::string(20, ' '));
    ADD_FAILURE() << "a blank token was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("em branco"), std::string::npos) << e.what();
  }
  // Blanks are accepted around and inside a token that has other characters.
  EXPECT_NO_THROW(painel::ConfereToken("  um token com espaços no meio  "));
}

// Results come back through the two reference arguments, so a and p keep the last values parsed.
TEST(PainelEndereco, ListenTakesAddressAndPort) {
  std::string a;
  int p = 0;
  painel::LeEndereco("0.0.0.0:8080", a, p);
  EXPECT_EQ(a, "0.0.0.0");
  EXPECT_EQ(p, 8080);
  // The brackets set the address's own colons apart from the one before the port, and are not part
  // of the result.
  painel::LeEndereco("[::1]:18090", a, p);
  EXPECT_EQ(a, "::1");
  // With no host given the service listens on loopback only, so opening it to the network has to
  // be asked for.
  painel::LeEndereco(":9000", a, p);
  EXPECT_EQ(a, "127.0.0.1");
  // No colon, an empty port, a port that is not a number, one above 65535 and a negative one.
  for (const char* ruim : {"8080", "host:", "host:porta", "host:70000", "host:-1"})
    EXPECT_THROW(painel::LeEndereco(ruim, a, p), std::invalid_argument) << ruim;
}

TEST(PainelHtml, TextFromTheDatabaseIsEscaped) {
  // Both kinds of quote are escaped, so the text also holds inside an attribute. The control
  // character 0x01 becomes a space.
  EXPECT_EQ(painel::Escapa("<b a=\"x\">&'\x01"), "&lt;b a=&quot;x&quot;&gt;&amp;&#39; ");
  // The chart needs only the bands, so the other fields of the pace are left out. The second band,
  // with zero animals, covers a bar of no height.
  json ritmo = {{"faixas", json::array({{{"inicio", "07:00"}, {"animais", 2}}, {{"inicio", "07:15"}, {"animais", 0}}})}};
  const std::string svg = painel::GraficoRitmo(ritmo);
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  // Each bar's title gives its start and count, so the figure can be read by pointing at it.
  EXPECT_NE(svg.find("<title>07:00: 2</title>"), std::string::npos);
  EXPECT_NE(svg.find(">07:00</text>"), std::string::npos);
}

// TEST_P cases run only once their suite is instantiated. PainelHttp needs its own line although
// it derives from PainelDb, and does not repeat that suite's tests.
MORVA_INSTANTIATE_BACKENDS(PainelDb);
MORVA_INSTANTIATE_BACKENDS(PainelHttp);

}  // namespace
}  // namespace morva
