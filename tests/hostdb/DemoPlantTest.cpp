/*
 * Loads a generated demo plant into a test database and checks with SQL that it holds the cases
 * the host's screens and rules depend on. The fixture writes the plant through a raw connection,
 * then opens the library on the same database, so the tests read committed rows over another
 * session. Most expected numbers follow from the sizes set there: one demo day and two earlier
 * ones, 90 animals a day, two companies. Two plain tests at the end work on SQLite databases of
 * their own, one comparing loads by seed and one giving a size that must be refused.
 */
#include <gtest/gtest.h>

#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "platform/core/MorvaError.h"
#include "tests/support/TestDatabase.h"

namespace morva::hostdb {
namespace {

// Fixed, so the expected counts do not depend on the day the tests run. Rows dated before it are
// the plant's past, rows dated on it are the demo day itself.
const DateTime kDay = DateTime::FromDate(2026, 12, 15);

class DemoPlantTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp returns only from that function; without this check the load would
    // go on after it.
    if (IsSkipped()) return;
    auto raw = database_->OpenRaw();
    DemoOptions o;
    o.date = kDay;
    // The demo day and two earlier ones. With two companies this gives the four groups of past
    // registrations, and with 90 animals a day the 180 past rows, that a test below expects:
    // change these sizes and those numbers change too.
    o.days = 3;
    o.animalsPerDay = 90;
    o.station = "ESTACAO-DEMO";
    int lines = 0;
    // The callback is called three times for this load of three days. The summary is kept because
    // its examples name documents whose numbers the tests look up later.
    summary_ = LoadDemoPlant(*raw, o, [&](const std::string&) { ++lines; });
    EXPECT_EQ(lines, 3);
    // Opened after the load has returned, so the library's session starts on a complete plant.
    library_.Open(database_->params(), "1");
  }
  // Reads the first column of the first row as an integer, so it serves MAX and NEXTVAL as well as
  // COUNT. The query must return a row.
  int64_t Count(const std::string& sql, const db::Params& p = {}) {
    return library_.DBXConnection().Query(sql, p).FieldValue(0).ToInt64();
  }
  DataSet Query(const std::string& sql, const db::Params& p = {}) { return library_.DBXConnection().Query(sql, p); }
  TGlobal_Library library_;
  DemoSummary summary_;
};

TEST_P(DemoPlantTest, CompaniesParametersAndStationsExerciseEverySwitch) {
  // The order by company matters: the checks read company 1 from the first row and the other
  // company from the second.
  const DataSet p = Query("SELECT CODIGO_EMPRESA, METODO_IDENTIFICA_ANIMAL_ABATE, MODO_DESCLASSIFICACAO_RASTREAB, "
                          "UTILIZA_SEQ_ESCALA_ABATE, IMPRIMIR_ETIQUETA_COURO_P1, UTILIZA_TOLERANCIA_DESCL_IDADE, "
                          "TOLERANCIA_MES FROM MORVA_PEC.PARAMETROS ORDER BY CODIGO_EMPRESA");
  ASSERT_EQ(p.RecordCount(), 2);
  EXPECT_EQ(p.FieldValue("METODO_IDENTIFICA_ANIMAL_ABATE").ToText(), "C");
  EXPECT_EQ(p.FieldValue("MODO_DESCLASSIFICACAO_RASTREAB").ToInt64(), 2);
  EXPECT_EQ(p.FieldValue("IMPRIMIR_ETIQUETA_COURO_P1").ToInt64(), 1);
  // Moving the cursor needs a DataSet that is not const, so a copy steps on to the second company.
  DataSet q = p;
  q.Next();
  EXPECT_EQ(q.FieldValue("METODO_IDENTIFICA_ANIMAL_ABATE").ToText(), "E");
  EXPECT_EQ(q.FieldValue("UTILIZA_SEQ_ESCALA_ABATE").ToInt64(), 1);
  EXPECT_EQ(q.FieldValue("UTILIZA_TOLERANCIA_DESCL_IDADE").ToInt64(), 1);
  // Each underscore matches exactly one character, so the number must be 18 characters long with
  // its punctuation in place, as in 12.345.678/0001-90.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_FIS.EMPRESA WHERE CGC LIKE '__.___.___/____-__'"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA.CONFIG_MORVA WHERE TIPO_SEQUENCIA_ABATE = 'E' "
                  "AND BUSCAR_SEQ_RASTREABILIDADE = 1 AND CODIGO_PAIS_EMPRESA IS NOT NULL"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT RESOLUCAO_IMPRESSORA_ZEBRA) FROM MORVA_PCP.PARAMETRO_BALANCA"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PCP.PARAMETRO_BALANCA WHERE ATIVA_LEITOR_2 = 1 "
                  "AND STRING_FIM_LEITOR_2 IS NOT NULL AND STRING_INICIO_LEITOR IS NOT NULL"),
            2);
  // ESTACAO-DEMO is the name given in the options, so this also shows that the load uses the
  // station it was told.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PCP.PARAMETRO_BALANCA WHERE ESTACAO = 'ESTACAO-DEMO' "
                  "AND TERMINAL_SEM_PORTA_SERIAL = 1"),
            2);
}

TEST_P(DemoPlantTest, ReferenceListsAndDestinationRules) {
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PEC.IDADE WHERE CODIGO_IDADE BETWEEN 1 AND 5"), 5);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PEC.LINHA_ABATE WHERE PADRAO = 1"), 1);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT SEXO) FROM MORVA_PEC.ESPECIE_GADO"), 2);
  // Company 1 lacks one weighing class on purpose.
  EXPECT_LT(Count("SELECT COUNT(*) FROM MORVA_PEC.CLASSIFICACAO_PESAGEM WHERE CODIGO_EMPRESA = 1"),
            Count("SELECT COUNT(*) FROM MORVA_PEC.ESPECIE_GADO"));
  // Each reason needs at least one destination rule that disqualifies; the reason is printed on
  // failure, since the SQL is the same for all five.
  for (const char* motivo : {"B#D.I.A.", "S#D.I.A.", "I#D.I.A.", "R#D.I.A.", "S#RECEB"})
    EXPECT_GE(Count("SELECT COUNT(*) FROM MORVA_PEC.DESTINO_ABATE_MOTIVO WHERE MOTIVO_DESCLASSIFICACAO = :m "
                    "AND DESCLASSIFICA = 1",
                    {{"m", Value(motivo)}}),
              1)
        << motivo;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PEC.DESTINO_ABATE WHERE ID_DESTINO_REBAIXADO IS NOT NULL"), 1);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT ID_DESTINO_PROCEDENCIA) FROM MORVA_PEC.V_SIGLA_IDENT_RASTREABILIDADE"), 2);
  EXPECT_GE(Count("SELECT COUNT(*) FROM MORVA_PEC.MOTIVO_DESCLASSIFICACAO WHERE VISIB_CALHA = 1 "
                  "AND COALESCE(ATIVO, 1) = 1"),
            3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_VEN.LAYOUT_EXP WHERE NOVO_LAYOUT = 1 AND LAYOUT_ETIQUETA LIKE "
                  "'%<<UNICODE %' AND LAYOUT_ETIQUETA_300DPI IS NOT NULL AND LAYOUT_ETIQUETA_600DPI IS NOT NULL"),
            2);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT C.TIPO) FROM MORVA_VEN.LAYOUT_EXP_CAMPO C"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_VEN.LAYOUT_EXP_GRF G JOIN MORVA_PCP.ARQUIVOS_GRF A "
                  "ON A.ID_PACOTE_GRF = G.ID_PACOTE_GRF WHERE G.ID_LAYOUT_EXP = 1"),
            3);
  // Any port is accepted, but the address must be the machine's own, so the demo's integration
  // calls stay local.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_MAT.INTEGRACAO_RECURSO R JOIN MORVA_MAT.INTEGRACAO_API A "
                  "ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API WHERE A.NOME = 'ECOTRACE' "
                  "AND A.URL LIKE 'http://127.0.0.1:%'"),
            9);
}

TEST_P(DemoPlantTest, TheDemoDayHasAScheduleWaitingAndThePastDaysAreSlaughtered) {
  const db::Params day{{"D", Value(kDay)}};
  EXPECT_GE(Count("SELECT COUNT(*) FROM MORVA_PEC.LOTE_ABATE L JOIN MORVA_PEC.ORDEM_COMPRA_GADO O "
                  "ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO WHERE L.DATA = :D AND O.CODIGO_EMPRESA = 1",
                  day),
            3);
  // Three animals of each company's first lot are registered on the demo day.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D", day), 6);
  // Every head of an earlier day was slaughtered, once, with consecutive sequences.
  const DataSet past = Query(
      "SELECT R.DATA_ABATE, R.CODIGO_EMPRESA, COUNT(*) N, MAX(R.SEQUENCIA_ABATE) S "
      "FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.DATA_ABATE < :D GROUP BY R.DATA_ABATE, R.CODIGO_EMPRESA",
      day);
  // Two earlier days times two companies. A company without animals on one of those days would
  // leave its group out and fail here.
  EXPECT_EQ(past.RecordCount(), 4);
  DataSet rows = past;
  // With sequences counted from 1, the highest equals the number of rows; a skipped number shows,
  // as 45 rows ending at 46 would not match.
  for (rows.First(); !rows.Eof(); rows.Next())
    EXPECT_EQ(rows.FieldValue("N").ToInt64(), rows.FieldValue("S").ToInt64());
  // Two earlier days of 90 animals: the option counts the animals of the whole plant, not of each
  // company.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE < :D", day), 180);
  // GTAs declare per band and sex exactly the documents they carry.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PEC.GTA G WHERE FAIXA1_M + FAIXA1_F + FAIXA2_M + FAIXA2_F + "
                  "FAIXA3_M + FAIXA3_F + FAIXA4_M + FAIXA4_F + FAIXA5_M + FAIXA5_F <> "
                  "(SELECT COUNT(*) FROM MORVA_PEC.DIA D WHERE D.ID_GTA = G.ID_GTA)"),
            0);
  // Both lengths must occur, because the position of the six characters searched for in a later
  // test depends on the length of the number.
  EXPECT_GT(Count("SELECT COUNT(*) FROM MORVA_PEC.DIA WHERE LENGTH(NUMERO_DIA) = 14"), 0);
  EXPECT_GT(Count("SELECT COUNT(*) FROM MORVA_PEC.DIA WHERE LENGTH(NUMERO_DIA) = 16"), 0);
  EXPECT_GT(Count("SELECT COUNT(*) FROM MORVA_PEC.HISTORICO_ANOMALIA_DIA"), 0);
  EXPECT_GT(Count("SELECT COUNT(*) FROM MORVA_PEC.HISTORICO_ANOMALIA_GTA"), 0);
  EXPECT_GT(Count("SELECT COUNT(*) FROM MORVA_PEC.HISTORICO_ANOMALIA"), 0);
  EXPECT_GE(Count("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_CURRAL"), 3);
  EXPECT_GT(Count("SELECT COUNT(*) FROM MORVA_PEC.RECEBIMENTO_GADO R JOIN MORVA_FRO.EQUIPAMENTO E "
                  "ON E.CODIGO_EQUIPAMENTO = R.EQUIPAMENTO_CODIGO"),
            0);
  // The sequences continue after the loaded rows.
  const int64_t maxId = Count("SELECT MAX(ID_REGISTRO_ABATE) FROM MORVA_PEC.REGISTRO_ABATE");
  // NEXTVAL takes a value, so the highest id is read first. A sequence left behind the loaded rows
  // would hand out an id already in use: with 186 as the highest, the next must be 187.
  EXPECT_EQ(Count("SELECT MORVA_PEC.SQ_REGISTRO_ABATE.NEXTVAL FROM DUAL"), maxId + 1);
}

// What the EcoTrace report of an animal carries, every lot has: an order with its rural
// property and owner, a CPF/CNPJ and a producer registration, invoices, pens and a schedule.
TEST_P(DemoPlantTest, EveryLotHasWhatItsAnimalsReportsCarry) {
  // Guards the next check, which an empty table would pass with zero faulty lots.
  EXPECT_GT(Count("SELECT COUNT(*) FROM MORVA_PEC.LOTE_ABATE"), 10);
  // The outer joins keep a lot whose order, property or owner is missing, so it is counted instead
  // of dropping out. NVL lets the owner's number stand in for the property's; a lot fails only
  // when both are null.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PEC.LOTE_ABATE L "
                  "LEFT JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
                  "LEFT JOIN MORVA_PEC.PROPRIEDADE_RURAL P ON P.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL "
                  "LEFT JOIN MORVA_VEN.ENTIDADE F ON F.ID_ENTIDADE = O.ID_ENTIDADE_PROPRIETARIO "
                  "WHERE P.ID_PROPRIEDADE_RURAL IS NULL OR F.ID_ENTIDADE IS NULL "
                  "OR NVL(P.CNPJ_PROPRIEDADE, F.CPF_CNPJ) IS NULL OR NVL(P.INSCRICAO_PRODUTOR, F.RG_INSCRICAO) IS NULL "
                  "OR L.SEQUENCIA IS NULL OR L.NUMERO_LOTE IS NULL "
                  "OR NOT EXISTS (SELECT 1 FROM MORVA_PEC.NOTA_FISCAL_PRODUTOR N "
                  "               WHERE N.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO) "
                  "OR NOT EXISTS (SELECT 1 FROM MORVA_PEC.LOTE_ABATE_CURRAL C WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE)"),
            0);
}

TEST_P(DemoPlantTest, DesignedDocumentsShowTheirRules) {
  ASSERT_GE(summary_.examples.size(), 6u);
  // Finds the first example whose description starts with the prefix and returns its number. rfind
  // from position 0 can match only at the start of the text.
  auto example = [&](const std::string& prefix) {
    for (const auto& [what, number] : summary_.examples)
      if (what.rfind(prefix, 0) == 0) return number;
    // Records the failure without stopping: the caller goes on with an empty number and its own
    // check then reports too.
    ADD_FAILURE() << prefix;
    return std::string();
  };
  const std::string ambiguous = example("Parte SISBOV ambígua");
  // Six characters are compared, at positions 10 to 15 of a 16-character number or 8 to 13 of a
  // 14-character one, so one character follows them in both. AND binds before OR, which ties each
  // position to its length. Documents already registered for slaughter do not count.
  const char* unregistered =
      "SELECT COUNT(*) FROM MORVA_PEC.DIA D WHERE (SUBSTR(D.NUMERO_DIA, 10, 6) = :P AND LENGTH(D.NUMERO_DIA) = 16 "
      "OR SUBSTR(D.NUMERO_DIA, 8, 6) = :P AND LENGTH(D.NUMERO_DIA) = 14) "
      "AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE R WHERE R.ID_DIA = D.ID_DIA)";
  EXPECT_EQ(Count(unregistered, {{"P", Value(ambiguous)}}), 2);
  EXPECT_GE(Count(unregistered, {{"P", Value(example("Parte SISBOV repetida"))}}), 2);
  // The join gives one row per history entry, so 1 also means that the document has a single
  // entry.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PEC.DIA D JOIN MORVA_PEC.HISTORICO_ANOMALIA_DIA H "
                  "ON H.ID_DIA = D.ID_DIA WHERE D.NUMERO_DIA = :N AND D.DESCLASSIFICADO = 1",
                  {{"N", Value(example("D.I.A. com histórico"))}}),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MORVA_PEC.DIA D JOIN MORVA_PEC.REGISTRO_CURRAL C ON C.ID_DIA = D.ID_DIA "
                  "WHERE D.NUMERO_DIA = :N AND C.SEXO <> D.SEXO",
                  {{"N", Value(example("Registro de curral difere em sexo"))}}),
            1);
}

MORVA_INSTANTIATE_BACKENDS(DemoPlantTest);

TEST(DemoPlant, TheSameSeedGivesTheSameData) {
  // Loads a plant for the seed into a new database and joins its main values into one text, so two
  // loads can be compared as strings.
  auto digest = [](uint64_t seed) {
    test::TestDatabase db("sqlite");
    auto c = db.OpenRaw();
    DemoOptions o;
    o.date = kDay;
    o.days = 2;
    o.animalsPerDay = 40;
    o.seed = seed;
    LoadDemoPlant(*c, o);
    std::string out;
    // The fixed row order makes the texts comparable, and COALESCE gives a missing age a mark of
    // its own, -1.
    for (const char* sql : {"SELECT NUMERO_DIA || SEXO || COALESCE(IDADE_MESES, -1) FROM MORVA_PEC.DIA ORDER BY ID_DIA",
                            "SELECT NUMERO_BRINCO || CRACHA || RESULTADO_CLASSIFICACAO FROM MORVA_PEC.REGISTRO_ABATE "
                            "ORDER BY ID_REGISTRO_ABATE"}) {
      DataSet ds = c->Query(sql);
      for (ds.First(); !ds.Eof(); ds.Next()) out += ds.FieldValue(0).ToText() + ";";
    }
    return out;
  };
  const std::string a = digest(7);
  EXPECT_EQ(a, digest(7));
  // Without this, a load that ignored the seed, or a digest that came out empty, would pass the
  // comparison above.
  EXPECT_NE(a, digest(8));
}

TEST(DemoPlant, RefusesSenselessSizes) {
  test::TestDatabase db("sqlite");
  auto c = db.OpenRaw();
  DemoOptions o;
  // Zero days would leave not even the demo day to load, so the load must throw rather than return
  // an empty plant.
  o.days = 0;
  EXPECT_THROW(LoadDemoPlant(*c, o), MorvaError);
}

}  // namespace
}  // namespace morva::hostdb
