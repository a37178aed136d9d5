/*
 * Drives Modulo through its entry points: connecting from a parameter text, changing the company,
 * opening the screen and exiting. DBSyncXE has to succeed before the other entries can use
 * Global_Library, and LibExit takes that library away again. The screen factory and both clocks
 * are replaceable functions, which lets the tests move the server's time without waiting. Messages
 * and opened forms are collected by ScriptedServices and log lines by LogCapturado. Station names
 * come from the ClientName environment variable, which is set before a module starts.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/Modulo.h"
#include "host/Utilitarios.h"
#include "platform/core/MorvaError.h"
#include "platform/db/DatabaseError.h"
#include "tests/support/LogCapturado.h"
#include "tests/support/ScriptedServices.h"
#include "tests/support/TestDatabase.h"

namespace morva {
namespace {

TEST(ParametrosConexao, ParsesTheHostsParameterText) {
  struct Case { std::string text; ParametrosConexao expected; };
  // Lines may end in CR LF, LF or CR alone. Names match in any case but are not trimmed, so a
  // leading space makes the name unknown. The value is everything after the first '=', with spaces
  // and further '=' signs kept. When a name is repeated the first one wins: "server name=x" beats
  // the later "Server Name=ignored". Lines without '=' are passed over.
  const Case cases[] = {
      {"SERVER NAME=sqlite:/a.db\r\nUSER NAME=morva\r\nPASSWORD=s3=cr=et\r\nDEFAULT COMPANY=2",
       {"sqlite:/a.db", "morva", "s3=cr=et", "2"}},
      {"user name= joão \nserver name=x\rServer Name=ignored\n", {"x", " joão ", "", ""}},
      {" SERVER NAME=untrimmed name does not match\nDEFAULT COMPANY= 3 ", {"", "", "", " 3 "}},
      {"", {"", "", "", ""}},
      {"no equals sign\r\n\r\nPASSWORD=\r\n", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    const ParametrosConexao p = ParametrosConexao::Parse(c.text);
    EXPECT_EQ(p.serverName, c.expected.serverName) << c.text;
    EXPECT_EQ(p.userName, c.expected.userName) << c.text;
    EXPECT_EQ(p.password, c.expected.password) << c.text;
    EXPECT_EQ(p.defaultCompany, c.expected.defaultCompany) << c.text;
  }
}

class ModuloTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The connection is looked up when a screen is created, not now: there is none until DBSyncXE
    // below.
    modulo_.criaTela = [this] {
      return std::make_unique<controlpoint::TF_PontoControleRastreabilidade1>(modulo_.Global_Library().DBXConnection());
    };
    // Both clocks read the fixture's fields at each call, so a test can change local_ or server_
    // after the module has connected.
    modulo_.relogioLocal = [this] { return DateTime(local_); };
    modulo_.relogioServidor = [this](db::Connection&) { return DateTime(server_); };
    modulo_.DBSyncXE("SERVER NAME=" + db_.params().server + "\nDEFAULT COMPANY=4\n");
  }
  test::TestDatabase db_{"sqlite"};
  test::ScriptedServices services_;
  // Declared after the database and the services so that it is destroyed first, while both still
  // exist.
  Modulo modulo_;
  // Times are in days. The clocks start equal, so the difference check passes unless a test moves
  // one.
  double local_ = 46000.5, server_ = 46000.5;
};

TEST_F(ModuloTest, ConnectsAndChangesTheCompany) {
  db::Connection& c = modulo_.Global_Library().DBXConnection();
  EXPECT_EQ(BuscaEmpresa(c), 4);
  // The change applies to the open session: BuscaEmpresa sees 9 on the same connection, with no
  // reconnect.
  modulo_.SetEmpresa(9);
  EXPECT_EQ(BuscaEmpresa(c), 9);
  // A new connection starts again with the default company.
  modulo_.DBSyncXE("SERVER NAME=" + db_.params().server + "\nDEFAULT COMPANY=4\n");
  EXPECT_EQ(BuscaEmpresa(modulo_.Global_Library().DBXConnection()), 4);
}

TEST(Modulo, StartAndStopAreInTheSystemLog) {
  test::TestDatabase db{"sqlite"};
  test::LogCapturado log;
  setenv("ClientName", "LINHA-07", 1);
  {
    // The inner scope destroys the module before the log is read, so a line written by its
    // destructor would break the count of two.
    Modulo modulo;
    modulo.DBSyncXE("SERVER NAME=" + db.params().server + "\nDEFAULT COMPANY=4\n");
    modulo.LibExit();
    modulo.LibExit();  // a second exit has nothing to stop
  }
  unsetenv("ClientName");
  const auto linhas = log.Linhas();
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0], std::make_pair(PrioridadeLog::Info, std::string("Ponto de controle iniciado na estação LINHA-07, empresa 4")));
  EXPECT_EQ(linhas[1], std::make_pair(PrioridadeLog::Info, std::string("Ponto de controle encerrado na estação LINHA-07")));
}

TEST_F(ModuloTest, ServerClockBoundaryForTheModalScreen) {
  // Three hours are 3/24 = 0.125 of a day. That value and 46000.5 are exact in binary, so the
  // boundary cases test exactly three hours with no rounding. Five seconds more, in either
  // direction, must be refused.
  const double threeHours = 0.125, fewSeconds = 5.0 / 86400;
  struct Case { double offset; bool shown; };
  const Case cases[] = {{0, true},
                        {threeHours, true},
                        {-threeHours, true},
                        {threeHours + fewSeconds, false},
                        {-threeHours - fewSeconds, false}};
  for (const Case& c : cases) {
    // The services outlive each case, so the lists are emptied to count only what this opening
    // produced.
    services_.messages.clear();
    services_.modalForms.clear();
    server_ = local_ + c.offset;
    modulo_.Ex_F_PontoControleRastreabilidade1(1);
    EXPECT_EQ(services_.modalForms.size(), c.shown ? 1u : 0u) << c.offset;
    ASSERT_EQ(services_.messages.size(), c.shown ? 0u : 1u) << c.offset;
    if (!c.shown) {
      EXPECT_EQ(services_.messages[0].text, "Data/hora do servidor é muito diferente do computador local.");
      EXPECT_EQ(services_.messages[0].icon, forms::MsgIcon::Warning);
      EXPECT_EQ(services_.messages[0].buttons, forms::MsgButtons::Ok);
    }
    EXPECT_EQ(modulo_.F_PontoControleRastreabilidade1(), nullptr);  // destroyed before returning
  }
}

TEST_F(ModuloTest, OnlyTheLowestByteOfTheFlagCounts) {
  server_ = local_ + 1;  // a day apart: a non-modal opening makes no check
  // 256 is 0x100, whose lowest byte is 0, so the screen opens non-modally. The modal test passes
  // 1.
  modulo_.Ex_F_PontoControleRastreabilidade1(256);
  EXPECT_TRUE(services_.messages.empty());
  EXPECT_TRUE(services_.modalForms.empty());
  ASSERT_EQ(services_.shownForms, std::vector<std::string>{"F_PontoControleRastreabilidade1"});
  forms::TForm* first = modulo_.F_PontoControleRastreabilidade1();
  ASSERT_NE(first, nullptr);
  // rfind with position 0 can match only at the start, so this is a prefix test and the caption
  // may go on after it.
  EXPECT_EQ(first->caption.rfind("Ponto de Controle da Rastreabilidade #1", 0), 0u) << first->caption;
  modulo_.Ex_F_PontoControleRastreabilidade1(0x100);
  EXPECT_NE(modulo_.F_PontoControleRastreabilidade1(), first);  // each opening a new screen
  modulo_.LibExit();
  EXPECT_THROW(modulo_.Global_Library(), MorvaError);
}

// A station name no backend can key the station's settings by is refused when the module
// starts, with one message whatever the backend: never cut short, never a database's error later.
class ModuloEstacao : public test::BackendTest {};

TEST_P(ModuloEstacao, ANameTheHostCannotKeepIsRefusedAtStart) {
  test::UseTestRolePassword();
  const db::ConnectionParams& p = database_->params();
  const std::string parametros =
      "SERVER NAME=" + p.server + "\nUSER NAME=" + p.user + "\nPASSWORD=" + p.password + "\nDEFAULT COMPANY=4\n";
  // "LINHA-" has 6 characters, and 54 more make exactly 60, the longest name accepted.
  const std::string sessenta = "LINHA-" + std::string(54, 'X');
  struct Caso {
    std::string clientName, mensagem;  // "" = started
  };
  // The limit counts characters, not bytes: "estação-" is 8 characters in 10 bytes, so with 52
  // more the name has 60 characters in 62 bytes and is accepted. In the last case each invalid
  // byte is shown as U+FFFD, keeping the message itself valid UTF-8. The literals are split before
  // "01" because a hex escape would otherwise swallow those digits.
  const Caso casos[] = {
      {sessenta, ""},
      {"estação-" + std::string(52, 'c'), ""},  // 60 characters, more bytes
      {sessenta + "Y",
       "Nome da estação com 61 caracteres, mais que os 60 que o banco guarda: \"" + sessenta +
           "Y\". Use na variável ClientName da estação um nome de até 60 caracteres."},
      {"LINHA-\xff\xfe" "01",
       "Nome da estação não é texto UTF-8 válido: \"LINHA-\xEF\xBF\xBD\xEF\xBF\xBD" "01\". Corrija a variável "
       "ClientName da estação (ou o nome do computador)."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.clientName);
    // Must come before DBSyncXE, which is where the name is checked.
    setenv("ClientName", c.clientName.c_str(), 1);
    Modulo modulo;
    try {
      modulo.DBSyncXE(parametros);
      // Reaching this line means the module started, so a case that expects a message fails here.
      EXPECT_EQ(c.mensagem, "");
      EXPECT_EQ(BuscaEmpresa(modulo.Global_Library().DBXConnection()), 4);
    } catch (const std::exception& e) {
      // Equality also catches a valid name that was refused, since its expected text is empty.
      EXPECT_EQ(e.what(), c.mensagem);
    }
    modulo.LibExit();
  }
  unsetenv("ClientName");
}

MORVA_INSTANTIATE_BACKENDS(ModuloEstacao);

TEST(Modulo, EntriesRaiseTheDatabasesErrors) {
  test::ScriptedServices services;
  Modulo modulo;
  test::UseTestRolePassword();
  EXPECT_THROW(modulo.DBSyncXE("SERVER NAME=sqlite:/nao/existe.db"), db::DatabaseError);
  // "ORCL" names neither kind of server used in these tests and is refused with MorvaError, while
  // a sqlite path that cannot be opened gives the database's error.
  EXPECT_THROW(modulo.DBSyncXE("SERVER NAME=ORCL"), MorvaError);
  EXPECT_THROW(modulo.SetEmpresa(1), MorvaError);  // no connection
}

}  // namespace
}  // namespace morva
