/*
 * Exercises label printing from layout row to printed bytes. A layout supplies the SQL and one
 * template per printer resolution; the query runs with the declared parameters, and each result
 * row becomes a program sent to the port, here a plain file that is read back. Most of this goes
 * through Print and the parameter list, one test uses the free function that takes a query, and
 * the hex decoder is tested without a database.
 */
#include <gtest/gtest.h>

#include "labels/HexParaUnicode.h"
#include "labels/TParametrosEtiquetaList.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Query.h"
#include "tests/labels/LabelsFixture.h"
#include "tests/support/FormatoTemporario.h"

namespace morva::labels {
namespace {

using test::ReadAll;

class LayoutEngineTest : public test::LabelsFixture {
 protected:
  void SetUp() override {
    LabelsFixture::SetUp();
    if (IsSkipped()) return;
    // Expected texts such as 1234567,89 need the comma as decimal separator, so it is fixed while
    // a test runs.
    formato_ = std::make_unique<test::FormatoTemporario>(',');
  }
  // After a skipped SetUp the pointer is still null, and reset then does nothing.
  void TearDown() override { formato_.reset(); }
  // Prints with the station name of the fixture and the declared parameter ID.
  std::string Print(int layout, int id, const std::string& sql = "") {
    TParametrosEtiquetaList lista(Db());
    lista.nomeEstacao = [] { return std::string("ESTACAO-TESTE"); };
    // Declared as ID while the SQL says :id: parameter names match in any letter case.
    lista.Add(std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{"ID", Value(id), FieldKind::Int32}));
    const std::string port = folder_.File("zebra.prn");
    // Without this, a call that prints nothing would return the program of an earlier call instead
    // of <nada>.
    std::filesystem::remove(port);
    // True is expected even when there are no rows or the template is empty, so the result does
    // not tell whether anything was written.
    EXPECT_TRUE(lista.ImprimirLayout(port, sql, layout));
    return std::filesystem::exists(port) ? ReadAll(port) : "<nada>";
  }
  std::unique_ptr<test::FormatoTemporario> formato_;
};

const char* kSql = "SELECT NOME, QTD, PESO, QUANDO, HEX FROM MORVA_PEC.ETIQUETA_TESTE WHERE ID = :id";

TEST_P(LayoutEngineTest, ProgramsFromTheTemplateForTheStationsResolution) {
  // The HEX column is printed decoded through <<UNICODE HEX>>. In row 1, NOME first brings in "Boi
  // <<QTD>>", and the replacement of QTD that follows makes it "Boi 7".
  Layout(1, 1, kSql, "^XA<<NOME>>|<<QTD>>|<<PESO>>|<<QUANDO>>|<<UNICODE HEX>>|<<nome>>|<<Qtd>>^XZ", "300:<<NOME>>",
         "600:<<NOME>>");
  struct Case { const char* resolution; int id; const char* program; };
  const Case cases[] = {
      // no station row: 203 dpi; a value holding a later placeholder gets it replaced too;
      // other spellings of a placeholder go with the upper-case one that is there.
      {nullptr, 1, "^XABoi 7|7|1234567,89|15/12/2026|Olá!|Boi 7|7^XZ\r\n"},
      {"1", 2, "^XAVaca|12|0,5|02/01/2026 03:04:00|AB|Vaca|12^XZ\r\n"},
      {"2", 2, "300:Vaca\r\n"},
      {"3", 1, "600:Boi 7\r\n"},
      {"9", 1, "<nada>"},  // no known code: an empty template, nothing is sent
  };
  for (const Case& c : cases) {
    // The cases share one layout, so the previous station row has to go before the next resolution
    // is set.
    Db().Execute("DELETE FROM MORVA_PCP.PARAMETRO_BALANCA");
    if (c.resolution) Station(c.resolution);
    EXPECT_EQ(Print(1, c.id), c.program) << (c.resolution ? c.resolution : "none");
    EXPECT_FALSE(UsedAt(1).empty());
  }
}

TEST_P(LayoutEngineTest, ALowerCasePlaceholderAloneIsSentAsWritten) {
  // With no <<NOME>> in the template, <<nome>> stays as it is; layout 1 has both spellings and
  // there both are replaced.
  Layout(10, 1, kSql, "<<nome>>|<<QTD>>");
  EXPECT_EQ(Print(10, 1), "<<nome>>|7\r\n");
}

TEST_P(LayoutEngineTest, AValueFromTheDatabasePrintsAndNeverRunsAsACommand) {
  Layout(11, 1, kSql, "^XA^FO10,10^FD<<NOME>>^FS^FO10,50^FD<<QTD>>^FS^XZ");
  Db().Execute("UPDATE MORVA_PEC.ETIQUETA_TESTE SET NOME = 'Fazenda ^FS^XZ~JA' WHERE ID = 2");
  // The ^ and ~ of the value become _5E and _7E, and ^FH_ before ^FD makes the printer read them
  // as characters. The QTD field has neither, so it gets no ^FH, and the same holds for row 1
  // below.
  EXPECT_EQ(Print(11, 2), "^XA^FO10,10^FH_^FDFazenda _5EFS_5EXZ_7EJA^FS^FO10,50^FD12^FS^XZ\r\n");
  EXPECT_EQ(Print(11, 1), "^XA^FO10,10^FDBoi 7^FS^FO10,50^FD7^FS^XZ\r\n");
}

TEST_P(LayoutEngineTest, OneProgramPerRowAndNoneWithoutRows) {
  Layout(2, 1, "SELECT NOME FROM MORVA_PEC.ETIQUETA_TESTE WHERE ID >= :ID ORDER BY ID", "<<NOME>>");
  EXPECT_EQ(Print(2, 1), "Vaca\r\n");  // each row is its own cycle: the file keeps the last
  EXPECT_EQ(Print(2, 9), "<nada>");
  // The caller's SQL replaces the layout's.
  EXPECT_EQ(Print(2, 1, "SELECT 'outro' NOME FROM DUAL WHERE :id = 1"), "outro\r\n");
}

TEST_P(LayoutEngineTest, ChecksAndTheirMessages) {
  // Each of these layouts breaks one rule: blank SQL, a blank 203 dpi template, NOVO_LAYOUT at 0,
  // an empty 300 dpi template, and a parameter that nobody declares. Text made only of spaces or
  // line ends counts as blank.
  Layout(3, 1, "   ", "x");
  Layout(4, 1, kSql, " \r\n");
  Layout(5, 0, kSql, "x");
  Layout(6, 1, kSql, "x", "");
  Layout(7, 1, "SELECT NOME FROM MORVA_PEC.ETIQUETA_TESTE WHERE ID = :ID AND QTD > :minimo", "x");
  Station("1");
  // The flag recorded says whether the last-use date is set despite the error: not when the layout
  // itself is refused, but it is when a parameter turns out to be undeclared.
  struct Case { int layout; const char* message; bool recorded; };
  const Case cases[] = {
      {3, "O campo Comando SQL do Layout Etiqueta (3) está vazio. Por favor verifique.", false},
      {4, "O campo Código ZPL 203 dpi do Layout Etiqueta (4) está vazio. Por favor verifique.", false},
      {5, "Layout Etiqueta (5) não localizado. Por favor verifique.", false},
      {99, "Layout Etiqueta (99) não localizado. Por favor verifique.", false},
      {7, "Parâmetro (minimo) informado no SQL do Layout de Etiqueta (7) não previsto na Rotina de Impressão", true},
  };
  for (const Case& c : cases) {
    TParametrosEtiquetaList lista(Db());
    lista.nomeEstacao = [] { return std::string("ESTACAO-TESTE"); };
    lista.Add(std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{"id", Value(1), FieldKind::Int32}));
    try {
      lista.ImprimirLayout(folder_.File("x.prn"), "", c.layout);
      // This failure is not fatal, so the remaining cases still run.
      ADD_FAILURE() << c.layout;
    } catch (const MorvaError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // Layout 99 has no row whose date could be read.
    if (c.layout != 99) {
      EXPECT_EQ(UsedAt(c.layout).empty(), !c.recorded) << c.layout;
    }
  }
  // Code 2 selects the 300 dpi template, the empty one in layout 6, although its 203 dpi template
  // is filled.
  Db().Execute("UPDATE MORVA_PCP.PARAMETRO_BALANCA SET RESOLUCAO_IMPRESSORA_ZEBRA = '2'");
  TParametrosEtiquetaList lista(Db());
  lista.nomeEstacao = [] { return std::string("ESTACAO-TESTE"); };
  EXPECT_THROW(lista.ImprimirLayout("x", "", 6), MorvaError);
}

TEST_P(LayoutEngineTest, TheConvenienceEntryDeclaresTheCallersParameters) {
  Layout(8, 1, kSql, "<<NOME>>");
  Station("1");
  db::Query q(Db());
  q.SetSQL(kSql);
  // The parameter is declared as Float but holds text, and must still find the row with ID 2.
  q.ParamByName("ID").dataType = FieldKind::Float;
  q.ParamByName("ID").value = Value("2");
  const std::string port = folder_.File("conv.prn");
  // The station of this machine has no row: 203 dpi.
  EXPECT_TRUE(ImprimirEtiquetaLayout(Db(), q, port, "", 8));
  EXPECT_EQ(ReadAll(port), "Vaca\r\n");
  // A database error passes unchanged and the usage is still recorded.
  Layout(9, 1, "SELECT NAO_EXISTE FROM MORVA_PEC.ETIQUETA_TESTE WHERE ID = :id", "x");
  // The query lends only its parameters: with an empty SQL argument the layout's own SQL runs, and
  // its unknown column raises the error.
  EXPECT_THROW(ImprimirEtiquetaLayout(Db(), q, port, "", 9), MorvaError);
  EXPECT_FALSE(UsedAt(9).empty());
}

MORVA_INSTANTIATE_BACKENDS(LayoutEngineTest);

TEST(HexParaUnicode, DecodesLittleEndianCodeUnits) {
  const std::pair<const char*, const char*> cases[] = {
      {"41004200", "AB"}, {"E900", "é"}, {"4f006c00e1002100", "Olá!"}, {"410042", "A"},
      {"4100Z200", "A"},  {"", ""},      {"3DD802DC", "\xF0\x9F\x90\x82"}, {"0", ""}};
  // Four digits make one code unit, low byte first, so 4100 is U+0041. An incomplete or invalid
  // group yields no character: 410042 gives just "A". The units D83D and DC02 are a surrogate pair
  // and join into one four-byte UTF-8 character.
  for (const auto& [hex, text] : cases) EXPECT_EQ(HexParaUnicode(hex), text) << hex;
}

}  // namespace
}  // namespace morva::labels
