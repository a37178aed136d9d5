// Every look-up of a reading is served by an index: the query plan of each, on the demo
// plant, scans no table that grows with the days of history.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "controlpoint/ConsultasAnimal.h"
#include "controlpoint/ConsultasReferencia.h"
#include "host/TGlobal_Library.h"
#include "hostdb/DemoPlant.h"
#include "platform/core/Texto.h"
#include "tests/support/TestDatabase.h"

namespace morva::test {
namespace {

using controlpoint::TConsultasAnimal;

// The tables that grow with every day of slaughter.
const std::set<std::string> kGrandes = {
    "DIA", "GTA", "RECEBIMENTO_GADO", "ITEM_RECEBIMENTO_GADO", "LOTE_ABATE_CURRAL", "ORDEM_COMPRA_GADO",
    "REGISTRO_ABATE", "REGISTRO_CURRAL", "HISTORICO_ANOMALIA_DIA", "HISTORICO_ANOMALIA_GTA", "LOTE_ABATE",
    "HISTORICO_ANOMALIA", "ITEM_ORDEM_COMPRA_GADO"};

// Alias (or bare name) → table, from "MORVA_xxx.TABLE [ALIAS]" in the statement.
std::map<std::string, std::string> Apelidos(const std::string& sql) {
  // Words that can follow a table name without being its alias. In "JOIN MORVA_PEC.DIA ON" the
  // pattern captures ON as the third group, and this set keeps it out of the map.
  static const std::set<std::string> kPalavras = {"ON", "WHERE", "JOIN", "LEFT", "INNER", "GROUP", "ORDER",
                                                   "UNION", "AND", ")"};
  std::map<std::string, std::string> m;
  const std::regex re(R"(MORVA_[A-Z]+\.([A-Z_]+)(\s+([A-Z][A-Z0-9_]*))?)");
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), re); it != std::sregex_iterator(); ++it) {
    const std::string tabela = (*it)[1], apelido = (*it)[3];
    m[tabela] = tabela;
    // A plan may name the table by alias, by bare name or with this prefix, so each form gets a
    // key. "MORVA_PEC.DIA D" yields DIA, MORVA_PEC__DIA and D, which all lead to DIA.
    m["MORVA_PEC__" + tabela] = tabela;
    if (!apelido.empty() && !kPalavras.count(apelido)) m[apelido] = tabela;
  }
  return m;
}

// A value to bind for a parameter, chosen by its name alone: the day for dates, a sample text for
// the names listed, and 1 for the rest. A new text parameter needs an entry here, or it is bound
// as a number.
Value Exemplo(const std::string& parametro, const DateTime& dia) {
  static const std::map<std::string, std::string> kTextos = {
      {"DIA", "1053100012345671"}, {"SISBOV", "234567"}, {"NUMERO_BRINCO", "1053100012345671"},
      {"SIGLA_DESTINO", "UE"},     {"BRINCO", "001"},    {"TAG_RFID", "982000000000001"}, {"SEXO", "M"}};
  if (parametro == "DATA_ABATE" || parametro == "DATA") return Value(dia);
  const auto t = kTextos.find(parametro);
  if (t != kTextos.end()) return Value(t->second);
  return Value(1);  // lots, documents, companies
}

class PlanosLeitura : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // The base set-up may skip the test; the steps below need its database.
    if (IsSkipped()) return;
    hostdb::DemoOptions o;
    o.date = kDia;
    o.days = 3;
    o.animalsPerDay = 80;
    hostdb::LoadDemoPlant(*database_->OpenRaw(), o);
    library_.Open(database_->params(), "1");
  }
  // The plan's full scans of growing tables.
  std::vector<std::string> Varreduras(const std::string& sql) {
    // Returns the offending plan lines themselves, so that a failed comparison with the empty list
    // prints them. EXPLAIN only plans the statement, so the rows that the sample values would find
    // do not matter.
    db::Connection& c = library_.DBXConnection();
    db::Params p;
    for (const std::string& nome : db::Connection::ParamNames(sql)) p.Set(nome, Exemplo(nome, kDia));
    std::vector<std::string> achadas;
    const auto apelidos = Apelidos(sql);
    if (c.dialect() == db::Dialect::Sqlite) {
      const DataSet plano = c.Query("EXPLAIN QUERY PLAN " + sql, p);
      const std::regex scan(R"(^SCAN (\S+)(.*)$)");
      for (int r = 0; r < plano.RecordCount(); ++r) {
        const std::string linha = plano.TextAt(r, plano.FieldIndex("DETAIL"));
        std::smatch m;
        // SQLite writes "SCAN D" for a pass over the whole table and "SCAN D USING INDEX ..." when
        // it walks an index; only the first counts. SEARCH lines never match the pattern.
        if (!std::regex_match(linha, m, scan) || m[2].str().find("USING") != std::string::npos) continue;
        const auto t = apelidos.find(m[1].str());
        if (t != apelidos.end() && kGrandes.count(t->second)) achadas.push_back(linha);
      }
    } else {
      // Seq scans off: the planner still takes one where no index serves.
      c.Execute("SET enable_seqscan = off");
      const DataSet plano = c.Query("EXPLAIN " + sql, p);
      // The setting lasts for the session, so it is put back for the connection's later
      // statements.
      c.Execute("SET enable_seqscan = on");
      const std::regex seq(R"(Seq Scan on (\w+))");
      for (int r = 0; r < plano.RecordCount(); ++r) {
        const std::string linha = plano.TextAt(r, 0);
        std::smatch m;
        // PostgreSQL prints the real table name before the alias, so the alias map is not needed,
        // only upper case to match kGrandes.
        if (std::regex_search(linha, m, seq) && kGrandes.count(UpperAscii(m[1].str()))) achadas.push_back(linha);
      }
    }
    return achadas;
  }
  static inline const DateTime kDia = DateTime::FromDate(2026, 12, 15);
  TGlobal_Library library_;
};

TEST_P(PlanosLeitura, EveryReadingLookUpIsServedByAnIndex) {
  // With an empty list the loop below would pass without checking anything.
  ASSERT_GE(TConsultasAnimal::ConsultasDeLeitura().size(), 10u);
  for (const auto& [nome, sql] : TConsultasAnimal::ConsultasDeLeitura())
    EXPECT_EQ(Varreduras(sql), std::vector<std::string>{}) << nome;
  for (const auto& [nome, sql] : controlpoint::TConsultasReferencia::ConsultasDeLeitura())
    EXPECT_EQ(Varreduras(sql), std::vector<std::string>{}) << nome;
}

// The check itself sees a full scan when there is one.
TEST_P(PlanosLeitura, AFullScanIsSeen) {
  // The filter is on SEX alone, and the parameter's name only selects which sample text is bound.
  EXPECT_FALSE(Varreduras("SELECT D.ID_DIA FROM MORVA_PEC.DIA D WHERE D.SEXO = :DIA").empty());
}

MORVA_INSTANTIATE_BACKENDS(PlanosLeitura);

}  // namespace
}  // namespace morva::test
