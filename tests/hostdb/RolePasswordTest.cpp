#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "host/TGlobal_Library.h"
#include "hostdb/HostDatabase.h"
#include "hostdb/HostRoutines.h"
#include "platform/core/Texto.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/support/TestDatabase.h"

namespace morva::hostdb {
namespace {

const char* const kClientNonce = "0123456789abcdef0123456789abcdef";

// "salt:iterations:nonce", the nonce beginning with the client's.
std::string Challenge(db::Connection& c) {
  return c.Query("SELECT MORVA.DESAFIO_PAPEL('MORVA_USER', :N) D FROM DUAL", {{"N", Value(kClientNonce)}})
      .FieldText(0);
}

// The server's signature when the proof is taken, null when refused.
Value Signature(db::Connection& c, const std::string& proof) {
  return c.Query("SELECT MORVA.SET_ROLE('MORVA_USER', :R) OK FROM DUAL", {{"R", Value(proof)}}).FieldValue(0);
}
bool Answer(db::Connection& c, const std::string& proof) { return !Signature(c, proof).IsNull(); }

std::string RoleAnswer(const std::string& challenge, const std::string& password) {
  return ProveRole("MORVA_USER", challenge, password).proof;
}

// A thief's tools: what anyone computes from values in hand, without the module's code.
std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(d[b >> 4]);
    out.push_back(d[b & 15]);
  }
  return out;
}
std::string Hmac(const std::string& key, const std::string& message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), out, &n);
  return std::string(reinterpret_cast<char*>(out), n);
}
std::string Xor(std::string a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] = static_cast<char>(a[i] ^ b[i]);
  return a;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Column(const DataSet& d, int i) { return UpperAscii(d.Fields()[static_cast<size_t>(i)].name); }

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

// A thief who reads every value the database keeps of the role (a copy of the file, a dump, a
// login with the owner's rights) still cannot answer a challenge: no stored value, used as the
// key of an answer either way the protocol could take it, is taken. The password is.
TEST_P(RolePasswordTest, WhatTheDatabaseStoresCannotAnswerTheChallenge) {
  auto admin = database_->OpenRaw();
  DataSet stored = admin->Query("SELECT * FROM MORVA.PAPEL_SENHA WHERE NOME_PAPEL = 'MORVA_USER'");
  ASSERT_FALSE(stored.IsEmpty());
  auto c = database_->Open();
  int tried = 0;
  for (int col = 0; col < stored.FieldCount(); ++col) {
    if (stored.FieldValue(col).IsNull()) continue;
    const std::string v = stored.FieldValue(col).ToText();
    const std::string name = Column(stored, col);
    const struct {
      const char* how;
      std::function<std::string(const std::string&)> answer;  // of a challenge
    } recipes[] = {
        // The stored text keys an HMAC of the server's nonce.
        {"keyed by the text", [&](const std::string& ch) { return Hex(Hmac(v, ch.substr(ch.rfind(':') + 1))); }},
        // The stored value taken for the client's key (SCRAM's proof: key XOR signature).
        {"as the client key", [&](const std::string& ch) {
           if (v.size() != 64) return std::string(64, '0');
           const std::string first = ch.substr(0, ch.find(':'));
           const std::string iterations = ch.substr(first.size() + 1, ch.find(':', first.size() + 1) - first.size() - 1);
           const std::string message = "MORVA_USER," + first + "," + iterations + "," + ch.substr(ch.rfind(':') + 1);
           std::string storedKey;
           for (int k = 0; k < stored.FieldCount(); ++k)
             if (Column(stored, k) == "CHAVE_GUARDADA") storedKey = stored.FieldValue(k).ToText();
           return Hex(Xor(Bytes(v), Hmac(Bytes(storedKey), message)));
         }},
    };
    for (const auto& r : recipes) {
      EXPECT_FALSE(Answer(*c, r.answer(Challenge(*c)))) << name << " " << r.how;
      ++tried;
    }
  }
  EXPECT_GE(tried, 6);
  EXPECT_TRUE(Answer(*c, RoleAnswer(Challenge(*c), test::kTestRolePassword)));
}

// The server proves itself too: its signature is the one the password foretells.
TEST_P(RolePasswordTest, TheDatabaseAnswersWithItsOwnSignature) {
  auto c = database_->Open();
  const std::string challenge = Challenge(*c);
  EXPECT_EQ(challenge.rfind(':' + std::string(kClientNonce)) != std::string::npos, true) << challenge;
  const RoleProof p = ProveRole("MORVA_USER", challenge, test::kTestRolePassword);
  EXPECT_EQ(Signature(*c, p.proof).ToText(), p.serverSignature);
  // Challenges a client must not take: no salt, too few or too many iterations, a nonce not
  // its own is the caller's check (EnableRole).
  for (const char* bad : {"abc", "sal:100:nonce", "sal:999999999:nonce", "sal:x:nonce", ":4096:nonce"})
    EXPECT_THROW(ProveRole("MORVA_USER", bad, test::kTestRolePassword), db::DatabaseError) << bad;
}

// A database of an older build, which kept a salted hash that answers the challenge by
// itself: the session says what to do, and the owner's `init` (without --force) replaces only
// the verifier, every other row kept.
TEST_P(RolePasswordTest, AnOlderVerifierIsToldAndReplacedInPlace) {
  auto admin = database_->OpenRaw();
  admin->Execute("INSERT INTO MORVA_FIS.EMPRESA (CODIGO_EMPRESA, NOME_FANTASIA) VALUES (77, 'Fica')");
  admin->Execute("DROP TABLE MORVA.PAPEL_SENHA");
  admin->Execute("CREATE TABLE MORVA.PAPEL_SENHA (NOME_PAPEL VARCHAR2(30) NOT NULL PRIMARY KEY, "
                 "SAL VARCHAR2(64) NOT NULL, HASH_SENHA VARCHAR2(64) NOT NULL)");
  admin->Execute("INSERT INTO MORVA.PAPEL_SENHA (NOME_PAPEL, SAL, HASH_SENHA) VALUES ('MORVA_USER', 'ab', 'cd')");
  if (GetParam() == "postgres") {
    admin->Execute("DROP FUNCTION morva.desafio_papel(text, text), morva.set_role(text, text)");
    admin->Execute("CREATE FUNCTION morva.desafio_papel(p_nome text) RETURNS text LANGUAGE sql AS $$ SELECT 'ab:0' $$");
    admin->Execute("CREATE FUNCTION morva.set_role(p_nome text, p_resposta text) RETURNS boolean LANGUAGE sql "
                   "AS $$ SELECT true $$");
  }
  try {
    TGlobal_Library lib;
    lib.Open(database_->params(), "1");
    ADD_FAILURE() << "an older verifier was taken";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("init SERVIDOR (sem --force)"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(UpgradeRoleVerifier(*admin, test::kTestRolePassword));
  EXPECT_FALSE(UpgradeRoleVerifier(*admin, test::kTestRolePassword));
  EXPECT_EQ(admin->Query("SELECT NOME_FANTASIA FROM MORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 77").FieldText(0), "Fica");
  TGlobal_Library lib;
  EXPECT_NO_THROW(lib.Open(database_->params(), "1"));
  auto c = database_->Open();
  EXPECT_FALSE(Answer(*c, RoleAnswer(Challenge(*c), "senha-errada")));
  EXPECT_TRUE(Answer(*c, RoleAnswer(Challenge(*c), test::kTestRolePassword)));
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
  const std::string hash = admin_->Query("SELECT CHAVE_GUARDADA FROM MORVA.PAPEL_SENHA").FieldText(0);
  const std::string serverKey = admin_->Query("SELECT CHAVE_SERVIDOR FROM MORVA.PAPEL_SENHA").FieldText(0);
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
  EXPECT_EQ(text.find(serverKey), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(set_role\([^\n]*\n[^\n]*\$2 = '([0-9a-f]{64})')")))
      << text;
  const std::string logged = m[1];
  auto thief = database_->Open();
  EXPECT_FALSE(Answer(*thief, logged));
  Challenge(*thief);
  EXPECT_FALSE(Answer(*thief, logged));
}

// Making the database, with every statement logged: no value that proves the role, nor the
// password, reaches the server's log (the salt and iterations are public, told in every
// challenge).
TEST_F(PostgresRoleTest, MakingTheDatabaseLogsNoVerifier) {
  const std::string log = std::string(std::getenv("MORVA_TEST_PG_HOST")) + "/server.log";
  if (!std::filesystem::exists(log)) GTEST_SKIP() << "no server log at " << log;
  const std::string name = admin_->Query("SELECT current_database() FROM DUAL").FieldText(0);
  admin_->Execute("ALTER DATABASE " + name + " SET log_statement = 'all'");
  const auto before = std::filesystem::file_size(log);
  {
    auto loader = db::OpenConnection(database_->params(), false, HostDialectForLoading());
    CreateHostDatabase(*loader, test::kTestRolePassword, true);
    loader->Query("SELECT 1 FROM DUAL WHERE 'fim-da-carga-" + name + "' IS NOT NULL");
  }
  std::string text;
  for (int i = 0; i < 100 && text.find("fim-da-carga-" + name) == std::string::npos; ++i) {
    text = Slurp(log).substr(before);
    if (text.find("fim-da-carga-" + name) == std::string::npos) usleep(20000);
  }
  ASSERT_NE(text.find("fim-da-carga-" + name), std::string::npos) << "statements were not logged";
  EXPECT_EQ(text.find(test::kTestRolePassword), std::string::npos);
  DataSet stored = admin_->Query("SELECT * FROM MORVA.PAPEL_SENHA");
  ASSERT_FALSE(stored.IsEmpty());
  int secrets = 0;
  for (int col = 0; col < stored.FieldCount(); ++col) {
    const std::string column = Column(stored, col);
    if (column == "NOME_PAPEL" || column == "SAL" || column == "ITERACOES") continue;
    EXPECT_EQ(text.find(stored.FieldValue(col).ToText()), std::string::npos) << column << " is in the log";
    ++secrets;
  }
  EXPECT_GE(secrets, 1);
  // And the role is proved by the database just made.
  auto c = database_->Open();
  EXPECT_TRUE(Answer(*c, RoleAnswer(Challenge(*c), test::kTestRolePassword)));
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
  EXPECT_THROW(c.Query("SELECT CHAVE_GUARDADA FROM MORVA.PAPEL_SENHA"), db::DatabaseError);
  EXPECT_THROW(c.Query("SELECT NONCE FROM MORVA.PAPEL_DESAFIO"), db::DatabaseError);
  EXPECT_THROW(c.Execute("UPDATE MORVA.PAPEL_SENHA SET CHAVE_GUARDADA = 'x'"), db::DatabaseError);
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
  EXPECT_THROW(c->Query("SELECT CHAVE_GUARDADA FROM MORVA.PAPEL_SENHA"), db::DatabaseError);
}

}  // namespace
}  // namespace morva::hostdb
