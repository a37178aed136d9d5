#include <gtest/gtest.h>

#include <sstream>

#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "tests/support/TestDatabase.h"
#include "tools/morva-hostdb/Commands.h"

namespace morva::tool {
namespace {

CommandLine Parse(std::vector<std::string> words) {
  std::vector<char*> argv{const_cast<char*>("morva-hostdb")};
  for (std::string& w : words) argv.push_back(w.data());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(MorvaHostdb, CommandLineOptionsStandAnywhere) {
  const CommandLine cl = Parse({"sql", "--json", "x.db", "select :a", "a=1", "--company", "2", "--user=u"});
  EXPECT_EQ(cl.command, "sql");
  EXPECT_EQ(cl.args, (std::vector<std::string>{"x.db", "select :a", "a=1"}));
  EXPECT_TRUE(cl.Has("json"));
  EXPECT_EQ(cl.Option("company"), "2");
  EXPECT_EQ(cl.Option("user"), "u");
  EXPECT_THROW(Parse({"sql", "--password", "segredo"}), MorvaError);
  EXPECT_THROW(Parse({"sql", "--company"}), MorvaError);
}

TEST(MorvaHostdb, TableAndJsonOutput) {
  DataSet ds({{"SEQ", FieldKind::Decimal}, {"NOME", FieldKind::Text}, {"Data", FieldKind::DateTime},
              {"PESO", FieldKind::Float}});
  ds.AppendRow({Value(*Decimal::Parse("1")), Value("Boi ç"), Value(DateTime::FromDate(2026, 12, 15)), Value(1.5)});
  ds.AppendRow({Value(*Decimal::Parse("12")), Value::Null(), Value::Null(), Value::Null()});
  EXPECT_EQ(FormatTable(ds),
            "SEQ | NOME  | Data       | PESO\n"
            "----+-------+------------+-----\n"
            "1   | Boi ç | 15/12/2026 | 1.5\n"
            "12  |       |            |\n");
  EXPECT_EQ(FormatJson(ds),
            "[{\"SEQ\":1,\"NOME\":\"Boi ç\",\"Data\":\"2026-12-15 00:00:00\",\"PESO\":1.5},"
            "{\"SEQ\":12,\"NOME\":null,\"Data\":null,\"PESO\":null}]\n");
}

class MorvaHostdbDb : public test::BackendTest {};

TEST_P(MorvaHostdbDb, SqlRunsThroughTheModulesLayer) {
  const std::string server = database_->params().server;
  std::ostringstream out;
  RunSql(Parse({"sql", server, "SELECT MORVA_PEC.SQ_REGISTRO_ABATE.NEXTVAL SEQUENCIAL FROM DUAL", "--json"}), out);
  RunSql(Parse({"sql", server, "SELECT MORVA_PEC.SQ_REGISTRO_ABATE.NEXTVAL SEQUENCIAL FROM DUAL", "--json"}), out);
  EXPECT_EQ(out.str(), "[{\"SEQUENCIAL\":1}]\n[{\"SEQUENCIAL\":2}]\n");
  out.str("");
  RunSql(Parse({"sql", server, "INSERT INTO MORVA.CONFIG_MORVA (ID_CONFIG_MORVA, TIPO_SEQUENCIA_ABATE) VALUES (:id, :t)",
                "id=1", "t=E"}),
         out);
  EXPECT_EQ(out.str(), "1 linha afetada\n");
  out.str("");
  RunSql(Parse({"sql", server, "select MORVA.PKG_MORVA.Get_Empresa EMPRESA, TIPO_SEQUENCIA_ABATE from MORVA.CONFIG_MORVA",
                "--company", "4"}),
         out);
  EXPECT_EQ(out.str(), "EMPRESA | TIPO_SEQUENCIA_ABATE\n--------+---------------------\n4       | E\n");
  EXPECT_THROW(RunSql(Parse({"sql", server, "select 1 from dual", "semigual"}), out), MorvaError);
}

TEST_P(MorvaHostdbDb, InitRefusesADatabaseThatIsNotEmpty) {
  std::ostringstream out;
  EXPECT_THROW(RunInit(Parse({"init", database_->params().server}), out), MorvaError);
  EXPECT_EQ(RunInit(Parse({"init", database_->params().server, "--force"}), out), 0);
}

MORVA_INSTANTIATE_BACKENDS(MorvaHostdbDb);

}  // namespace
}  // namespace morva::tool
