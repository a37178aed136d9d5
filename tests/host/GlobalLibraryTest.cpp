/*
 * Opens sessions through TGlobal_Library and checks what a successful or refused Open leaves
 * behind, then covers the role password file that a session depends on. The password's path comes
 * from MORVA_ROLE_PASSWORD_FILE, an environment variable shared by the whole process, so tests
 * that change it affect those that run after them. Two sessions on one database show that an
 * unfinished write in one does not hold up the other. Company text parsing and the password file's
 * rules are tested without a database.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "host/InstallationSettings.h"
#include "host/TGlobal_Library.h"
#include "host/Utilitarios.h"
#include "platform/core/MorvaError.h"
#include "platform/db/DatabaseError.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/FormatoTemporario.h"

namespace morva {
namespace {

class GlobalLibraryTest : public test::BackendTest {};

TEST_P(GlobalLibraryTest, SessionSetUpEnablesTheRoleAndSetsTheCompany) {
  TGlobal_Library lib;
  EXPECT_FALSE(lib.Connected());
  // Asking for the connection before Open throws; it does not hand back a closed one.
  EXPECT_THROW(lib.DBXConnection(), MorvaError);
  lib.Open(database_->params(), "3");
  EXPECT_TRUE(lib.Connected());
  EXPECT_EQ(BuscaEmpresa(lib.DBXConnection()), 3);
}

TEST_P(GlobalLibraryTest, AWrongRolePasswordIsRefusedAndLeavesTheConnectionClosed) {
  const std::string folder = testing::TempDir();
  // One file per test process: the backends' variants run at once.
  const std::string file = folder + "/wrong-role-password-" + std::to_string(getpid());
  std::ofstream(file) << "senha-errada\n";
  // ReadRolePassword refuses a file that others can read. The mode must be private here so that
  // the failure comes from the database and not from that check.
  chmod(file.c_str(), 0600);
  setenv("MORVA_ROLE_PASSWORD_FILE", file.c_str(), 1);
  TGlobal_Library lib;
  try {
    lib.Open(database_->params(), "3");
    FAIL();
  } catch (const db::DatabaseError& e) {
    // The database's text, after where the password was read and how to read another.
    const std::string text = e.what();
    EXPECT_NE(text.find("lida de " + file + " foi recusada"), std::string::npos) << text;
    EXPECT_NE(text.find("MORVA_ROLE_PASSWORD_FILE"), std::string::npos) << text;
    EXPECT_NE(text.find(": ORA-01979: missing or invalid password for role 'MORVA_USER'"), std::string::npos) << text;
    EXPECT_EQ(std::string(e.what()).find("senha-errada"), std::string::npos);
    // A statement must be present, or the next check would pass on empty text without proving that
    // the password is left out.
    EXPECT_FALSE(e.statement().empty());
    EXPECT_EQ(e.statement().find("senha-errada"), std::string::npos) << e.statement();
  }
  EXPECT_FALSE(lib.Connected());
  // The environment change outlasts this test, so the usual test password is selected again for
  // the tests that follow.
  test::UseTestRolePassword();
}

TEST_P(GlobalLibraryTest, AnUnreachableServerFailsWithTheDatabaseText) {
  TGlobal_Library lib;
  db::ConnectionParams p = database_->params();
  // For sqlite the folder does not exist. For the other backend the host is the real test server
  // and only the database name is wrong, so MORVA_TEST_PG_HOST must be set on that branch.
  p.server = GetParam() == "sqlite" ? "sqlite:/nao/existe/host.db"
                                    : "postgresql:///nao_existe?host=" +
                                          std::string(std::getenv("MORVA_TEST_PG_HOST")) + "&user=postgres";
  EXPECT_THROW(lib.Open(p, "1"), db::DatabaseError);
  EXPECT_FALSE(lib.Connected());
}

TEST_P(GlobalLibraryTest, OpeningAndReadingNeverWaitForAnotherStationsWrite) {
  // A station in the middle of a confirmation holds the write lock.
  TGlobal_Library writer;
  writer.Open(database_->params(), "1");
  db::Connection& w = writer.DBXConnection();
  // The transaction stays open until the Commit below, so everything the reader does in between
  // runs against an uncommitted insert.
  w.Begin();
  w.Execute("INSERT INTO MORVA.CONFIG_MORVA (ID_CONFIG_MORVA, TIPO_SEQUENCIA_ABATE) VALUES (77, 'X')");
  // Another station opens its session and reads, with its own scratch list, at once.
  TGlobal_Library reader;
  reader.Open(database_->params(), "1");
  db::Connection& r = reader.DBXConnection();
  EXPECT_EQ(BuscaEmpresa(r), 1);
  // These two calls are writes. They must still succeed at once, since they touch only the
  // reader's own list and not the table being written.
  LimpaClausulaIn(r, 1);
  InsereClausulaIn(r, 1, Value(7));
  // The reader sees 0 rows before the commit and 1 after it on the same connection, so its earlier
  // queries must not leave it on an old snapshot.
  EXPECT_EQ(r.Query("SELECT COUNT(*) FROM MORVA.CONFIG_MORVA WHERE ID_CONFIG_MORVA = 77").FieldValue(0).ToInt64(), 0);
  w.Commit();
  EXPECT_EQ(r.Query("SELECT COUNT(*) FROM MORVA.CONFIG_MORVA WHERE ID_CONFIG_MORVA = 77").FieldValue(0).ToInt64(), 1);
}

MORVA_INSTANTIATE_BACKENDS(GlobalLibraryTest);

TEST(GlobalLibrary, DefaultCompanyText) {
  test::FormatoTemporario formato(',');
  // With ',' as the decimal separator, "1,5" is 1.5 but "1.5" is not a number. Text that cannot be
  // read gives 0 and not an exception, and outer spaces are ignored.
  const std::pair<const char*, double> cases[] = {
      {"", 0}, {"abc", 0}, {"12", 12}, {" 7 ", 7}, {"1,5", 1.5}, {"1.5", 0}, {"-2", -2}};
  for (const auto& [text, company] : cases) EXPECT_EQ(TGlobal_Library::CompanyFromText(text), company) << text;
}

TEST(InstallationSettings, RolePasswordFileMustBePrivate) {
  const std::string file = testing::TempDir() + "/role-password-check";
  setenv("MORVA_ROLE_PASSWORD_FILE", file.c_str(), 1);
  // A file left by an earlier run would defeat the missing-file case.
  unlink(file.c_str());
  EXPECT_THROW(ReadRolePassword(), MorvaError);  // missing
  // Empty, open to others, or a folder: each message names the file and how to name another.
  std::ofstream(file) << "\n";
  // The mode is made private so that the blank content is the only reason to refuse this file.
  chmod(file.c_str(), 0600);
  for (const std::string& path : {file, file + "-aberto", testing::TempDir()}) {
    if (path != file) {
      std::ofstream(file + "-aberto") << "x\n";
      chmod((file + "-aberto").c_str(), 0644);
    }
    setenv("MORVA_ROLE_PASSWORD_FILE", path.c_str(), 1);
    try {
      ReadRolePassword();
      // ADD_FAILURE records the problem and lets the remaining paths run; FAIL would leave the
      // test.
      ADD_FAILURE() << path;
    } catch (const MorvaError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("MORVA_ROLE_PASSWORD_FILE"), std::string::npos) << e.what();
    }
  }
  unlink((file + "-aberto").c_str());
  // A setting that cannot be created says where it was to go.
  const std::string nowhere = "/proc/sem-lugar/role-password";
  // Folders cannot be created under /proc, even by root, so the creation fails whoever runs the
  // test.
  setenv("MORVA_ROLE_PASSWORD_FILE", nowhere.c_str(), 1);
  try {
    CreateRolePassword();
    ADD_FAILURE();
  } catch (const MorvaError& e) {
    EXPECT_NE(std::string(e.what()).find("Não foi possível criar a senha do papel MORVA_USER em " + nowhere),
              std::string::npos)
        << e.what();
  }
  setenv("MORVA_ROLE_PASSWORD_FILE", file.c_str(), 1);
  std::ofstream(file) << "segredo\n";
  // The content is now valid, so the mode alone causes the refusal. The message must give the
  // remedy without revealing the content.
  chmod(file.c_str(), 0644);
  try {
    ReadRolePassword();
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_NE(std::string(e.what()).find("chmod 600"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos);
  }
  chmod(file.c_str(), 0600);
  // The line end is not part of the password: "segredo\n" is read as "segredo".
  EXPECT_EQ(ReadRolePassword(), "segredo");
  // The file already holds a 7-character password. Creating replaces it, and the returned text
  // must be exactly what the next read gives.
  const std::string created = CreateRolePassword();
  EXPECT_EQ(ReadRolePassword(), created);
  EXPECT_GE(created.size(), 16u);
  unlink(file.c_str());
}

}  // namespace
}  // namespace morva
