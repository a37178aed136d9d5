#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Transaction.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/support/TestDatabase.h"

namespace morva::db {
namespace {

using test::BackendTest;

class ConnectionTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    c_ = database_->Open();
    c_->Execute(
        "CREATE TABLE MORVA_PEC.AMOSTRA (ID NUMBER(10) NOT NULL PRIMARY KEY, P2 NUMBER(2), "
        "P4 NUMBER(4), P8 NUMBER(8), PESO NUMBER(12,3), NOME VARCHAR2(40), QUANDO DATE, "
        "LONGO CLOB)");
  }
  std::unique_ptr<Connection> c_;
};

TEST_P(ConnectionTest, ColumnTypesFollowTheHostMapping) {
  DateTime::Parts p;
  p.year = 2026, p.month = 12, p.day = 15, p.hour = 6, p.minute = 30, p.second = 5;
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA VALUES (:ID, :P2, :P4, :P8, :PESO, :NOME, :QUANDO, :LONGO)",
              {{"ID", Value(int64_t{1234567890})}, {"P2", Value(42)}, {"P4", Value(1234)},
               {"P8", Value(12345678)}, {"PESO", Value(450.456)}, {"NOME", Value("Nelore ç")},
               {"QUANDO", Value(DateTime::FromParts(p))}, {"LONGO", Value("x")}});
  const DataSet ds = c_->Query("SELECT a.*, a.id alias_x, a.nome \"Quoted\" FROM MORVA_PEC.AMOSTRA a");
  struct Col { const char* name; FieldKind kind; const char* text; };
  const Col cols[] = {{"ID", FieldKind::Decimal, "1234567890"}, {"P2", FieldKind::Int8, "42"},
                      {"P4", FieldKind::Int16, "1234"},          {"P8", FieldKind::Int32, "12345678"},
                      {"PESO", FieldKind::Float, ""},            {"NOME", FieldKind::Text, "Nelore ç"},
                      {"QUANDO", FieldKind::DateTime, "15/12/2026 06:30:05"},
                      {"LONGO", FieldKind::Text, "x"},           {"ALIAS_X", FieldKind::Decimal, "1234567890"},
                      {"Quoted", FieldKind::Text, "Nelore ç"}};
  ASSERT_EQ(ds.FieldCount(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(ds.Fields()[i].name, cols[i].name);
    EXPECT_EQ(ds.Fields()[i].kind, cols[i].kind) << cols[i].name;
    if (*cols[i].text) {
      EXPECT_EQ(ds.FieldText(i), cols[i].text) << cols[i].name;
    }
  }
  EXPECT_DOUBLE_EQ(ds.FieldValue("PESO").ToDouble(), 450.456);
  EXPECT_EQ(ds.FieldValue("P4").intWidth(), IntWidth::S16);
}

TEST_P(ConnectionTest, ExpressionsAreExactDecimalsAndDatesStayDates) {
  const DataSet ds = c_->Query("SELECT COUNT(*) N, SYSDATE \"Agora\", TRUNC(SYSDATE) HOJE FROM DUAL");
  EXPECT_EQ(ds.Fields()[0].kind, FieldKind::Decimal);
  EXPECT_EQ(ds.FieldValue("N").ToInt64(), 1);
  EXPECT_EQ(ds.FieldValue("Agora").kind(), Value::Kind::DateTime);
  const double now = DateTime::Now().Days();
  EXPECT_NEAR(ds.FieldValue("Agora").ToDouble(), now, 60.0 / 86400);
  // Today as the same statement saw it, not a second reading of the clock around midnight.
  EXPECT_EQ(ds.FieldValue("HOJE").ToDateTime(), ds.FieldValue("Agora").ToDateTime().DateOnly());
}

TEST_P(ConnectionTest, ErrorsNameObjectsAsTheHostDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT 1 FROM MORVA_PEC.NAO_EXISTE", "MORVA_PEC.NAO_EXISTE"},
      {"INSERT INTO MORVA_PEC.AMOSTRA (ID, SEM_COLUNA) VALUES (1, 2)", "SEM_COLUNA"},
      {"SELECT MORVA_PEC.PKG_NAO_EXISTE.ROTINA(1) X FROM DUAL", "MORVA_PEC.PKG_NAO_EXISTE.ROTINA"},
      {"BEGIN MORVA_PEC.PKG_NAO_EXISTE.ROTINA(1); END;", "MORVA_PEC.PKG_NAO_EXISTE.ROTINA"},
  };
  for (const auto& [sql, name] : cases) {
    try {
      c_->Execute(sql);
      ADD_FAILURE() << sql;
    } catch (const DatabaseError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.find("__"), std::string::npos) << text;
      // PostgreSQL writes names in lower case.
      EXPECT_NE(UpperAscii(text).find(name), std::string::npos) << text;
    }
  }
}

TEST_P(ConnectionTest, ParametersBindByNameAndEmptyTextIsNull) {
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID, NOME) VALUES (:id, :nome)", {{"ID", Value(1)}, {"Nome", Value("")}});
  const DataSet ds = c_->Query("SELECT COUNT(*) FROM MORVA_PEC.AMOSTRA WHERE NOME IS NULL AND ID = :x AND :x = 1",
                               {{"x", Value(1)}});
  EXPECT_EQ(ds.FieldValue(0).ToInt64(), 1);
  EXPECT_THROW(c_->Query("SELECT :a FROM DUAL"), MorvaError);
  EXPECT_THROW(c_->Query("SELECT 1 FROM DUAL", {{"sobra", Value(1)}}), MorvaError);
  EXPECT_EQ(Connection::ParamNames("select :a, :B, :a from dual"), (std::vector<std::string>{"A", "B"}));
}

TEST_P(ConnectionTest, ValuesNeverBecomeSql) {
  const std::string hostile = "x'); DROP TABLE MORVA_PEC.AMOSTRA; --";
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID, NOME) VALUES (1, :n)", {{"n", Value(hostile.substr(0, 40))}});
  EXPECT_EQ(c_->Query("SELECT NOME FROM MORVA_PEC.AMOSTRA").FieldValue(0).ToText(), hostile.substr(0, 40));
}

// Rows written apart from any statement read back as given, whatever their text holds (the
// copy format's own escapes among it); empty text is null as everywhere; a failure is told
// and, inside a transaction, undone with it.
TEST_P(ConnectionTest, RowsInsertedUnloggedReadBackAsGiven) {
  const std::vector<std::string> texts = {"simples", "tab\tbarra\\n\\N", "linha\nnova\r", "\\.", "acentuação"};
  std::vector<std::vector<Value>> rows;
  for (size_t i = 0; i < texts.size(); ++i) rows.push_back({Value(static_cast<int64_t>(i + 1)), Value(texts[i])});
  rows.push_back({Value(int64_t{9}), Value("")});
  c_->InsertUnlogged("MORVA_PEC.AMOSTRA", {"ID", "NOME"}, rows);
  DataSet ds = c_->Query("SELECT ID, NOME FROM MORVA_PEC.AMOSTRA ORDER BY ID");
  ASSERT_EQ(ds.RecordCount(), static_cast<int>(texts.size()) + 1);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(ds.TextAt(static_cast<int>(i), 1), texts[i]) << i;
  EXPECT_TRUE(ds.ValueAt(static_cast<int>(texts.size()), 1).IsNull());
  {
    Transaction tx(*c_);
    c_->InsertUnlogged("MORVA_PEC.AMOSTRA", {"ID", "NOME"}, {{Value(int64_t{20}), Value("x")}});
    EXPECT_THROW(c_->InsertUnlogged("MORVA_PEC.AMOSTRA", {"ID", "NOME"}, {{Value(int64_t{1}), Value("repetido")}}),
                 DatabaseError);
  }
  EXPECT_EQ(c_->Query("SELECT COUNT(*) FROM MORVA_PEC.AMOSTRA WHERE ID IN (1, 20)").FieldValue(0).ToInt64(), 1);
  EXPECT_THROW(c_->InsertUnlogged("MORVA_PEC.AMOSTRA", {"ID; DROP"}, {{Value(int64_t{30})}}), MorvaError);
}

TEST_P(ConnectionTest, TransactionsCommitRollBackAndRefuseNesting) {
  {
    Transaction tx(*c_);
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (1)");
    EXPECT_THROW(c_->Begin(), MorvaError);
  }  // rolled back by the guard
  EXPECT_FALSE(c_->InTransaction());
  EXPECT_EQ(c_->Query("SELECT COUNT(*) FROM MORVA_PEC.AMOSTRA").FieldValue(0).ToInt64(), 0);
  {
    Transaction tx(*c_);
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (2)");
    Transaction moved = std::move(tx);
    moved.Commit();
  }
  EXPECT_EQ(c_->Query("SELECT COUNT(*) FROM MORVA_PEC.AMOSTRA").FieldValue(0).ToInt64(), 1);
  EXPECT_THROW(c_->Commit(), MorvaError);
  EXPECT_THROW(c_->Rollback(), MorvaError);
}

TEST_P(ConnectionTest, MovingOntoAnOpenTransactionRollsItBack) {
  Transaction finished(*c_);
  finished.Commit();
  Transaction open(*c_);
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (1)");
  open = std::move(finished);
  EXPECT_FALSE(c_->InTransaction());
  EXPECT_EQ(c_->Query("SELECT COUNT(*) FROM MORVA_PEC.AMOSTRA").FieldValue(0).ToInt64(), 0);
  Transaction next(*c_);  // the session takes a new one
  next.Commit();
}

// The server drops the session (a restart, a killed backend) under a running station: the
// session comes back with its set-up, nothing half-done stays, and only what cannot have
// happened twice is repeated.
TEST_P(ConnectionTest, ASessionTheServerDroppedComesBackWithItsSetUp) {
  if (GetParam() != "postgres") GTEST_SKIP() << "only a server drops sessions";
  int setUps = 0;
  c_->SetReconnectSetUp([&](Connection& s) {
    ++setUps;
    s.Query("SELECT set_config('morva.teste', 'de volta', false) V");
  });
  auto other = database_->Open();
  auto drop = [&] {
    const int64_t pid = c_->Query("SELECT pg_backend_pid() PID").FieldValue("PID").ToInt64();
    other->Query("SELECT pg_terminate_backend(CAST(:P AS INTEGER), 10000) K", {{"P", Value(pid)}});
  };
  auto count = [&] { return other->Query("SELECT COUNT(*) N FROM MORVA_PEC.AMOSTRA").FieldValue("N").ToInt64(); };

  // A read finds the loss and is answered on the new session.
  drop();
  EXPECT_EQ(c_->Query("SELECT current_setting('morva.teste') V").FieldText(0), "de volta");
  EXPECT_EQ(setUps, 1);

  // A write in auto-commit is not repeated: it fails, the next one works.
  drop();
  EXPECT_THROW(c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (1)"), DatabaseError);
  EXPECT_EQ(count(), 0);
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (2)");
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(setUps, 2);

  // A transaction begins on the new session.
  drop();
  {
    Transaction tx(*c_);
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (3)");
    tx.Commit();
  }
  EXPECT_EQ(count(), 2);

  // Dropped inside a transaction: the statement fails, the undo does not, nothing of it stays,
  // and the next transaction works.
  {
    Transaction tx(*c_);
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (4)");
    drop();
    EXPECT_THROW(c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (5)"), DatabaseError);
  }
  EXPECT_FALSE(c_->InTransaction());
  EXPECT_EQ(count(), 2);
  {
    Transaction tx(*c_);
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (6)");
    tx.Commit();
  }
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(setUps, 4);
}

// A server that closes the session while it opens (one dying under the attempt, as a primary
// killed at a failover) ends libpq's attempt before the address's next host: the session found
// lost tries again, and reaches the next one.
TEST_P(ConnectionTest, ASessionFoundLostReopensPastAServerThatClosesWhileItOpens) {
  if (GetParam() != "postgres") GTEST_SKIP() << "only a server address lists several hosts";
  std::string pasta = (std::filesystem::temp_directory_path() / "morva-fecha.XXXXXX").string();
  ASSERT_NE(mkdtemp(pasta.data()), nullptr);
  const std::string porta = c_->Query("SELECT current_setting('port') P").FieldText(0);
  ConnectionParams p = database_->params();
  p.server.insert(p.server.find("host=") + 5, pasta + ",");
  // Opened while the first host has no socket: libpq passes it by.
  auto c = OpenConnection(p);
  const int64_t pid = c->Query("SELECT pg_backend_pid() PID").FieldValue("PID").ToInt64();

  // The first host now takes one connection and closes it unanswered, then is gone.
  const int ouvinte = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(ouvinte, 0);
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  const std::string caminho = pasta + "/.s.PGSQL." + porta;
  ASSERT_LT(caminho.size(), sizeof(endereco.sun_path));
  caminho.copy(endereco.sun_path, caminho.size());
  ASSERT_EQ(bind(ouvinte, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)), 0);
  ASSERT_EQ(listen(ouvinte, 4), 0);
  int recebidas = 0;
  std::thread servidor([&] {
    const int s = accept(ouvinte, nullptr, nullptr);
    if (s >= 0) {
      ++recebidas;
      close(s);
    }
    unlink(caminho.c_str());
  });
  auto other = database_->Open();
  other->Query("SELECT pg_terminate_backend(CAST(:P AS INTEGER), 10000) K", {{"P", Value(pid)}});
  try {
    EXPECT_EQ(c->Query("SELECT 7 N").FieldValue("N").ToInt64(), 7);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  shutdown(ouvinte, SHUT_RDWR);  // a wait for a connection that never came ends
  servidor.join();
  close(ouvinte);
  EXPECT_EQ(recebidas, 1);
  std::error_code ec;
  std::filesystem::remove_all(pasta, ec);
}

// A statement is adapted and prepared once per session and kept, bounded: texts run again
// give the same answers, texts past the bound drop the least recently used, a kept statement
// follows a change of its table, and a session the server dropped prepares them anew.
TEST_P(ConnectionTest, StatementsArePreparedOnceAndKeptBounded) {
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID, NOME) VALUES (1, 'um')");
  const std::string leitura = "SELECT NOME FROM MORVA_PEC.AMOSTRA WHERE ID = :ID";
  const uint64_t antes = c_->StatementsRun();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c_->Query(leitura, {{"ID", Value(1)}}).FieldText(0), "um");
  EXPECT_EQ(c_->StatementsRun() - antes, 5u);
  const size_t guardados = c_->AdaptedStatementsKept();
  EXPECT_EQ(c_->Query(leitura, {{"ID", Value(1)}}).FieldText(0), "um");
  EXPECT_EQ(c_->AdaptedStatementsKept(), guardados);

  // Many distinct texts: all answer right, the kept ones stay bounded.
  for (int i = 0; i < 600; ++i)
    EXPECT_EQ(c_->Query("SELECT ID + " + std::to_string(i) + " N FROM MORVA_PEC.AMOSTRA").FieldValue("N").ToInt64(),
              1 + i);
  EXPECT_LE(c_->AdaptedStatementsKept(), 256u);
  if (GetParam() == "postgres") {
    EXPECT_LE(c_->Query("SELECT COUNT(*) N FROM pg_prepared_statements").FieldValue("N").ToInt64(), 128);
  }
  EXPECT_EQ(c_->Query(leitura, {{"ID", Value(1)}}).FieldText(0), "um");

  // The table changes under a kept statement: it reads the new shape.
  const std::string todos = "SELECT * FROM MORVA_PEC.AMOSTRA";
  const int colunas = c_->Query(todos).FieldCount();
  c_->Execute("ALTER TABLE MORVA_PEC.AMOSTRA ADD EXTRA NUMBER(4)");
  EXPECT_EQ(c_->Query(todos).FieldCount(), colunas + 1);

  if (GetParam() != "postgres") return;
  auto other = database_->Open();
  const int64_t pid = c_->Query("SELECT pg_backend_pid() PID").FieldValue("PID").ToInt64();
  other->Query("SELECT pg_terminate_backend(CAST(:P AS INTEGER), 10000) K", {{"P", Value(pid)}});
  EXPECT_EQ(c_->Query(leitura, {{"ID", Value(1)}}).FieldText(0), "um");
  EXPECT_EQ(c_->Query(leitura, {{"ID", Value(1)}}).FieldText(0), "um");
}

// Reads sent together answer each as Query would, in order, and count one statement each;
// the first that fails raises its own error and statement and the session goes on; inside a
// transaction they see its writes; a kept statement follows a change of its table; on
// PostgreSQL a session the server dropped is opened again for them.
TEST_P(ConnectionTest, ReadsSentTogetherAnswerEachAsAlone) {
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID, NOME, PESO) VALUES (1, 'um', 1.5)");
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID, NOME, PESO) VALUES (2, 'dois', 2.25)");
  const std::string porId = "SELECT ID, NOME, PESO FROM MORVA_PEC.AMOSTRA WHERE ID = :ID";
  const std::string contagem = "SELECT COUNT(*) N FROM MORVA_PEC.AMOSTRA WHERE NOME <> :NOME";
  const std::vector<QueryItem> leituras{{porId, {{"ID", Value(2)}}},
                                        {contagem, {{"NOME", Value("um")}}},
                                        {porId, {{"ID", Value(9)}}},
                                        {porId, {{"ID", Value(1)}}}};
  std::vector<DataSet> juntos;
  // The session's own set-up, when it is opened again, counts too.
  auto confere = [&](const char* quando, bool contaSoAsLeituras = true) {
    SCOPED_TRACE(quando);
    const uint64_t antes = c_->StatementsRun();
    juntos = c_->QueryAll(leituras);
    if (contaSoAsLeituras) {
      EXPECT_EQ(c_->StatementsRun() - antes, leituras.size());
    }
    ASSERT_EQ(juntos.size(), leituras.size());
    for (size_t i = 0; i < leituras.size(); ++i) {
      const DataSet so = c_->Query(leituras[i].sql, leituras[i].params);
      ASSERT_EQ(juntos[i].FieldCount(), so.FieldCount()) << i;
      ASSERT_EQ(juntos[i].RecordCount(), so.RecordCount()) << i;
      for (int f = 0; f < so.FieldCount(); ++f) {
        EXPECT_EQ(juntos[i].Fields()[f].name, so.Fields()[f].name);
        EXPECT_EQ(juntos[i].Fields()[f].kind, so.Fields()[f].kind);
        for (int r = 0; r < so.RecordCount(); ++r) EXPECT_EQ(juntos[i].TextAt(r, f), so.TextAt(r, f)) << i;
      }
    }
  };
  confere("first, statements new to the session");
  ASSERT_EQ(juntos.size(), 4u);
  EXPECT_EQ(juntos[0].FieldText(1), "dois");
  EXPECT_EQ(juntos[1].FieldValue("N").ToInt64(), 1);
  EXPECT_TRUE(juntos[2].IsEmpty());
  EXPECT_EQ(juntos[3].FieldText(1), "um");
  confere("again, statements kept");

  // A failure in the middle: its own text and statement; the session answers on.
  try {
    c_->QueryAll({{porId, {{"ID", Value(1)}}},
                  {"SELECT ID / (ID - :UM) Q FROM MORVA_PEC.AMOSTRA", {{"UM", Value(1)}}},
                  {contagem, {{"NOME", Value("um")}}}});
    ADD_FAILURE() << "nothing failed";
  } catch (const DatabaseError& e) {
    EXPECT_NE(UpperAscii(e.what()).find("ZERO"), std::string::npos) << e.what();
    EXPECT_NE(e.statement().find(") Q FROM"), std::string::npos) << e.statement();
  }
  EXPECT_THROW(c_->QueryAll({{porId, {}}}), MorvaError);  // a parameter without its value
  confere("after a failure");

  // Inside a transaction: its own writes are seen, and a batch that fails (a statement refused
  // when first prepared, one failing while it runs) leaves the transaction going.
  {
    Transaction tx(*c_);
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID, NOME) VALUES (3, 'tres')");
    EXPECT_EQ(c_->QueryAll(leituras)[1].FieldValue("N").ToInt64(), 2);
    EXPECT_THROW(c_->QueryAll({{porId, {{"ID", Value(1)}}}, {"SELECT X FROM MORVA_PEC.NAO_EXISTE WHERE ID = :ID", {{"ID", Value(1)}}}}),
                 DatabaseError);
    EXPECT_THROW(c_->QueryAll({{porId, {{"ID", Value(1)}}}, {"SELECT ID / (ID - :UM) Q FROM MORVA_PEC.AMOSTRA", {{"UM", Value(1)}}}}),
                 DatabaseError);
    EXPECT_TRUE(c_->InTransaction());
    EXPECT_EQ(c_->QueryAll(leituras)[1].FieldValue("N").ToInt64(), 2);
    tx.Commit();
  }
  EXPECT_EQ(c_->Query(porId, {{"ID", Value(3)}}).FieldText(1), "tres");

  // The table changes under kept statements.
  const std::string todos = "SELECT * FROM MORVA_PEC.AMOSTRA WHERE ID = :ID";
  const int colunas = c_->QueryAll({{todos, {{"ID", Value(1)}}}, {todos, {{"ID", Value(2)}}}})[1].FieldCount();
  c_->Execute("ALTER TABLE MORVA_PEC.AMOSTRA ADD EXTRA NUMBER(4)");
  const auto depois = c_->QueryAll({{todos, {{"ID", Value(1)}}}, {todos, {{"ID", Value(2)}}}});
  EXPECT_EQ(depois[0].FieldCount(), colunas + 1);
  EXPECT_EQ(depois[1].FieldText(0), "2");

  if (GetParam() != "postgres") return;
  auto other = database_->Open();
  const int64_t pid = c_->Query("SELECT pg_backend_pid() PID").FieldValue("PID").ToInt64();
  other->Query("SELECT pg_terminate_backend(CAST(:P AS INTEGER), 10000) K", {{"P", Value(pid)}});
  confere("on a session the server dropped", false);
}

// How long a transaction held the application's lock: from taking it (SQLite: its BEGIN) to
// the end of the COMMIT; nothing for a transaction undone or one that took no lock.
TEST_P(ConnectionTest, TheLockHoldIsMeasuredToTheCommit) {
  {
    Transaction tx(*c_);
    c_->NoteLockTaken();
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (1)");
    tx.Commit();
  }
  ASSERT_TRUE(c_->LastLockHold().has_value());
  EXPECT_GT(c_->LastLockHold()->count(), 0);
  {
    Transaction tx(*c_);
    c_->NoteLockTaken();
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (2)");
  }
  EXPECT_FALSE(c_->LastLockHold().has_value());
  {
    Transaction tx(*c_);
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (3)");
    tx.Commit();
  }
  // SQLite's BEGIN takes the writer's lock; PostgreSQL's takes none.
  EXPECT_EQ(c_->LastLockHold().has_value(), GetParam() != "postgres");
}

TEST_P(ConnectionTest, AFailedCommitRollsBackAndLeavesTheSessionClean) {
  c_->Execute("CREATE TABLE MORVA_PEC.PAI (ID NUMBER(10) NOT NULL PRIMARY KEY)");
  c_->Execute("CREATE TABLE MORVA_PEC.FILHO (ID NUMBER(10) NOT NULL PRIMARY KEY, ID_PAI NUMBER(10) "
              "REFERENCES MORVA_PEC.PAI (ID) DEFERRABLE INITIALLY DEFERRED)");
  Transaction tx(*c_);
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (1)");
  c_->Execute("INSERT INTO MORVA_PEC.FILHO VALUES (1, 99)");  // no parent: refused only at COMMIT
  try {
    tx.Commit();
    FAIL() << "the commit went through";
  } catch (const DatabaseError& e) {
    EXPECT_NE(UpperAscii(e.what()).find("FOREIGN KEY"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(c_->InTransaction());
  // No lock is held: another session writes at once.
  auto other = database_->Open();
  other->Execute("INSERT INTO MORVA_PEC.PAI VALUES (99)");
  // Nothing of the failed transaction stayed, and the next one works.
  EXPECT_EQ(c_->Query("SELECT COUNT(*) FROM MORVA_PEC.AMOSTRA").FieldValue(0).ToInt64(), 0);
  Transaction next(*c_);
  c_->Execute("INSERT INTO MORVA_PEC.FILHO VALUES (2, 99)");
  next.Commit();
  EXPECT_EQ(other->Query("SELECT COUNT(*) FROM MORVA_PEC.FILHO").FieldValue(0).ToInt64(), 1);
}

TEST_P(ConnectionTest, NumbersOfAnyMagnitudeReadBack) {
  c_->Execute("CREATE TABLE MORVA_PEC.GRANDE (ID NUMBER(10) NOT NULL PRIMARY KEY, V NUMBER)");
  c_->Execute("INSERT INTO MORVA_PEC.GRANDE VALUES (1, :p)", {{"p", Value(1e70)}});
  const DataSet stored = c_->Query("SELECT V, V * 1 CALC FROM MORVA_PEC.GRANDE");
  EXPECT_EQ(stored.FieldValue("V").ToDouble(), 1e70);
  EXPECT_EQ(stored.FieldValue("CALC").ToDecimal().ToString(), "1" + std::string(70, '0'));
  const DataSet ds = c_->Query("SELECT 1e64 X, 1e-70 Y, TO_CHAR(:v, 'FM" + std::string(80, '9') + "') Z FROM DUAL",
                               {{"v", Value(1e70)}});
  EXPECT_EQ(ds.FieldText(0), "1" + std::string(64, '0'));
  EXPECT_EQ(ds.FieldValue("Y").ToDecimal().ToString(), "0." + std::string(69, '0') + "1");
  EXPECT_EQ(ds.FieldText(2), "1" + std::string(70, '0'));
}

TEST_P(ConnectionTest, AFailingStatementUndoesOnlyItselfInsideATransaction) {
  Transaction tx(*c_);
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (1)");
  EXPECT_THROW(c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (1)"), DatabaseError);
  c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID) VALUES (2)");
  tx.Commit();
  EXPECT_EQ(c_->Query("SELECT COUNT(*) FROM MORVA_PEC.AMOSTRA").FieldValue(0).ToInt64(), 2);
}

// Whatever fails inside a transaction (the values, the text when it is first prepared, the
// running of a query), only that statement is undone, with the database's own text, and the
// transaction goes on to commit what came before and after; a kept statement whose table
// changed inside the transaction is prepared again and runs. On PostgreSQL the statement
// travels with its savepoint in one round trip.
TEST_P(ConnectionTest, EachFailureInsideATransactionUndoesOnlyItsStatement) {
  const std::string insere = "INSERT INTO MORVA_PEC.AMOSTRA (ID, NOME) VALUES (:ID, :NOME)";
  const std::string todos = "SELECT * FROM MORVA_PEC.AMOSTRA";
  const int colunas = c_->Query(todos).FieldCount();  // kept before the transaction
  struct Caso {
    const char* nome;
    std::function<void()> falha;
    const char* texto;  // a piece of the database's text, upper case
  };
  const std::vector<Caso> casos{
      {"a duplicate key on a kept statement",
       [&] { c_->Execute(insere, {{"ID", Value(1)}, {"NOME", Value("outro")}}); }, "UNIQUE"},
      {"an unknown table, refused when prepared",
       [&] { c_->Query("SELECT X FROM MORVA_PEC.NAO_EXISTE WHERE ID = :ID", {{"ID", Value(1)}}); }, "NAO_EXISTE"},
      {"a query failing while it runs",
       [&] { c_->Query("SELECT ID / (ID - :UM) Q FROM MORVA_PEC.AMOSTRA", {{"UM", Value(1)}}); }, "ZERO"},
  };
  Transaction tx(*c_);
  c_->Execute(insere, {{"ID", Value(1)}, {"NOME", Value("um")}});
  int64_t id = 1;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    try {
      caso.falha();
      ADD_FAILURE() << "nothing failed";
    } catch (const DatabaseError& e) {
      EXPECT_NE(UpperAscii(e.what()).find(caso.texto), std::string::npos) << e.what();
    }
    EXPECT_TRUE(c_->InTransaction());
    c_->Execute(insere, {{"ID", Value(++id)}, {"NOME", Value(caso.nome)}});
  }
  c_->Execute("ALTER TABLE MORVA_PEC.AMOSTRA ADD EXTRA NUMBER(4)");
  EXPECT_EQ(c_->Query(todos).FieldCount(), colunas + 1);
  tx.Commit();
  const DataSet linhas = c_->Query("SELECT ID, NOME FROM MORVA_PEC.AMOSTRA ORDER BY ID");
  ASSERT_EQ(linhas.RecordCount(), 4);
  EXPECT_EQ(linhas.FieldText(1), "um");
}

TEST_P(ConnectionTest, ErrorsCarryTheDatabaseText) {
  try {
    c_->Query("SELECT NAO_EXISTE FROM MORVA.CONFIG_MORVA");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam() == "sqlite" ? "no such column" : "does not exist"),
              std::string::npos)
        << e.what();
    EXPECT_EQ(e.backend(), GetParam() == "sqlite" ? "SQLite" : "PostgreSQL");
    EXPECT_NE(e.statement().find("NAO_EXISTE"), std::string::npos) << e.statement();
  }
  try {
    c_->Execute("INSERT INTO MORVA_PEC.AMOSTRA (ID, NOME) VALUES (NULL, :nome)", {{"nome", Value("valor-secreto")}});
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.statement().find("valor-secreto"), std::string::npos) << e.statement();
  }
}

TEST_P(ConnectionTest, SequencesGiveNewNumbersPerCall) {
  auto next = [&] {
    return c_->Query("SELECT MORVA_PEC.SQ_HISTORICO_ANOMALIA.NEXTVAL S FROM DUAL").FieldValue("S").ToInt64();
  };
  const int64_t a = next(), b = next();
  EXPECT_EQ(b, a + 1);
  auto other = database_->Open();
  EXPECT_EQ(other->Query("SELECT MORVA_PEC.SQ_HISTORICO_ANOMALIA.NEXTVAL S FROM DUAL").FieldValue(0).ToInt64(), b + 1);
  EXPECT_THROW(c_->Query("SELECT MORVA_PEC.SQ_NAO_EXISTE.NEXTVAL FROM DUAL"), DatabaseError);
}

MORVA_INSTANTIATE_BACKENDS(ConnectionTest);

TEST(SqliteFiles, ANewDatabaseIsDurableAndItsJournalsAreTheOwnersAlone) {
  test::TestDatabase database("sqlite");  // created through the module's own connection
  const std::string path = database.params().server.substr(std::string("sqlite:").size());
  auto c = database.Open();
  c->Execute("INSERT INTO MORVA.CONFIG_MORVA (ID_CONFIG_MORVA) VALUES (1)");
  // Durable: write-ahead log, and every commit synced.
  EXPECT_EQ(c->Query("PRAGMA journal_mode").FieldText(0), "wal");
  EXPECT_EQ(c->Query("PRAGMA synchronous").FieldValue(0).ToInt64(), 2);
  // What is the session's alone (temporary tables, sorts) never touches a file.
  EXPECT_EQ(c->Query("PRAGMA temp_store").FieldValue(0).ToInt64(), 2);
  for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}

// Writes kept beside a database belong to it: a database made anew where an old one was
// deleted does not take the old one's.
TEST(SqliteFiles, ANewDatabaseDropsTheKeptWritesOfADeletedOne) {
  const std::string folder = testing::TempDir() + "/kept-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/host.db";
  for (const char* s : {"-autonomas", "-autonomas-wal", "-autonomas-shm"}) std::ofstream(path + s) << "antigo";
  db::ConnectionParams p;
  p.server = "sqlite:" + path;
  {
    auto existing = OpenConnection(p, true, PlainSchemaDialect());
  }
  for (const char* s : {"-autonomas", "-autonomas-wal", "-autonomas-shm"})
    EXPECT_FALSE(std::filesystem::exists(path + s)) << s;
  // An existing database keeps its own.
  std::ofstream(path + "-autonomas") << "seu";
  {
    auto again = OpenConnection(p, true, PlainSchemaDialect());
  }
  EXPECT_TRUE(std::filesystem::exists(path + "-autonomas"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace morva::db
