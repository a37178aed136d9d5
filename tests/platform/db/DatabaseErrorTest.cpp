// Database errors in English get a Portuguese first line that says what was being done and
// what to check; the database's own text follows unchanged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/db/DatabaseError.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/support/TestDatabase.h"

namespace morva::db {
namespace {

TEST(DatabaseError, EnglishTextsOfTheDatabaseGetAPortugueseFirstLine) {
  struct Caso {
    const char* original;
    const char* confira;  // a piece of the Portuguese line ("" : no line)
  };
  const Caso casos[] = {
      {"connection to server on socket \"/tmp/x/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for "
       "user \"linha02\"",
       "confira a senha"},
      {"connection to server at \"10.0.0.5\", port 5432 failed: fe_sendauth: no password supplied", "informe a senha"},
      {"connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: FATAL:  Peer authentication "
       "failed for user \"morva\"",
       "pg_hba.conf"},
      {"connection to server at \"127.0.0.1\", port 5433 failed: Connection refused\n\tIs the server running on that "
       "host and accepting TCP/IP connections?",
       "confira o endereço e a porta do servidor"},
      {"could not translate host name \"db.frigorifico\" to address: Name or service not known",
       "confira o endereço do servidor"},
      {"connection to server at \"db\" (10.1.1.1), port 5432 failed: timeout expired", "confira o endereço do servidor"},
      {"connection to server on socket \"/run/x/.s.PGSQL.5432\" failed: FATAL:  database \"morva_hots\" does not "
       "exist",
       "confira o nome do banco"},
      {"connection to server on socket \"/run/x/.s.PGSQL.5432\" failed: FATAL:  role \"linha9\" does not exist",
       "confira o nome do usuário"},
      // The server gone mid-shift (stopped, crashed, replaced by its standby).
      {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n\tbefore "
       "or while processing the request.",
       "conecta de novo na próxima ação"},
      {"FATAL:  terminating connection due to administrator command", "conecta de novo na próxima ação"},
      {"could not receive data from server: Connection timed out", "o servidor não responde"},
      {"no connection to the server", "conecta de novo na próxima ação"},
      {"connection to server at \"127.0.0.1\", port 5433 failed: session is read-only", "aguarde a promoção"},
      {"connection to server at \"127.0.0.1\", port 5433 failed: server is in hot standby mode",
       "aguarde a promoção"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  the database system is starting up",
       "tente de novo em alguns segundos"},
      {"database or disk is full", "libere espaço no disco"},
      {"could not extend file \"base/16384/16385\": No space left on device", "libere espaço no disco"},
      {"attempt to write a readonly database", "confira as permissões do arquivo"},
      {"cannot execute INSERT in a read-only transaction", "só de leitura"},
      {"database is locked", "tente de novo"},
      {"unable to open database file: /srv/morva/host.db", "confira o caminho"},
      // Errors of the statement itself are the statement's: no line is added.
      {"no such column: NOME", ""},
      {"ERROR:  relation \"morva_pec.lote\" does not exist", ""},
      {"ORA-02289: sequence does not exist", ""},
      {"NOT NULL constraint failed: AMOSTRA.ID", ""},
      // Already said in Portuguese by the layer: nothing twice.
      {"O banco de dados /x/demo.db não existe: crie-o com morva-hostdb init (unable to open database file)", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.original);
    const DatabaseError e(c.original);
    const std::string texto = e.what();
    if (*c.confira == '\0') {
      EXPECT_EQ(texto, c.original);
      EXPECT_EQ(LinhaEmPortugues(c.original), "");
      continue;
    }
    const size_t quebra = texto.find('\n');
    ASSERT_NE(quebra, std::string::npos);
    EXPECT_NE(texto.substr(0, quebra).find(c.confira), std::string::npos) << texto;
    EXPECT_EQ(texto.substr(quebra + 1), c.original);  // the database's own text, unchanged
    EXPECT_EQ(e.Explicacao(), texto);
    // Raised again from its own text (a layer that rethrows): still one Portuguese line.
    EXPECT_EQ(std::string(DatabaseError(texto).what()), texto);
  }
}

class DatabaseErrorReal : public test::BackendTest {};

// A real refusal of each backend reaches the caller with its line: a wrong password on the
// private cluster (its login morva_senha_teste must give one), a SQLite file it cannot write.
TEST_P(DatabaseErrorReal, ARealRefusalOfTheBackendIsExplained) {
  if (GetParam() == "postgres") {
    auto admin = database_->OpenRaw();
    admin->Execute("DO $$ BEGIN CREATE ROLE morva_senha_teste LOGIN PASSWORD 'certa'; "
                   "EXCEPTION WHEN duplicate_object THEN NULL; END $$");
    ConnectionParams p = database_->params();
    const size_t u = p.server.find("user=postgres");
    ASSERT_NE(u, std::string::npos) << p.server;
    p.server.replace(u, 13, "user=morva_senha_teste");
    p.user = "morva_senha_teste";
    p.password = "errada";
    try {
      OpenConnection(p);
      FAIL() << "a wrong password was accepted";
    } catch (const DatabaseError& e) {
      const std::string texto = e.what();
      EXPECT_EQ(texto.rfind("O servidor PostgreSQL recusou o usuário ou a senha ao conectar: confira a senha", 0), 0u)
          << texto;
      EXPECT_NE(texto.find("\n"), std::string::npos);
      EXPECT_NE(texto.find("password authentication failed"), std::string::npos) << texto;
      EXPECT_EQ(texto.find("errada"), std::string::npos);  // never the password
    }
    return;
  }
  // A database file this user can read but not write. Root writes any file: the write is then
  // tried by a child that has given root up.
  const std::string pasta = testing::TempDir() + "/so-leitura-" + std::to_string(getpid());
  std::filesystem::remove_all(pasta);
  std::filesystem::create_directories(pasta);
  ConnectionParams p = database_->params();
  p.server = "sqlite:" + pasta + "/host.db";
  {
    auto c = OpenConnection(p, true);
    c->Execute("CREATE TABLE AMOSTRA (ID NUMBER(10))");
  }
  ASSERT_EQ(chmod((pasta + "/host.db").c_str(), 0644), 0);
  ASSERT_EQ(chmod(pasta.c_str(), 0755), 0);
  int canal[2];
  ASSERT_EQ(pipe(canal), 0);
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    close(canal[0]);
    std::string texto = "sem erro";
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) texto = "setuid falhou";
    if (geteuid() != 0) chmod((pasta + "/host.db").c_str(), 0444);
    try {
      auto c = OpenConnection(p);
      c->Execute("INSERT INTO AMOSTRA (ID) VALUES (1)");
    } catch (const std::exception& e) {
      texto = e.what();
    }
    [[maybe_unused]] const ssize_t n = write(canal[1], texto.data(), texto.size());
    _exit(0);
  }
  close(canal[1]);
  std::string texto;
  char buffer[1024];
  for (ssize_t n; (n = read(canal[0], buffer, sizeof buffer)) > 0;) texto.append(buffer, static_cast<size_t>(n));
  close(canal[0]);
  int status = 0;
  waitpid(filho, &status, 0);
  // A file another account owns is refused before the database opens it, with what to ask the
  // administrator; one the user owns but cannot write is the database's own refusal, explained.
  if (texto.find("peça ao administrador") != std::string::npos) {
    EXPECT_NE(texto.find("não pode abrir " + pasta + "/host.db"), std::string::npos) << texto;
    EXPECT_NE(texto.find("grupo morva"), std::string::npos) << texto;
  } else {
    const size_t quebra = texto.find('\n');
    ASSERT_NE(quebra, std::string::npos) << texto;
    EXPECT_NE(texto.substr(0, quebra).find("Não foi possível"), std::string::npos) << texto;
    EXPECT_NE(texto.substr(0, quebra).find("confira as permissões"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\nattempt to write a readonly database"), std::string::npos) << texto;
  }
  std::filesystem::remove_all(pasta);
}

MORVA_INSTANTIATE_BACKENDS(DatabaseErrorReal);

}  // namespace
}  // namespace morva::db
