// The panel's trace-back: the search, the animal's and the lot's pages and the day's report,
// each against the database's rows read by SQL written here, on both backends; the web
// service as a browser and a script reach it, hostile text included; the report from the
// panel and from morva-hostdb read back with pdftotext.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "hostdb/DemoPlant.h"
#include "platform/core/DataSet.h"
#include "platform/core/PrivateFiles.h"
#include "platform/db/Connection.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-painel/PainelDados.h"
#include "tools/morva-painel/Rastreio.h"
#include "tools/morva-painel/ServidorPainel.h"

namespace morva {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const DateTime kDia = DateTime::FromDate(2026, 3, 10);
// One day before kDia, 9 March 2026, taken from the day count so it follows if kDia moves. The
// literal '09/03/2026' in Log does not follow and has to be changed with it.
const DateTime kOntem(kDia.Days() - 1);

// The demo plant of 120 heads a day: the day before the demo day fully slaughtered (60 of
// each company), three of each company's first lot on the demo day.
class RastreioDb : public test::BackendTest {
 protected:
  // The base runs first because it provides database_. A GTEST_SKIP inside it only leaves the
  // base's own function, so without the IsSkipped check the rest of this body would still run in a
  // skipped test.
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    c_ = database_->OpenRaw();
    // The date is the last day of the two, so the load covers kOntem and kDia. Tests that need
    // many records read kOntem; those that need animals not yet slaughtered read kDia.
    hostdb::DemoOptions o;
    o.date = kDia;
    o.days = 2;
    o.animalsPerDay = 120;
    hostdb::LoadDemoPlant(*c_, o);
  }
  // Reads the first field of the first row, so it suits queries that return one row whatever they
  // find, such as COUNT and SUM.
  int64_t Conta(const std::string& sql, const db::Params& p = {}) { return c_->Query(sql, p).FieldValue(0).ToInt64(); }
  // No row and a NULL both come back as "", so a comparison with this result cannot tell the two
  // apart. Where that matters the tests also check that the value is not empty.
  std::string Texto(const std::string& sql, const db::Params& p = {}) {
    const DataSet d = c_->Query(sql, p);
    return d.IsEmpty() || d.FieldValue(0).IsNull() ? "" : d.FieldValue(0).ToText();
  }
  // A record of yesterday of the company with a 16-digit document and an RFID tag.
  DataSet UmRegistro(int empresa) {
    // Callers read the fields by position: 0 the record, 1 the ear tag, 2 the document, 3 the RFID
    // tag, 4 the sequence, 5 the station, 6 the lot. The document must have 16 characters because
    // the search test cuts a piece out of its middle. The order makes the first row the same on
    // each run.
    return c_->Query(
        "SELECT R.ID_REGISTRO_ABATE, R.NUMERO_BRINCO, D.NUMERO_DIA, R.TAG_RFID, R.SEQUENCIA_ABATE, R.ESTACAO, "
        "R.ID_LOTE_ABATE FROM MORVA_PEC.REGISTRO_ABATE R JOIN MORVA_PEC.DIA D ON D.ID_DIA = R.ID_DIA "
        "WHERE R.DATA_ABATE = :D AND R.CODIGO_EMPRESA = :E AND R.TAG_RFID IS NOT NULL AND LENGTH(D.NUMERO_DIA) = 16 "
        "ORDER BY R.SEQUENCIA_ABATE",
        {{"D", Value(kOntem)}, {"E", Value(int64_t{empresa})}});
  }
  // Adds one exchange of an animal's report, tied to the animal only through identificador. The
  // caller picks the id, which must not repeat within a test. The message is pasted into the JSON
  // answer as it is, so it must hold no quote or backslash.
  void Log(int64_t id, const std::string& identificador, const std::string& situacao, const std::string& mensagem,
           const std::string& enviado) {
    // An INSERT from a SELECT: the resource's id is looked up by name, and if no row has that name
    // nothing is inserted and no error is raised. The 0.6 added to the day is 14:24.
    c_->Execute("INSERT INTO MORVA_MAT.INTEGRACAO_LOG (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, DATA_HORA, "
                "IDENTIFICADOR, SITUACAO, MENSAGEM_RETORNO, JSON_ENVIO, JSON_RETORNO, DATA_REGISTRO) SELECT :I, "
                "R.ID_INTEGRACAO_RECURSO, '09/03/2026  15:00:00', :ID, :S, :M, :J, :RET, :Q FROM MORVA_MAT.INTEGRACAO_RECURSO R "
                "WHERE R.NOME_RECURSO = 'EnviaCorrelacionamentoAbate'",
                {{"I", Value(id)}, {"ID", Value(identificador)}, {"S", Value(situacao)}, {"M", Value(mensagem)},
                 {"J", Value(enviado)}, {"RET", Value("{\"mensagem\":\"" + mensagem + "\"}")},
                 {"Q", Value(DateTime(kOntem.Days() + 0.6))}});
  }
  // Builds the identifier with the panel's own function, from the order, the lot's sequence and
  // the animal's sequence, so rows inserted by Log carry the same key the panel works out for that
  // animal.
  std::string Identificador(const Value& idRegistro) {
    const DataSet d = c_->Query(
        "SELECT L.ID_ORDEM_COMPRA_GADO, L.SEQUENCIA, R.SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE R "
        "JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE WHERE R.ID_REGISTRO_ABATE = :R",
        {{"R", idRegistro}});
    return painel::IdentificadorRelato(d.FieldText(0), d.FieldText(1), d.FieldValue(2).ToInt64());
  }
  // Stays null when the test is skipped. The tests pass this same connection to Rastreio,
  // PainelDados and RelatorioPdf, so those see the rows the test has just inserted.
  std::unique_ptr<db::Connection> c_;
};

// The pointer goes into busca itself, so the caller must keep the search result alive while using
// it. The key "achados" must exist, since operator[] on a const json does not create it.
const json* Achado(const json& busca, int64_t id) {
  for (const json& a : busca["achados"])
    if (a["id"].get<int64_t>() == id) return &a;
  // Null means the search ran but did not list this animal, which one test expects.
  return nullptr;
}

TEST_P(RastreioDb, EachWayOfNamingAnAnimalFindsIt) {
  const DataSet r = UmRegistro(1);
  ASSERT_FALSE(r.IsEmpty());
  const int64_t id = r.FieldValue(0).ToInt64();
  const std::string brinco = r.FieldText(1), documento = r.FieldText(2), rfid = r.FieldText(3);
  const std::string seq = r.FieldText(4);
  // Each text must lead to the same record, by the way named in como. The SISBOV case takes six
  // characters from index 9 of the 16: from 1234567890123456 it would be 012345, without the last
  // digit. The padded ear tag shows that outer spaces are dropped.
  const struct {
    std::string texto;
    const char* como;
  } casos[] = {
      {brinco, "brinco"},
      {"  " + brinco + " ", "brinco"},
      {documento, "documento"},
      {documento.substr(9, 6), "SISBOV"},
      {rfid, "etiqueta RFID"},
      {kOntem.ToDateText() + " " + seq, "data e sequência"},
      {kOntem.ToIsoDate() + " " + seq, "data e sequência"},
      {seq + " " + kOntem.ToDateText(), "data e sequência"},
      // What the identification label's barcode holds: the sequence, on the panel's day.
      {seq, "etiqueta de identificação"},
  };
  painel::Rastreio rastreio(*c_);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // The day given here matters only to texts that carry no date of their own, such as the
    // sequence alone.
    const json b = rastreio.Busca(c.texto, kOntem, 1);
    const json* a = Achado(b, id);
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(a, nullptr) << b.dump();
    // comoAchado is a list, since one text can match an animal in more than one way. The expected
    // way has to be among them, not alone.
    EXPECT_NE(std::find((*a)["comoAchado"].begin(), (*a)["comoAchado"].end(), c.como), (*a)["comoAchado"].end())
        << b.dump();
    EXPECT_EQ((*a)["brinco"], brinco);
    EXPECT_EQ((*a)["sequencia"].get<int64_t>(), r.FieldValue(4).ToInt64());
    EXPECT_EQ((*a)["estacao"], r.FieldText(5));
    EXPECT_EQ((*a)["lote"], Texto("SELECT NUMERO_LOTE FROM MORVA_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = :L",
                                  {{"L", r.FieldValue(6)}}));
  }
  // A date and a sequence name one animal of each company: both are listed, newest first.
  const json ambos = rastreio.Busca(kOntem.ToDateText() + " " + seq, kDia, 1);
  // The company passed to the search is 1, yet the animal of the other company is expected too: a
  // date with a sequence is not narrowed to one company.
  EXPECT_EQ(ambos["achados"].size(),
            static_cast<size_t>(Conta("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND "
                                      "SEQUENCIA_ABATE = :S",
                                      {{"D", Value(kOntem)}, {"S", r.FieldValue(4)}})));
  // The comparison with the database would also hold if both sides were 0 or 1. The fixed number
  // makes sure the case of two companies really occurred.
  EXPECT_EQ(ambos["achados"].size(), 2u);
  // The sequence alone is the panel's day's: on the demo day this one does not exist.
  EXPECT_EQ(Achado(rastreio.Busca(seq, kDia, 1), id), nullptr);
  // Has the length of a document but belongs to no animal: the answer is an empty list, not an
  // exception.
  EXPECT_TRUE(rastreio.Busca("0000000000000000", kOntem, 1)["achados"].empty());
}

TEST_P(RastreioDb, HostileSearchTextIsBoundOrRefusedNeverRun) {
  // Taken before the hostile texts run, so that a DELETE carried out by one of them would show as
  // a smaller count at the end.
  const int64_t antes = Conta("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE");
  painel::Rastreio rastreio(*c_);
  // Two outcomes are told apart. Text that is merely odd is searched as plain data and finds
  // nothing; text that is too long, not valid text, blank or a date that does not exist is refused
  // with a reason. The case with a zero byte gives its length, 5, because a string built from the
  // literal alone would stop at "ab".
  const struct {
    std::string texto;
    const char* recusa;  // nullptr: searched, nothing found
  } casos[] = {
      {"' OR '1'='1", nullptr},
      {"1' OR 1=1 --", nullptr},
      {"'; DELETE FROM MORVA_PEC.REGISTRO_ABATE; --", nullptr},
      {"\" OR \"\"=\"", nullptr},
      {"<script>alert('x')</script>", nullptr},
      {":T1", nullptr},
      {std::string(10 * 1024, '\''), "bytes"},
      {std::string(101, 'a'), "mais de 100 caracteres"},
      {"\xff\xfe\xfd", "não são texto"},
      {"abc\x01", "não são texto"},
      {std::string("ab\0cd", 5), "não são texto"},
      {"   ", "Digite na busca"},
      {"31/02/2026 5", "Data inválida"},
  };
  for (const auto& c : casos) {
    // Cut to 40 bytes so that a failure does not print the 10 KB case in full.
    SCOPED_TRACE(c.texto.substr(0, 40));
    if (c.recusa) {
      // Only std::invalid_argument counts as a refusal. An exception of another type, such as a
      // database error, leaves the loop and fails the test, so a hostile text that reached the SQL
      // parser would not pass as refused.
      try {
        rastreio.Busca(c.texto, kOntem, 1);
        ADD_FAILURE() << "aceita";
      } catch (const std::invalid_argument& e) {
        // The wording is checked as well as the type, so a text refused for another reason than
        // the expected one fails.
        EXPECT_NE(std::string(e.what()).find(c.recusa), std::string::npos) << e.what();
      }
    } else {
      EXPECT_TRUE(rastreio.Busca(c.texto, kOntem, 1)["achados"].empty());
    }
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE"), antes);
}

TEST_P(RastreioDb, TheAnimalsStoryIsWhatTheTablesHold) {
  // Company 2 identifies animals by printed label; take an animal with anomalies.
  const DataSet r = c_->Query(
      "SELECT R.ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.DATA_ABATE = :D AND R.CODIGO_EMPRESA = 2 "
      "AND R.ID_DIA IS NOT NULL AND EXISTS (SELECT 1 FROM MORVA_PEC.HISTORICO_ANOMALIA H WHERE "
      "H.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE) ORDER BY R.SEQUENCIA_ABATE",
      {{"D", Value(kOntem)}});
  // Without such an animal the anomaly checks below would have nothing to compare.
  ASSERT_FALSE(r.IsEmpty());
  const Value id = r.FieldValue(0);
  const db::Params p = {{"R", id}};
  // Its report: refused once, then taken; and its row of the "enviar depois" queue.
  const std::string ident = Identificador(id);
  // Log gives both exchanges the same times, so the ids, 90001 before 90002, carry their order.
  // The checks below expect the refusal first and the accepted one second.
  Log(90001, ident, "Erro", "Animal já correlacionado", "{\"animal\":\"primeira\"}");
  Log(90002, ident, "Executada", "Recebido", "{\"animal\":\"segunda\"}");
  // Date, company and sequence are copied from the slaughter record, so the queue's row cannot
  // disagree with the animal it belongs to.
  c_->Execute("INSERT INTO MORVA_MAT.ECOTRACE_SAIDA (ID_ECOTRACE_SAIDA, DATA_ABATE, CODIGO_EMPRESA, SEQUENCIA_ABATE, "
              "ID_REGISTRO_ABATE, IDENTIFICADOR, MENSAGEM, SITUACAO, TENTATIVAS, DATA_CRIACAO, PROXIMA_TENTATIVA, "
              "ULTIMA_RESPOSTA, DATA_ENVIO) SELECT 7001, DATA_ABATE, CODIGO_EMPRESA, SEQUENCIA_ABATE, ID_REGISTRO_ABATE, "
              ":I, '{\"corpo\":1}', 'enviada', 2, DATA_HORA_REGISTRO, DATA_HORA_REGISTRO, 'HTTP 200', DATA_HORA_REGISTRO "
              "FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :R",
              {{"I", Value(ident)}, {"R", id}});

  // Read only after the log and queue rows are in, since the result is a snapshot in JSON and does
  // not follow later inserts.
  const json a = painel::Rastreio(*c_).Animal(id.ToInt64());
  ASSERT_FALSE(a.is_null());
  EXPECT_EQ(a["sequencia"].get<int64_t>(),
            Conta("SELECT SEQUENCIA_ABATE FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :R", p));
  EXPECT_EQ(a["estacao"], Texto("SELECT ESTACAO FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :R", p));
  EXPECT_EQ(a["empresa"]["codigo"], 2);
  // The lot: heads of its pens, its records.
  const std::string lote = "(SELECT ID_LOTE_ABATE FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :R)";
  // lote, like ordem and dia further down, is the text of a subquery and not an id, so each
  // statement built with it still needs :R, which p supplies.
  EXPECT_EQ(a["lote"]["numero"], Texto("SELECT NUMERO_LOTE FROM MORVA_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = " + lote, p));
  // Two different counts: heads are the sum of the quantities in the lot's pens, registered
  // animals are the records made so far. They differ while a lot is only partly slaughtered.
  EXPECT_EQ(a["lote"]["cabecas"].get<int64_t>(),
            Conta("SELECT SUM(QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = " + lote, p));
  EXPECT_EQ(a["lote"]["registrados"].get<int64_t>(),
            Conta("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = " + lote, p));
  // The supplier and the property: the lot's own, else its order's.
  const std::string ordem = "(SELECT ID_ORDEM_COMPRA_GADO FROM MORVA_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = " + lote + ")";
  // COALESCE takes the owner on the lot and turns to the purchase order's only when the lot's is
  // NULL.
  EXPECT_EQ(a["fornecedor"]["cpfCnpj"],
            Texto("SELECT E.CPF_CNPJ FROM MORVA_VEN.ENTIDADE E WHERE E.ID_ENTIDADE = COALESCE((SELECT "
                  "ID_ENTIDADE_PROPRIETARIO FROM MORVA_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = " + lote + "), (SELECT "
                  "ID_ENTIDADE_PROPRIETARIO FROM MORVA_PEC.ORDEM_COMPRA_GADO WHERE ID_ORDEM_COMPRA_GADO = " + ordem + "))", p));
  // Texto turns a missing owner into "", and two empty texts would compare equal, so the value
  // must also be present.
  EXPECT_FALSE(a["fornecedor"]["cpfCnpj"].get<std::string>().empty());
  // The document beside what was entered, its GTA.
  const std::string dia = "(SELECT ID_DIA FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :R)";
  EXPECT_EQ(a["documento"]["numero"], Texto("SELECT NUMERO_DIA FROM MORVA_PEC.DIA WHERE ID_DIA = " + dia, p));
  // The sex on the document and the one entered at slaughter come from different tables and are
  // shown side by side. Each is compared with its own source, so swapping them or showing one
  // twice fails wherever they differ.
  EXPECT_EQ(a["documento"]["sexo"], Texto("SELECT SEXO FROM MORVA_PEC.DIA WHERE ID_DIA = " + dia, p));
  EXPECT_EQ(a["informado"]["sexo"], Texto("SELECT SEXO FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :R", p));
  EXPECT_EQ(a["documento"]["gta"], Texto("SELECT G.NUMERO_GTA FROM MORVA_PEC.GTA G WHERE G.ID_GTA = (SELECT ID_GTA FROM "
                                         "MORVA_PEC.DIA WHERE ID_DIA = " + dia + ")", p));
  // Every anomaly row with its control point.
  const DataSet h = c_->Query("SELECT MOTIVO_DESCLASSIFICACAO, PONTO_CONTROLE FROM MORVA_PEC.HISTORICO_ANOMALIA "
                              "WHERE ID_REGISTRO_ABATE = :R ORDER BY ID_HISTORICO_ANOMALIA", p);
  // The list also takes entries of other origins. Only those marked "registro" correspond to
  // HISTORICO_ANOMALIA rows, and they are kept in the order the page gives them.
  std::vector<json> doRegistro;
  for (const json& x : a["anomalias"])
    if (x["origem"] == "registro") doRegistro.push_back(x);
  // Fatal, because the loop below uses the query's row number as the index into doRegistro.
  ASSERT_EQ(doRegistro.size(), static_cast<size_t>(h.RecordCount()));
  for (int i = 0; i < h.RecordCount(); ++i) {
    EXPECT_EQ(doRegistro[static_cast<size_t>(i)]["motivo"], h.ValueAt(i, 0).ToText());
    // A missing control point has to arrive as JSON null. An empty string would not match.
    EXPECT_EQ(doRegistro[static_cast<size_t>(i)]["pontoControle"], h.ValueAt(i, 1).IsNull() ? json(nullptr) : json(h.ValueAt(i, 1).ToText()));
  }
  // The report: both exchanges with their bodies and answers, and the queue's row.
  ASSERT_EQ(a["relato"]["log"].size(), 2u);
  EXPECT_EQ(a["relato"]["identificador"], ident);
  EXPECT_EQ(a["relato"]["log"][0]["situacao"], "Erro");
  // The body sent is kept as text inside the JSON, not parsed into an object, so it is compared
  // character by character.
  EXPECT_EQ(a["relato"]["log"][0]["enviado"], "{\"animal\":\"primeira\"}");
  EXPECT_EQ(a["relato"]["log"][1]["resposta"], "{\"mensagem\":\"Recebido\"}");
  EXPECT_EQ(a["relato"]["saida"]["situacao"], "enviada");
  EXPECT_EQ(a["relato"]["saida"]["tentativas"], 2);
  EXPECT_EQ(a["relato"]["saida"]["enviado"], "{\"corpo\":1}");
  // The identification label, redrawn from its layout; reading it records no use of the layout.
  ASSERT_GE(a["etiquetas"].size(), 1u);
  EXPECT_EQ(a["etiquetas"][0]["tipo"], "identificacao");
  const std::string uso = "SELECT DATA_ULTIMA_UTILIZACAO FROM MORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 1";
  // Read before the label is drawn and compared afterwards. Texto gives "" for a layout never
  // used, so a first use being stamped would show as well.
  const std::string usoAntes = Texto(uso);
  const std::string png = painel::Rastreio(*c_).Etiqueta(id.ToInt64(), "identificacao");
  ASSERT_GT(png.size(), 8u);
  // The eight bytes that open every PNG file. The size check above makes sure there is more than
  // the signature.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(Texto(uso), usoAntes);
  // An id without a record gives a null JSON, not an exception; the web service's 404 further down
  // is the same case over HTTP.
  EXPECT_TRUE(painel::Rastreio(*c_).Animal(987654321).is_null());
}

TEST_P(RastreioDb, TheLotsAnimalsHeadsAndTheDocumentsStillWaiting) {
  // Company 1 registers GTAs through the pens, company 2 to the lot: one lot of each, on the
  // demo day, where documents still wait.
  for (int empresa : {1, 2}) {
    SCOPED_TRACE(empresa);
    // The company is on the purchase order, not on the lot, hence the join. The lowest sequence of
    // the day is taken.
    const Value lote = c_->Query("SELECT L.ID_LOTE_ABATE FROM MORVA_PEC.LOTE_ABATE L JOIN MORVA_PEC.ORDEM_COMPRA_GADO O "
                                 "ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO WHERE L.DATA = :D AND "
                                 "O.CODIGO_EMPRESA = :E ORDER BY L.SEQUENCIA",
                                 {{"D", Value(kDia)}, {"E", Value(int64_t{empresa})}})
                         .FieldValue(0);
    const json l = painel::Rastreio(*c_).Lote(lote.ToInt64());
    ASSERT_FALSE(l.is_null());
    const db::Params p = {{"L", lote}};
    EXPECT_EQ(l["animais"].size(),
              static_cast<size_t>(Conta("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = :L", p)));
    EXPECT_EQ(l["registrados"].get<int64_t>(), static_cast<int64_t>(l["animais"].size()));
    EXPECT_EQ(l["cabecas"].get<int64_t>(),
              Conta("SELECT SUM(QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = :L", p));
    // Reaching the number of heads is enough, and going past it still counts: 20 of 20 and 21 of
    // 20 are complete, 19 of 20 is not.
    EXPECT_EQ(l["completo"].get<bool>(), l["registrados"].get<int64_t>() >= l["cabecas"].get<int64_t>());
    // A document waits as long as no slaughter record points to it. The fragment names D, so both
    // queries below must use that alias for DIA.
    const std::string semRegistro =
        " AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE X WHERE X.ID_DIA = D.ID_DIA)";
    // For company 1 the path runs from the lot's pens to the receipt items, then to the receipt
    // and its GTAs. For company 2 the GTA names the lot itself.
    const int64_t aguardando =
        empresa == 1 ? Conta("SELECT COUNT(*) FROM MORVA_PEC.DIA D JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
                             "WHERE G.ID_RECEBIMENTO_GADO IN (SELECT I.ID_RECEBIMENTO_GADO FROM "
                             "MORVA_PEC.ITEM_RECEBIMENTO_GADO I JOIN MORVA_PEC.LOTE_ABATE_CURRAL C ON "
                             "C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO WHERE C.ID_LOTE_ABATE = :L)" +
                                 semRegistro, p)
                     : Conta("SELECT COUNT(*) FROM MORVA_PEC.DIA D JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
                             "WHERE G.ID_LOTE_ABATE = :L" + semRegistro, p);
    // Keeps the comparison below from passing with zero on both sides.
    EXPECT_GT(aguardando, 0);
    EXPECT_EQ(l["documentosAguardando"].size(), static_cast<size_t>(aguardando));
    // Recounts the page's own list to check its summary. An animal with three anomalies adds 1,
    // not 3.
    int64_t comAnomalia = 0;
    for (const json& x : l["animais"]) comAnomalia += x["anomalias"].empty() ? 0 : 1;
    EXPECT_EQ(l["animaisComAnomalia"].get<int64_t>(), comAnomalia);
  }
}

// The report's numbers (the panel's day) against SQL written here, and the PDF's text.
TEST_P(RastreioDb, TheDaysReportMatchesTheDatabase) {
  // Reports: the first ten taken, the eleventh refused, the twelfth waiting in the queue.
  const DataSet r = c_->Query("SELECT ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND "
                              "CODIGO_EMPRESA = 2 ORDER BY SEQUENCIA_ABATE",
                              {{"D", Value(kOntem)}});
  // Rows 0 to 11 are used: 0 to 9 taken, 10 refused, 11 waiting in the queue.
  ASSERT_GE(r.RecordCount(), 12);
  for (int i = 0; i < 11; ++i)
    Log(80000 + i, Identificador(r.ValueAt(i, 0)), i < 10 ? "Executada" : "Erro", i < 10 ? "Recebido" : "Recusado",
        "{}");
  // This animal gets a queue row but no exchange in the log, which is what separates waiting from
  // refused.
  c_->Execute("INSERT INTO MORVA_MAT.ECOTRACE_SAIDA (ID_ECOTRACE_SAIDA, DATA_ABATE, CODIGO_EMPRESA, SEQUENCIA_ABATE, "
              "ID_REGISTRO_ABATE, SITUACAO, TENTATIVAS, DATA_CRIACAO, PROXIMA_TENTATIVA) SELECT 7002, DATA_ABATE, "
              "CODIGO_EMPRESA, SEQUENCIA_ABATE, ID_REGISTRO_ABATE, 'pendente', 0, DATA_HORA_REGISTRO, DATA_HORA_REGISTRO "
              "FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :R",
              {{"R", r.ValueAt(11, 0)}});
  // The time passed in is noon of the demo day, fixed so the result does not depend on when the
  // test runs. The PDF below gets the same one.
  const json d = painel::PainelDados(*c_).Dia(kOntem, 2, DateTime(kDia.Days() + 0.5));
  const db::Params dia = {{"D", Value(kOntem)}};
  const int64_t animais =
      Conta("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = 2", dia);
  EXPECT_EQ(d["total"]["abatidos"].get<int64_t>(), animais);
  EXPECT_EQ(d["relatos"]["enviados"], 10);
  EXPECT_EQ(d["relatos"]["recusados"], 1);
  EXPECT_EQ(d["relatos"]["aguardando"], 1);
  // Only the eleven with an exchange are taken off, ten accepted and one refused. The one in the
  // queue still counts as without a report: with 60 animals that leaves 49.
  EXPECT_EQ(d["relatos"]["semRelato"].get<int64_t>(), animais - 11);
  const DataSet horas = c_->Query("SELECT MIN(DATA_HORA_REGISTRO), MAX(DATA_HORA_REGISTRO) FROM MORVA_PEC.REGISTRO_ABATE "
                                  "WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = 2", dia);
  EXPECT_EQ(d["primeiroRegistro"], horas.FieldValue(0).ToDateTime().Format("hh:nn:ss"));
  EXPECT_EQ(d["ultimoRegistro"], horas.FieldValue(1).ToDateTime().Format("hh:nn:ss"));
  for (const json& l : d["lotes"]) {
    SCOPED_TRACE(l["numero"].get<std::string>());
    const db::Params pl = {{"L", Value(l["id"].get<int64_t>())}};
    const DataSet res = c_->Query("SELECT RESULTADO_CLASSIFICACAO, COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE "
                                  "ID_LOTE_ABATE = :L GROUP BY RESULTADO_CLASSIFICACAO", pl);
    // With the number of classes equal and each of the database's classes compared below, the page
    // can have neither a missing class nor an extra one.
    ASSERT_EQ(l["resultados"].size(), static_cast<size_t>(res.RecordCount()));
    for (int i = 0; i < res.RecordCount(); ++i)
      EXPECT_EQ(l["resultados"][res.ValueAt(i, 0).ToText()].get<int64_t>(), res.ValueAt(i, 1).ToInt64());
    const DataSet hl = c_->Query("SELECT MIN(DATA_HORA_REGISTRO), MAX(DATA_HORA_REGISTRO) FROM "
                                 "MORVA_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = :L", pl);
    EXPECT_EQ(l["primeiro"], hl.FieldValue(0).ToDateTime().Format("hh:nn:ss"));
    EXPECT_EQ(l["ultimo"], hl.FieldValue(1).ToDateTime().Format("hh:nn:ss"));
  }
  // Counts anomaly rows, not animals, so an animal with two reasons counts under both.
  const std::map<std::string, int64_t> porMotivo = [&] {
    std::map<std::string, int64_t> m;
    const DataSet x = c_->Query("SELECT H.MOTIVO_DESCLASSIFICACAO, COUNT(*) FROM MORVA_PEC.HISTORICO_ANOMALIA H JOIN "
                                "MORVA_PEC.REGISTRO_ABATE R ON R.ID_REGISTRO_ABATE = H.ID_REGISTRO_ABATE WHERE "
                                "R.DATA_ABATE = :D AND R.CODIGO_EMPRESA = 2 GROUP BY H.MOTIVO_DESCLASSIFICACAO", dia);
    for (int i = 0; i < x.RecordCount(); ++i) m[x.ValueAt(i, 0).ToText()] = x.ValueAt(i, 1).ToInt64();
    return m;
  }();
  // An empty map would let the loop over the reasons in the PDF pass without checking one.
  ASSERT_FALSE(porMotivo.empty());

  // The PDF says the same numbers.
  const std::string arquivo = testing::TempDir() + "/relatorio-" + GetParam() + ".pdf";
  GravaArquivoSemSeguirLinks(arquivo, painel::RelatorioPdf(*c_, kOntem, 2, DateTime(kDia.Days() + 0.5)), 0644);
  // The final "-" sends the text to standard output, where RunProgram collects it. The -layout
  // option keeps a label and its value on one line, which the patterns below rely on.
  const auto [rc, texto] = test::RunProgram({MORVA_PDFTOTEXT, "-layout", arquivo, "-"});
  ASSERT_EQ(rc, 0) << texto;
  // The value must follow the label after spaces only and end the line, so "1" does not match a
  // line ending in 10 or 11. Both parts go into the pattern unescaped and must hold no special
  // characters.
  auto linha = [&](const std::string& termo, const std::string& valor) {
    return std::regex_search(texto, std::regex(termo + " +" + valor + "\n"));
  };
  EXPECT_TRUE(linha("Animais abatidos", std::to_string(animais))) << texto;
  EXPECT_TRUE(linha("Relatos enviados", "10")) << texto;
  EXPECT_TRUE(linha("Relatos recusados", "1")) << texto;
  EXPECT_TRUE(linha("Relatos aguardando envio", "1")) << texto;
  EXPECT_TRUE(linha("Primeiro registro", horas.FieldValue(0).ToDateTime().Format("hh:nn:ss"))) << texto;
  EXPECT_TRUE(linha("Último registro", horas.FieldValue(1).ToDateTime().Format("hh:nn:ss"))) << texto;
  // Dots and # in a reason are escaped first, so a reason like 2.1 becomes 2\.1 and does not match
  // 2x1. Between the reason and its count the line may hold other text.
  for (const auto& [motivo, n] : porMotivo)
    EXPECT_TRUE(std::regex_search(texto, std::regex("Motivo " + std::regex_replace(motivo, std::regex(R"([.#])"), R"(\$&)") +
                                                    " .* " + std::to_string(n) + "\n")))
        << motivo << "\n" << texto;
  EXPECT_NE(texto.find("Relatório do dia de abate"), std::string::npos);
  EXPECT_NE(texto.find("Dia do abate: " + kOntem.ToDateText()), std::string::npos);
  EXPECT_NE(texto.find("Página 1 de"), std::string::npos);

  // The scheduled command writes the same report.
  const std::string doComando = testing::TempDir() + "/relatorio-comando-" + GetParam() + ".pdf";
  // A file left by an earlier run would otherwise be read as if the command had just written it.
  fs::remove(doComando);
  const auto [rcc, saida] = test::RunProgram({MORVA_HOSTDB_BIN, "relatorio-dia", database_->params().server, "--date",
                                              kOntem.ToIsoDate(), "--company", "2", doComando});
  ASSERT_EQ(rcc, 0) << saida;
  EXPECT_NE(saida.find("gravado em " + doComando), std::string::npos) << saida;
  const auto [rc2, texto2] = test::RunProgram({MORVA_PDFTOTEXT, "-layout", doComando, "-"});
  ASSERT_EQ(rc2, 0);
  // The figures are taken out of both texts and compared as written, so the rest of the two
  // reports may differ. The animals without a report are checked in the PDF only here.
  for (const char* termo : {"Animais abatidos", "Relatos enviados", "Relatos recusados", "Animais sem relato"}) {
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(texto, a, std::regex(std::string(termo) + " +([0-9]+)\n"))) << termo;
    ASSERT_TRUE(std::regex_search(texto2, b, std::regex(std::string(termo) + " +([0-9]+)\n"))) << termo << texto2;
    EXPECT_EQ(a[1].str(), b[1].str()) << termo;
  }
}

MORVA_INSTANTIATE_BACKENDS(RastreioDb);

// Adds nothing to the fixture. The separate name gives the web tests their own suite, instantiated
// for the backends on its own.
class RastreioWeb : public RastreioDb {};

TEST_P(RastreioWeb, SearchPagesLabelsAndReportOverHttpWithHostileTextAnsweredSafely) {
  // Port 0 lets the system choose a free one, which Inicia returns. The server gets the database's
  // parameters and not c_, so it reads through a connection of its own. Its clock stands at 08:00
  // of the demo day, and its company is 1 although the animals looked up belong to company 2.
  painel::OpcoesPainel o;
  o.banco = database_->params();
  o.porta = 0;
  o.empresa = 1;
  o.relogio = [] { return DateTime(kDia.Days() + 8.0 / 24); };
  painel::ServidorPainel servidor(o);
  const int porta = servidor.Inicia();
  httplib::Client cli("127.0.0.1", porta);
  cli.set_url_encode(false);  // the addresses below are written as a browser sends them
  // An animal of company 2, which identifies animals by printed label.
  const DataSet r = c_->Query(
      "SELECT R.ID_REGISTRO_ABATE, R.NUMERO_BRINCO, R.ID_DIA, R.TAG_RFID, R.SEQUENCIA_ABATE, R.ESTACAO, R.ID_LOTE_ABATE "
      "FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.DATA_ABATE = :D AND R.CODIGO_EMPRESA = 2 AND R.ID_DIA IS NOT NULL "
      "ORDER BY R.SEQUENCIA_ABATE",
      {{"D", Value(kOntem)}});
  ASSERT_FALSE(r.IsEmpty());
  const std::string brinco = r.FieldText(1), id = r.FieldText(0);

  // One hit: the animal's page at once.
  auto res = cli.Get("/animal?busca=" + brinco);
  // The result is empty when no answer came at all, and using it then would be invalid, so each
  // request is checked this way before its status or body is read.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("<dd id=\"animal-brinco\">" + brinco + "</dd>"), std::string::npos) << res->body;
  // Inside the page the & of the address is written &amp;, as HTML requires; the request made
  // further down uses the plain one.
  EXPECT_NE(res->body.find("src=\"etiqueta.png?registro=" + id + "&amp;tipo=identificacao\""), std::string::npos);
  res = cli.Get("/api/animal?busca=" + brinco);
  ASSERT_TRUE(res);
  const json j = json::parse(res->body);
  EXPECT_EQ(j["achados"].size(), 1u);
  EXPECT_EQ(j["animal"]["brinco"], brinco);
  // Several: the list, each a link.
  res = cli.Get("/animal?busca=" + kOntem.ToIsoDate() + "+" + r.FieldText(4));
  // In the query the + stands for a space, so the panel receives the ISO date and the sequence as
  // two words. Both companies have that sequence on that day, hence two animals.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("2 animais encontrados"), std::string::npos) << res->body;
  EXPECT_NE(res->body.find("<a href=\"animal?registro=" + id + "\">"), std::string::npos);
  // The label's picture, the lot's page, the report.
  res = cli.Get("/etiqueta.png?registro=" + id + "&tipo=identificacao");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
  res = cli.Get("/lote?id=" + r.FieldText(6));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("data-registro=\"" + id + "\""), std::string::npos);
  res = cli.Get("/relatorio?data=" + kOntem.ToIsoDate() + "&empresa=2");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(res->body.substr(0, 5), "%PDF-");

  // Hostile text: bound, escaped, or refused with a page that says why; never markup of its own.
  const std::string marca = "<script>alert('x')</script>\"'";
  // The length of the text decides who refuses it. At 150 characters and 5 KB the panel answers
  // 400 with its own limit, at 10 KB the address is too long, 414, and at 20 KB of markup the head
  // is too large, 431.
  const struct {
    std::string busca;
    int status;
    const char* diz;
  } casos[] = {
      {marca, 200, "Nenhum animal encontrado"},
      {"' OR '1'='1", 200, "Nenhum animal encontrado"},
      {std::string(150, 'x'), 400, "mais de 100 caracteres"},
      {std::string(5 * 1024, 'A'), 400, "o painel aceita até 100"},
      {std::string(10 * 1024, 'A'), 414, "Pedido grande demais"},
      // Past what the server reads of an address, and past what the gate takes of a request's head.
      {[&] { std::string s; while (s.size() < 10 * 1024) s += marca; return s; }(), 414, "Pedido grande demais"},
      {[&] { std::string s; while (s.size() < 20 * 1024) s += marca; return s; }(), 431, "Pedido grande demais"},
      {"\xff\xfe", 400, "não são texto"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.busca.substr(0, 30));
    // Encoded here because the client was told not to encode; a raw space or quote would otherwise
    // go into the request line.
    res = cli.Get("/animal?busca=" + httplib::detail::encode_query_param(c.busca));
    // Even the oversized requests must get a readable answer, not just a closed connection.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_NE(res->body.find(c.diz), std::string::npos) << res->body.substr(0, 2000);
    EXPECT_EQ(res->body.find("<script>alert"), std::string::npos);
    // Keeps the 10 KB and 20 KB texts from being sent back whole in the page.
    EXPECT_LT(res->body.size(), 8000u);
  }
  res = cli.Get("/animal?busca=" + httplib::detail::encode_query_param(marca));
  ASSERT_TRUE(res);
  // The absence of raw markup would also hold if the text were dropped. This shows that it is
  // repeated to the user, with each special character escaped.
  EXPECT_NE(res->body.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;&#39;"), std::string::npos);
  // Malformed parameters: letters for a number, a digit followed by an encoded quote, a negative
  // id and an unknown kind of label. The second shows that a number at the start is not enough.
  for (const char* caminho : {"/animal?registro=abc", "/animal?registro=1%27", "/lote?id=-1", "/etiqueta.png?registro=1&tipo=x"}) {
    res = cli.Get(caminho);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << caminho;
  }
  res = cli.Get("/animal?registro=987654321");
  ASSERT_TRUE(res);
  // A well-formed number with no animal behind it is 404, apart from the 400 given to values that
  // are not valid ids.
  EXPECT_EQ(res->status, 404);
  // Stopped inside the test body, before the fixture that holds the database is torn down.
  servidor.Para();
}

MORVA_INSTANTIATE_BACKENDS(RastreioWeb);

}  // namespace
}  // namespace morva
