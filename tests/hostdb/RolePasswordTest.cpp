#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "host/TGlobal_Library.h"
#include "hostdb/HostDatabase.h"
#include "hostdb/HostRoutines.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/support/TestDatabase.h"

namespace morva::hostdb {
namespace {

bool Proved(const Value& v) { return v.kind() == Value::Kind::Boolean ? v.ToBool() : v.ToInt64() == 1; }

std::string Challenge(db::Connection& c) {
  return c.Query("SELECT MORVA.DESAFIO_PAPEL('MORVA_USER') D FROM DUAL").FieldText(0);
}

bool Answer(db::Connection& c, const std::string& answer) {
  return Proved(c.Query("SELECT MORVA.SET_ROLE('MORVA_USER', :R) OK FROM DUAL", {{"R", Value(answer)}}).FieldValue(0));
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class RolePasswordTest : public test::BackendTest {};

// The session proves the password with an answer good for one challenge of its own.
TEST_P(RolePasswordTest, AnAnswerProvesTheRoleOnceAndOnlyForItsOwnChallenge) {
  auto c = database_->Open();
  const std::string challenge = Challenge(*c);
  const std::string answer = RoleAnswer(challenge, test::kTestRolePassword);
  EXPECT_EQ(answer.size(), 64u);
  EXPECT_EQ(challenge.find(test::kTestRolePassword), std::string::npos);
  EXPECT_TRUE(Answer(*c, answer));
  // Replayed: on the same session, after a new challenge, on another session, with none.
  EXPECT_FALSE(Answer(*c, answer));
  Challenge(*c);
  EXPECT_FALSE(Answer(*c, answer));
  auto other = database_->Open();
  Challenge(*other);
  EXPECT_FALSE(Answer(*other, answer));
  EXPECT_FALSE(Answer(*other, RoleAnswer(challenge, test::kTestRolePassword)));
  // A wrong password's answer, and a wrong answer, leave nothing to try again with.
  const std::string fresh = Challenge(*c);
  EXPECT_FALSE(Answer(*c, RoleAnswer(fresh, "senha-errada")));
  EXPECT_FALSE(Answer(*c, RoleAnswer(fresh, test::kTestRolePassword)));
  EXPECT_TRUE(Answer(*c, RoleAnswer(Challenge(*c), test::kTestRolePassword)));
  // Two challenges of one role never repeat.
  EXPECT_NE(Challenge(*c), Challenge(*c));
}

TEST_P(RolePasswordTest, ThePasswordIsNeverStored) {
  TGlobal_Library lib;
  lib.Open(database_->params(), "1");
  if (GetParam() != "sqlite") return;
  const std::string file = database_->params().server.substr(7);
  for (const char* suffix : {"", "-wal", "-autonomas"})
    EXPECT_EQ(Slurp(file + suffix).find(test::kTestRolePassword), std::string::npos) << suffix;
}

MORVA_INSTANTIATE_BACKENDS(RolePasswordTest);

class PostgresRoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::TestDatabase::Available("postgres")) GTEST_SKIP() << "PostgreSQL cluster not started";
    database_ = std::make_unique<test::TestDatabase>("postgres");
    admin_ = database_->OpenRaw();
  }
  std::unique_ptr<test::TestDatabase> database_;
  std::unique_ptr<db::Connection> admin_;
};

// With every statement logged, the log holds neither the password nor its hash, and the one
// answer it shows is refused when sent again.
TEST_F(PostgresRoleTest, TheServerLogHoldsNoSecretAndItsAnswerCannotBeReplayed) {
  const std::string log = std::string(std::getenv("MORVA_TEST_PG_HOST")) + "/server.log";
  if (!std::filesystem::exists(log)) GTEST_SKIP() << "no server log at " << log;
  const std::string name = admin_->Query("SELECT current_database() FROM DUAL").FieldText(0);
  admin_->Execute("ALTER DATABASE " + name + " SET log_statement = 'all'");
  const std::string hash = admin_->Query("SELECT HASH_SENHA FROM MORVA.PAPEL_SENHA").FieldText(0);
  const auto before = std::filesystem::file_size(log);
  {
    TGlobal_Library lib;
    lib.Open(database_->params(), "1");
    lib.DBXConnection().Query("SELECT 1 FROM DUAL WHERE 'fim-do-teste-" + name + "' IS NOT NULL");
  }
  std::string text;
  for (int i = 0; i < 100 && text.find("fim-do-teste-" + name) == std::string::npos; ++i) {
    text = Slurp(log).substr(before);
    if (text.find("fim-do-teste-" + name) == std::string::npos) usleep(20000);
  }
  ASSERT_NE(text.find("desafio_papel"), std::string::npos) << "statements were not logged";
  EXPECT_EQ(text.find(test::kTestRolePassword), std::string::npos);
  EXPECT_EQ(text.find(hash), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(set_role\([^\n]*\n[^\n]*\$2 = '([0-9a-f]{64})')")))
      << text;
  const std::string logged = m[1];
  auto thief = database_->Open();
  EXPECT_FALSE(Answer(*thief, logged));
  Challenge(*thief);
  EXPECT_FALSE(Answer(*thief, logged));
}

// A login that `grant` gave the module's session runs it, but cannot read the role's hash
// nor the challenges.
TEST_F(PostgresRoleTest, ASecondLoginCannotReadTheHash) {
  admin_->Execute("DO $$ BEGIN CREATE ROLE morva_linha_teste LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
  GrantLogin(*admin_, "morva_linha_teste");
  db::ConnectionParams p = database_->params();
  p.user = "morva_linha_teste";
  TGlobal_Library lib;
  lib.Open(p, "1");
  db::Connection& c = lib.DBXConnection();
  EXPECT_EQ(c.UserName(), "morva_linha_teste");
  EXPECT_NO_THROW(c.Query("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE"));
  EXPECT_THROW(c.Query("SELECT HASH_SENHA FROM MORVA.PAPEL_SENHA"), db::DatabaseError);
  EXPECT_THROW(c.Query("SELECT NONCE FROM MORVA.PAPEL_DESAFIO"), db::DatabaseError);
  EXPECT_THROW(c.Execute("UPDATE MORVA.PAPEL_SENHA SET HASH_SENHA = 'x'"), db::DatabaseError);
}

// A report login made as the README says reads, and writes nothing nor reads the hash.
TEST_F(PostgresRoleTest, AReportLoginOnlyReads) {
  admin_->Execute("DO $$ BEGIN CREATE ROLE morva_relatorio_teste LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
  for (const char* schema : {"morva", "morva_pec"}) {
    admin_->Execute(std::string("GRANT USAGE ON SCHEMA ") + schema + " TO morva_relatorio_teste");
    admin_->Execute(std::string("GRANT SELECT ON ALL TABLES IN SCHEMA ") + schema + " TO morva_relatorio_teste");
  }
  admin_->Execute("REVOKE ALL ON morva.papel_senha, morva.papel_desafio FROM morva_relatorio_teste");
  db::ConnectionParams p = database_->params();
  p.user = "morva_relatorio_teste";
  auto c = db::OpenConnection(p, false, HostDialectForLoading());
  EXPECT_NO_THROW(c->Query("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE"));
  EXPECT_THROW(c->Execute("DELETE FROM MORVA_PEC.REGISTRO_ABATE"), db::DatabaseError);
  EXPECT_THROW(c->Query("SELECT HASH_SENHA FROM MORVA.PAPEL_SENHA"), db::DatabaseError);
}

}  // namespace
}  // namespace morva::hostdb
