/*
 * Prepares the database rows that label printing reads. SetUp opens the library on the test
 * database and fills a two-row table; each test then adds the station and layout rows it needs
 * through the helpers. They share the library's connection, which a test can also hand to the code
 * it exercises.
 */
#pragma once

#include "host/TGlobal_Library.h"
#include "tests/labels/LabelFiles.h"
#include "tests/support/TestDatabase.h"

namespace morva::test {

// A database with a small table for layout queries, a station row and layouts to print.
class LabelsFixture : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it is checked again before the
    // database is used.
    if (IsSkipped()) return;
    library_.Open(database_->params(), "1");
    db::Connection& c = Db();
    c.Execute("CREATE TABLE MORVA_PEC.ETIQUETA_TESTE (ID NUMBER(10) NOT NULL PRIMARY KEY, NOME VARCHAR2(40), "
              "QTD NUMBER(4), PESO NUMBER(12,2), QUANDO DATE, HEX VARCHAR2(60))");
    c.Execute("INSERT INTO MORVA_PEC.ETIQUETA_TESTE VALUES (1, 'Boi <<QTD>>', 7, 1234567.89, :d1, "
              "'4F006C00E1002100')",
              {{"d1", Value(DateTime::FromDate(2026, 12, 15))}});
    // This row's date has a time of day and the first one's has none, so both text forms get
    // printed.
    c.Execute("INSERT INTO MORVA_PEC.ETIQUETA_TESTE VALUES (2, 'Vaca', 12, 0.5, :d2, '41004200')",
              {{"d2", Value(DateTime::FromParts({2026, 1, 2, 3, 4, 0, 0}))}});
  }
  db::Connection& Db() { return library_.DBXConnection(); }
  // The resolution is stored as a text code, not as a dpi number.
  void Station(const char* resolution) {
    Db().Execute("INSERT INTO MORVA_PCP.PARAMETRO_BALANCA (ESTACAO, CODIGO_EMPRESA, RESOLUCAO_IMPRESSORA_ZEBRA) "
                 "VALUES ('ESTACAO-TESTE', 1, :r)",
                 {{"r", Value(resolution)}});
  }
  void Layout(int id, int novo, const std::string& sql, const std::string& z203, const std::string& z300 = "Z300",
              const std::string& z600 = "Z600") {
    Db().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, "
                 "LAYOUT_ETIQUETA_600DPI, NOVO_LAYOUT, ATIVO) VALUES (:i, :s, :a, :b, :c, :n, 1)",
                 {{"i", Value(id)}, {"s", Value(sql)}, {"a", Value(z203)}, {"b", Value(z300)}, {"c", Value(z600)},
                  {"n", Value(novo)}});
  }
  // A layout that was never used has a null date, which reads as empty text.
  std::string UsedAt(int id) {
    return Db().Query("SELECT DATA_ULTIMA_UTILIZACAO FROM MORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :i",
                      {{"i", Value(id)}})
        .FieldText(0);
  }
  TGlobal_Library library_;
  PrintFolder folder_;
};

}  // namespace morva::test
