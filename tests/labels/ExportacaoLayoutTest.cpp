/*
 * Checks the text export of a layout, where every row of the layout's query becomes one output
 * line per layout record. MontaColunaLayout adds one padded column to a SELECT for each field,
 * named X plus the record's order, and GrupoColuna recovers that name so that fields of the same
 * record end up on the same line. ExportaLayoutTexto runs the whole path and writes to a port,
 * which the tests read back as a file.
 */
#include <gtest/gtest.h>

#include "labels/ExportacaoLayout.h"
#include "platform/core/Decimal.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Query.h"
#include "tests/labels/LabelsFixture.h"

namespace morva::labels {
namespace {

using test::ReadAll;

// One field row of Q_Campos with the given width and record order.
DataSet CampoConstante(Value tamanho, Value ordemRegistro) {
  // Type V is a constant, so CONTEUDO is itself the text to print. Its quote must come out
  // doubled, as 'a''b', or it would end the SQL literal early.
  DataSet campos({{"ORDEM_REGISTRO", FieldKind::Decimal}, {"ID_LAYOUT_EXP_CAMPO", FieldKind::Decimal},
                  {"TIPO", FieldKind::Text}, {"CONTEUDO", FieldKind::Text}, {"FORMATO", FieldKind::Text},
                  {"TAMANHO", FieldKind::Decimal}});
  campos.AppendRow({std::move(ordemRegistro), Value(7), Value("V"), Value("a'b"), Value::Null(), std::move(tamanho)});
  campos.First();
  return campos;
}

TEST(MontaColunaLayout, OnlyWholeNumbersGoIntoTheStatementsText) {
  const DataSet colunas({{"NOME", FieldKind::Text}});
  std::string statement;
  // The first call starts the statement with SELECT and the second continues it with a comma.
  // Width and order may arrive as number, decimal or text, provided the value is whole.
  MontaColunaLayout(statement, CampoConstante(Value(10), Value(*Decimal::Parse("2"))), colunas);
  MontaColunaLayout(statement, CampoConstante(Value("5"), Value(3.0)), colunas);
  EXPECT_EQ(statement, "SELECT RPAD('a''b', 10) AS X2, RPAD('a''b', 5) AS X3");
  const std::pair<Value, Value> refused[] = {
      {Value("10) AS X1, (SELECT SENHA FROM MORVA_MAT.INTEGRACAO_API) AS X1 --"), Value(1)},
      {Value(2.5), Value(1)},
      {Value::Null(), Value(1)},
      {Value("1e3"), Value(1)},
      {Value(10), Value("1 FROM DUAL --")},
      {Value(10), Value("-")},
  };
  // Width and order are put into the SQL as text, not bound, so anything but a whole number must
  // throw. The statement has to stay empty too: the check comes before anything is appended.
  for (const auto& [tamanho, ordem] : refused) {
    std::string s;
    EXPECT_THROW(MontaColunaLayout(s, CampoConstante(tamanho, ordem), colunas), MorvaError) << tamanho.ToText();
    EXPECT_EQ(s, "");
  }
}

class ExportacaoLayoutTest : public test::LabelsFixture {
 protected:
  void Campo(int id, int registro, int ordem, const char* tipo, const char* conteudo, const char* formato,
             int tamanho) {
    Db().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, "
                 "CONTEUDO, FORMATO, TAMANHO, NOME) VALUES (:i, :r, :o, :t, :c, :f, :w, 'campo')",
                 {{"i", Value(id)}, {"r", Value(registro)}, {"o", Value(ordem)}, {"t", Value(tipo)},
                  {"c", Value(conteudo)}, {"f", formato ? Value(formato) : Value::Null()}, {"w", Value(tamanho)}});
  }
  // Record ids are layout * 10 + order, so the 13 passed to Campo is record 3 of layout 1. Keep
  // orders below 10, or ids of different layouts collide: order 11 of layout 1 would be 21, which
  // is order 1 of layout 2.
  void Registros(int layout, std::initializer_list<int> ordens) {
    for (int ordem : ordens)
      Db().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM) "
                   "VALUES (:i, :l, :o)",
                   {{"i", Value(layout * 10 + ordem)}, {"l", Value(layout)}, {"o", Value(ordem)}});
  }
  std::string Export(int layout, const std::string& sql, int minId = 1) {
    db::Query q(Db());
    q.SetSQL(sql);
    // The parameter is bound only if the SQL has it; minId lets a test leave out the earlier rows.
    if (q.HasParam("ID")) {
      q.ParamByName("ID").dataType = FieldKind::Int32;
      q.ParamByName("ID").value = Value(minId);
    }
    const std::string port = folder_.File("texto.prn");
    ExportaLayoutTexto(Db(), q, layout, port);
    return ReadAll(port);
  }
};

const char* kSql = "SELECT ID, NOME, QTD, PESO, QUANDO FROM MORVA_PEC.ETIQUETA_TESTE WHERE ID >= :ID ORDER BY ID";

TEST_P(ExportacaoLayoutTest, RecordsBecomeFixedWidthLines) {
  Layout(1, 0, kSql, "");
  Registros(1, {1, 2, 3});
  Campo(1, 11, 1, "C", "NOME", nullptr, 12);
  Campo(2, 11, 2, "V", "D'ÁGUA", nullptr, 8);
  Campo(3, 11, 3, "C", "NOME", nullptr, 3);
  Campo(4, 12, 1, "C", "QUANDO", "DD/MM/YYYY HH24:MI", 17);
  Campo(5, 12, 2, "V", "FIM", nullptr, 5);
  Campo(6, 13, 1, "C", "PESO", "FM999G999G990D00", 14);
  Campo(7, 13, 2, "C", "QTD", "FM0000", 6);
  Campo(8, 13, 3, "C", "ID", "FM0", 3);  // an exact decimal column produces no field
  // Values are padded or cut to their width: "Boi <<QTD>>" has 11 characters and gets one blank to
  // fill 12, while width 3 leaves "Boi". Blanks at the end of a line are dropped, so FIM with
  // width 5 ends at the M.
  EXPECT_EQ(Export(1, kSql),
            // Lines travel in the printer code page (Windows-1252: Á is 0xC1).
            "Boi <<QTD>> D'\xC1GUA  Boi\r\n"
            "15/12/2026 00:00 FIM\r\n"
            "1.234.567,89  0007\r\n"
            "Vaca        D'\xC1GUA  Vac\r\n"
            "02/01/2026 03:04 FIM\r\n"
            "0,50          0012\r\n");
  EXPECT_FALSE(UsedAt(1).empty());
}

TEST_P(ExportacaoLayoutTest, NullValuesShiftTheFollowingFieldsLeft) {
  Db().Execute("UPDATE MORVA_PEC.ETIQUETA_TESTE SET NOME = NULL WHERE ID = 2");
  Layout(2, 0, kSql, "");
  Registros(2, {1});
  Campo(1, 21, 1, "C", "NOME", nullptr, 6);
  Campo(2, 21, 2, "V", "X", nullptr, 2);
  // The null name takes up none of its 6 positions, so X lands in the first column.
  EXPECT_EQ(Export(2, kSql, 2), "X\r\n");
}

TEST_P(ExportacaoLayoutTest, WithoutFieldsEachRowIsAnEmptyLine) {
  Layout(3, 0, kSql, "");
  Registros(3, {1});
  Campo(1, 31, 1, "C", "ID", nullptr, 6);  // exact decimal: unsupported
  EXPECT_EQ(Export(3, kSql), "\r\n\r\n");
}

TEST_P(ExportacaoLayoutTest, FieldsThatNameNoColumnOrTheWrongCase) {
  Layout(4, 0, kSql, "");
  Registros(4, {1});
  Campo(1, 41, 1, "C", "NAO_EXISTE", nullptr, 6);
  try {
    Export(4, kSql);
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_STREQ(e.what(), "Field 'NAO_EXISTE' not found");
  }
  EXPECT_TRUE(UsedAt(4).empty());  // nothing ran: no usage recorded
  Db().Execute("UPDATE MORVA_VEN.LAYOUT_EXP_CAMPO SET CONTEUDO = 'nome' WHERE ID_LAYOUT_EXP_CAMPO = 1");
  try {
    // The lower-case name gets past the lookup that refused NAO_EXISTE, but the statement quotes
    // it, and a quoted name must match the column's case.
    Export(4, kSql);
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_STREQ(e.what(), "ORA-00904: \"nome\": invalid identifier");
  }
}

TEST_P(ExportacaoLayoutTest, ThePortFailsAndTheUseIsStillRecorded) {
  Layout(5, 0, kSql, "");
  Registros(5, {1});
  Campo(1, 51, 1, "V", "X", nullptr, 2);
  db::Query q(Db());
  q.SetSQL(kSql);
  q.ParamByName("ID").value = Value(1);
  EXPECT_THROW(ExportaLayoutTexto(Db(), q, 5, "/nao/existe/porta.prn"), MorvaError);
  // A recorded use therefore does not prove that anything was printed.
  EXPECT_FALSE(UsedAt(5).empty());
}

MORVA_INSTANTIATE_BACKENDS(ExportacaoLayoutTest);

TEST(ExportacaoLayout, GroupsAreNamesUpToTheFirstUnderscore) {
  EXPECT_EQ(GrupoColuna("X1"), "X1");
  EXPECT_EQ(GrupoColuna("X1_1"), "X1");
  // The cut is made at the underscore, not at a fixed length, so a two-digit order stays whole.
  EXPECT_EQ(GrupoColuna("X12_3"), "X12");
}

}  // namespace
}  // namespace morva::labels
