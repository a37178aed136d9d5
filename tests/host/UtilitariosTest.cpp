/*
 * Checks the helper functions that read configuration, clock, sequences and single fields, keep
 * the CLAUSULA_IN scratch list, and choose the station's name. The database helpers take a
 * connection, which the fixture opens with company 7. CLAUSULA_IN rows are grouped by a numeric
 * key and belong to the session that wrote them, so two sessions can use the same key. The station
 * name tests need no database; one of them reads the real environment and host name.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include <unistd.h>

#include "host/TGlobal_Library.h"
#include "host/Utilitarios.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"
#include "platform/db/DatabaseError.h"
#include "tests/support/TestDatabase.h"

namespace morva {
namespace {

class UtilitariosTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // Without this test a skipped backend would go on to open a library on a database that was not
    // set up.
    if (IsSkipped()) return;
    library_.Open(database_->params(), "7");
  }
  db::Connection& c() { return library_.DBXConnection(); }
  TGlobal_Library library_;
};

TEST_P(UtilitariosTest, BuscaConfiguracao) {
  // With no configuration row the answer is Null, not an error. An unknown column, tried at the
  // end, is an error.
  EXPECT_TRUE(BuscaConfiguracao(c(), "BUSCAR_SEQ_RASTREABILIDADE").IsNull());
  c().Execute("INSERT INTO MORVA.CONFIG_MORVA (ID_CONFIG_MORVA, BUSCAR_SEQ_RASTREABILIDADE, "
              "TIPO_SEQUENCIA_ABATE, CODIGO_PAIS_EMPRESA) VALUES (1, 1, 'E', '5860')");
  EXPECT_EQ(BuscaConfiguracao(c(), "BUSCAR_SEQ_RASTREABILIDADE").ToInt64(), 1);
  EXPECT_EQ(BuscaConfiguracao(c(), "TIPO_SEQUENCIA_ABATE").ToText(), "E");
  EXPECT_TRUE(BuscaConfiguracao(c(), "codigo_pais_empresa") == Value("5860"));
  EXPECT_THROW(BuscaConfiguracao(c(), "NAO_EXISTE"), db::DatabaseError);
}

TEST_P(UtilitariosTest, CompanyClockAndSequence) {
  EXPECT_EQ(BuscaEmpresa(c()), 7);
  library_.SetEmpresa(2);
  EXPECT_EQ(BuscaEmpresa(c()), 2);
  const DateTime server = DataHoraServidor(c());
  // Days are compared, so 60.0 / 86400 allows one minute between the two clocks.
  EXPECT_NEAR(server.Days(), DateTime::Now().Days(), 60.0 / 86400);
  EXPECT_EQ(server.Decode().millisecond, 0);
  // Spaces around the name are trimmed, so both spellings advance the same sequence and the second
  // number is one higher.
  const double first = ProximaSequencia(c(), " MORVA_PEC.SQ_REGISTRO_ABATE ");
  EXPECT_EQ(ProximaSequencia(c(), "MORVA_PEC.SQ_REGISTRO_ABATE"), first + 1);
  try {
    // The expected message holds the trimmed name, without the spaces and the tab.
    ProximaSequencia(c(), "  MORVA_PEC.SQ_NAO_EXISTE\t");
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_STREQ(e.what(), "Sequence MORVA_PEC.SQ_NAO_EXISTE não existe!");
  }
}

TEST_P(UtilitariosTest, BuscaValorCampo) {
  c().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, SQL, ATIVO) VALUES (12, 'select 1 x from dual', 1)");
  c().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, SQL, ATIVO) VALUES (13, 'inativo', 0)");
  // Fixes the table, the result column and the key column, so the cases vary only the key and the
  // extra condition. An empty condition filters by key alone.
  const auto busca = [&](int id, const std::string& cond) {
    return BuscaValorCampo(c(), "MORVA_VEN.LAYOUT_EXP", "SQL", "ID_LAYOUT_EXP", Value(id), cond);
  };
  EXPECT_EQ(busca(12, "ATIVO = 1").ToText(), "select 1 x from dual");
  // Row 13 exists but its ATIVO is 0. A row excluded by the condition gives Null, just as the
  // missing key 99 does.
  EXPECT_TRUE(busca(13, "ATIVO = 1").IsNull());
  EXPECT_EQ(busca(13, "").ToText(), "inativo");
  EXPECT_TRUE(busca(99, "").IsNull());
  // A floating-point key matches the whole-number column.
  EXPECT_EQ(BuscaValorCampo(c(), "MORVA_VEN.LAYOUT_EXP", "ATIVO", "ID_LAYOUT_EXP", Value(12.0), "").ToText(), "1");
}

TEST_P(UtilitariosTest, ClausulaInKindsAndKeys) {
  struct Case { Value value; const char* column; };
  // The value's type picks the column: five numeric kinds go to NUMERO, the date to DATA and the
  // text to CARACTER.
  const Case accepted[] = {
      {Value::Integer(5, IntWidth::S16), "NUMERO"}, {Value(6), "NUMERO"},
      {Value::Integer(7, IntWidth::U8), "NUMERO"},  {Value(8.5), "NUMERO"},
      {Value::CurrencyScaled(90000), "NUMERO"},     {Value(DateTime::FromDate(2026, 12, 15)), "DATA"},
      {Value("SB"), "CARACTER"},
  };
  for (const Case& a : accepted) InsereClausulaIn(c(), 10, a.value);
  // COUNT of a column skips NULLs, so 5, 1 and 1 add up to the seven values inserted, with none
  // stored in two columns.
  const DataSet rows = c().Query(
      "SELECT COUNT(NUMERO) N, COUNT(DATA) D, COUNT(CARACTER) T FROM MORVA.CLAUSULA_IN WHERE CHAVE = 10");
  EXPECT_EQ(rows.FieldValue("N").ToInt64(), 5);
  EXPECT_EQ(rows.FieldValue("D").ToInt64(), 1);
  EXPECT_EQ(rows.FieldValue("T").ToInt64(), 1);

  // Refusal depends on the type and not on the number: 16-bit signed and 8-bit unsigned integers
  // are accepted above, while 8-bit signed, 16-bit unsigned and 64-bit ones are not.
  const Value refused[] = {Value::Null(), Value(), Value::Boolean(true), Value::Integer(1, IntWidth::S8),
                           Value::Integer(1, IntWidth::U16), Value::Integer(1, IntWidth::U32),
                           Value::Unsigned(1), Value(int64_t{1}), Value(*Decimal::Parse("3"))};
  for (const Value& v : refused) {
    try {
      InsereClausulaIn(c(), 10, v);
      ADD_FAILURE() << "accepted " << v.ToText();
    } catch (const MorvaError& e) {
      EXPECT_STREQ(e.what(), "Tipo de dado inválido!");
    }
  }
  // A row under another key shows that clearing key 10 leaves the rest of the list alone; it is
  // the one row counted below.
  InsereClausulaIn(c(), 99, Value(1));
  LimpaClausulaIn(c(), 10);
  EXPECT_EQ(c().Query("SELECT COUNT(*) FROM MORVA.CLAUSULA_IN").FieldValue(0).ToInt64(), 1);
}

TEST_P(UtilitariosTest, ClausulaInRowsAreSeenOnlyByTheSessionThatWroteThem) {
  InsereClausulaIn(c(), 1, Value(42));
  TGlobal_Library other;
  other.Open(database_->params(), "7");
  const auto count = [](db::Connection& conn) {
    return conn.Query("SELECT COUNT(*) FROM MORVA.CLAUSULA_IN WHERE CHAVE = 1").FieldValue(0).ToInt64();
  };
  EXPECT_EQ(count(other.DBXConnection()), 0);
  EXPECT_EQ(count(c()), 1);
  // The other session writes and clears the same key 1. The first session's 42 must survive both.
  InsereClausulaIn(other.DBXConnection(), 1, Value(43));
  LimpaClausulaIn(other.DBXConnection(), 1);
  EXPECT_EQ(count(c()), 1);
}

MORVA_INSTANTIATE_BACKENDS(UtilitariosTest);

TEST(NomeEstacao, ChoosesBetweenClientNameAndComputerName) {
  using R = TRegraNomeEstacao;
  struct Case { std::optional<std::string> client; R rule; const char* expected; };
  // An absent, empty, blank or two-character client name gives way to the computer's name. So do
  // "Console" and "MS Sans Serif", but only in that exact spelling: "console" is kept. '?' and 'ÿ'
  // cause a refusal only under UploadGRF. Upper-casing covers ASCII alone, so the 'ç' in "balança"
  // stays small.
  const Case cases[] = {
      {std::nullopt, R::Comum, "LINHA-01"},
      {"Console", R::Comum, "LINHA-01"},
      {"MS Sans Serif", R::Comum, "LINHA-01"},
      {"AB", R::Comum, "LINHA-01"},
      {"   ", R::Comum, "LINHA-01"},
      {"", R::Comum, "LINHA-01"},
      {"console", R::Comum, "CONSOLE"},
      {" pc-caixa01 ", R::Comum, " PC-CAIXA01 "},
      {"abcdefghijklmnopqrst", R::Comum, "ABCDEFGHIJKLMNOPQRST"},
      {"ab?cd", R::Comum, "AB?CD"},
      {"ab?cd", R::UploadGRF, "LINHA-01"},
      {"abÿcd", R::UploadGRF, "LINHA-01"},
      {"balança", R::Comum, "BALANçA"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NomeEstacaoDe(c.client, "linha-01", c.rule), c.expected) << c.client.value_or("<absent>");
  // Only the computer's name is cut, to 15 characters, which ends this one at "ABAT". The
  // 20-letter client name above is kept whole.
  EXPECT_EQ(NomeEstacaoDe(std::nullopt, "estacao-de-abate-numero-1", R::Comum), "ESTACAO-DE-ABAT");
}

TEST(NomeEstacao, ReadsClientNameElseThisComputersName) {
  const char* old = std::getenv("ClientName");
  const std::string saved = old ? old : "";
  // gethostname need not terminate a name it cuts short. The zero-filled buffer and the size of
  // one less guarantee a final zero.
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  // The cut is made in UTF-16 units, not bytes, so an accented letter in the host name counts
  // once.
  const std::string computer = UpperAscii(utf8::FromUtf16(utf8::ToUtf16(host).substr(0, 15)));

  setenv("ClientName", "linha-abate-02-sala-de-matanca", 1);  // longer than 15: kept whole
  EXPECT_EQ(NomeEstacao(), "LINHA-ABATE-02-SALA-DE-MATANCA");
  setenv("ClientName", "Console", 1);
  EXPECT_EQ(NomeEstacao(), computer);
  unsetenv("ClientName");
  EXPECT_EQ(NomeEstacao(), computer);
  EXPECT_LE(utf8::ToUtf16(NomeEstacao()).size(), 15u);
  // If the variable was absent at the start nothing needs restoring, since it has just been unset.
  if (old) setenv("ClientName", saved.c_str(), 1);
}

}  // namespace
}  // namespace morva
