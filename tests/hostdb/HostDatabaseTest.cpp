/*
 * Checks the host's schema and routines on each backend: that the script splits and its tables can
 * be queried, that the packaged routines answer from the data, and what their writes do to the
 * session that calls them. The fixture opens the library on a test database and the tests work
 * through its connection, while further sessions show what was really committed. Much of it
 * concerns writes that do not follow the caller's transaction. On SQLite the integration log's
 * rows wait in a second file beside the database, suffixed -autonomas, until a transaction ends,
 * so those tests also look at that file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "host/TGlobal_Library.h"
#include "hostdb/HostDatabase.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "tests/support/LogCapturado.h"
#include "tests/support/TestDatabase.h"

namespace morva::hostdb {
namespace sql {
// Read as text by DeclaredTables, so a table added to the schema is checked without a change here.
extern const std::string_view schema_sql;
}
namespace {

TEST(SplitScript, StatementsEndAtALineHoldingOnlyASemicolon) {
  // Semicolons inside a line do not split, with or without $$ around them. Blanks around a lone
  // semicolon are allowed, the leading comment and the empty statement between two separators are
  // dropped, and the last statement needs no separator: three parts remain.
  const auto parts = SplitScript("-- comment\nCREATE A (x;\ny)\n;\n  ;\nCREATE B AS $$ a; b; $$\n ; \nTAIL");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "CREATE A (x;\ny)");
  EXPECT_EQ(parts[1], "CREATE B AS $$ a; b; $$");
  EXPECT_EQ(parts[2], "TAIL");
}

struct TableColumns {
  std::string table;
  std::vector<std::string> columns;
};

// Every table of the schema description with the columns it declares.
std::vector<TableColumns> DeclaredTables() {
  std::vector<TableColumns> out;
  // Group 1 is the table's name with its schema, everything up to the blank before the
  // parenthesis.
  const std::regex head(R"(^CREATE TABLE (\S+) \()");
  // A line counts as a column only when one of these four types follows the name, which passes
  // over lines of constraints. A column of another type would be left out of the check without
  // notice, so a new type must be added here.
  const std::regex column(R"(^\s+([A-Z_0-9]+)\s+(NUMBER|VARCHAR2|DATE|CLOB))");
  for (const std::string& stmt : SplitScript(sql::schema_sql)) {
    std::smatch m;
    if (!std::regex_search(stmt, m, head)) continue;
    // The name is copied out now because the loop below reuses m for the columns.
    TableColumns t{m[1], {}};
    std::istringstream lines(stmt);
    for (std::string line; std::getline(lines, line);)
      if (std::regex_search(line, m, column)) t.columns.push_back(m[1]);
    out.push_back(std::move(t));
  }
  return out;
}

class HostDatabaseTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // Needed because a skip in the base SetUp does not end this one.
    if (IsSkipped()) return;
    library_.Open(database_->params(), "1");
  }
  // The library's own connection, so the tests go through the session the application would use.
  // Valid only after Open.
  db::Connection& c() { return library_.DBXConnection(); }
  TGlobal_Library library_;
};

TEST_P(HostDatabaseTest, EveryDeclaredTableAndColumnCanBeSelected) {
  const auto tables = DeclaredTables();
  // If the expressions stopped matching the script, the loop would have nothing to check and would
  // pass; this catches it.
  ASSERT_GT(tables.size(), 40u);
  for (const TableColumns& t : tables) {
    std::string list;
    for (const std::string& col : t.columns) list += (list.empty() ? "" : ", ") + col;
    // No row is wanted, yet the database must still resolve the table and every column named. The
    // names come from the script, so a column the backend did not create fails here.
    const DataSet ds = c().Query("SELECT " + list + " FROM " + t.table + " WHERE 1 = 0");
    EXPECT_EQ(ds.FieldCount(), static_cast<int>(t.columns.size())) << t.table;
  }
  // These are not declared as tables, so the loop above does not reach them.
  for (const char* view : {"MORVA_PEC.V_SIGLA_IDENT_RASTREABILIDADE", "MORVA.CLAUSULA_IN", "DUAL"})
    EXPECT_NO_THROW(c().Query(std::string("SELECT * FROM ") + view)) << view;
  const DataSet v = c().Query("SELECT ID_DESTINO_PROCEDENCIA, SIGLA, IDENTIFICACAO_SIGLA "
                              "FROM MORVA_PEC.V_SIGLA_IDENT_RASTREABILIDADE");
  EXPECT_EQ(v.FieldCount(), 3);
}

TEST_P(HostDatabaseTest, ANonEmptyDatabaseIsRefusedUnlessForced) {
  auto raw = database_->OpenRaw();
  EXPECT_TRUE(HasHostSchema(*raw));
  // SetUp loads nothing, so the schema found here came with the test database; its presence alone,
  // without rows, is enough for the refusal.
  EXPECT_THROW(CreateHostDatabase(*raw, test::kTestRolePassword, false), MorvaError);
  // A row to recognise the old tables by: it must be gone after the forced creation.
  raw->Execute("INSERT INTO MORVA.CONFIG_MORVA (ID_CONFIG_MORVA) VALUES (1)");
  CreateHostDatabase(*raw, test::kTestRolePassword, true);
  EXPECT_EQ(raw->Query("SELECT COUNT(*) FROM MORVA.CONFIG_MORVA").FieldValue(0).ToInt64(), 0);
}

// A lot of one purchase order, with two pens, a downgraded destination and two invoices.
void LoadLot(db::Connection& c) {
  // Rows that others refer to come first, as destination 2 before destination 1, which names it as
  // its downgrade. Pen C12 is entered before C03 and Novilha before Boi, so an answer in order of
  // entry would differ from the ordered one the test expects.
  const char* rows[] = {
      "INSERT INTO MORVA_FIS.EMPRESA (CODIGO_EMPRESA, CGC) VALUES (1, '12.345.678/0001-90')",
      "INSERT INTO MORVA_VEN.ENTIDADE (ID_ENTIDADE, NOME) VALUES (10, 'João Pecuarista')",
      "INSERT INTO MORVA_PEC.PROPRIEDADE_RURAL (ID_PROPRIEDADE_RURAL, DESCRICAO, CIDADE, UF) VALUES (20, 'Fazenda Boa Vista', 'Uberaba', 'MG')",
      "INSERT INTO MORVA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, SIGLA) VALUES (2, 'MI')",
      "INSERT INTO MORVA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, SIGLA, ID_DESTINO_REBAIXADO) VALUES (1, 'UE', 2)",
      "INSERT INTO MORVA_PEC.GENERO (ID_GENERO, DESCRICAO) VALUES (1, 'Bovino')",
      "INSERT INTO MORVA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO, ID_GENERO, ATIVO) VALUES (1, 'Novilha', 'F', 1, 1)",
      "INSERT INTO MORVA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO, ID_GENERO, ATIVO) VALUES (2, 'Boi', 'M', 1, 1)",
      "INSERT INTO MORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, ID_ENTIDADE_PROPRIETARIO, ID_PROPRIEDADE_RURAL) VALUES (100, 1, 10, 20)",
      "INSERT INTO MORVA_PEC.NOTA_FISCAL_PRODUTOR (ID_NOTA_FISCAL_PRODUTOR, ID_ORDEM_COMPRA_GADO, NUMERO_NOTA_FISCAL_PRODUTOR) VALUES (1, 100, '1234')",
      "INSERT INTO MORVA_PEC.NOTA_FISCAL_PRODUTOR (ID_NOTA_FISCAL_PRODUTOR, ID_ORDEM_COMPRA_GADO, NUMERO_NOTA_FISCAL_PRODUTOR) VALUES (2, 100, '1235')",
      "INSERT INTO MORVA_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO) VALUES (200, 100)",
      "INSERT INTO MORVA_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, ID_ESPECIE_GADO, QUANTIDADE) VALUES (300, 200, 1, 10)",
      "INSERT INTO MORVA_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, ID_ESPECIE_GADO, QUANTIDADE) VALUES (301, 200, 2, 5)",
      "INSERT INTO MORVA_PEC.LOTE_ABATE (ID_LOTE_ABATE, NUMERO_LOTE, DATA, SEQUENCIA, ID_ORDEM_COMPRA_GADO, ID_DESTINO_ABATE, ID_ENTIDADE_PROPRIETARIO, ID_PROPRIEDADE_RURAL) VALUES (400, 7, TRUNC(SYSDATE), 1, 100, 1, 10, 20)",
      "INSERT INTO MORVA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, CURRAL, QUANTIDADE) VALUES (1, 400, 300, 'C12', 10)",
      "INSERT INTO MORVA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, CURRAL, QUANTIDADE) VALUES (2, 400, 301, 'C03', 5)",
  };
  for (const char* r : rows) c.Execute(r);
}

TEST_P(HostDatabaseTest, HostRoutinesAnswerFromTheData) {
  LoadLot(c());
  // LOTE is bound once and used by several calls. Owner and property are asked both by lot and by
  // order 100, which is the lot's order, so each pair must agree.
  const DataSet ds = c().Query(
      "SELECT MORVA_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, :LOTE) REB, "
      "MORVA_PEC.PKG_LOTE_ABATE.CURRAIS(:LOTE) CURRAIS, "
      "MORVA_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE(:LOTE) P1, "
      "MORVA_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA(100) P2, "
      "MORVA_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE(:LOTE) C1, "
      "MORVA_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL(100) C2, "
      "MORVA_PEC.PKG_ESPECIE_GADO.ESPECIE_GADO(100, NULL, :LOTE) ESPECIES, "
      "morva_pec.pkg_nota_fiscal_produtor.CONCATENA_NOTA_PRODUTOR(100) NFS, "
      "MORVA_PEC.PKG_LOTE_ABATE.CURRAIS(999) NENHUM "
      "FROM DUAL",
      {{"LOTE", Value(400.0)}});
  // Lot 400 goes to destination 1, whose downgraded destination is 2.
  EXPECT_EQ(ds.FieldValue("REB").ToInt64(), 2);
  // Ordered by pen, not by entry, and joined with a comma and a blank; the invoices below are
  // joined with a comma alone.
  EXPECT_EQ(ds.FieldValue("CURRAIS").ToText(), "C03, C12");
  EXPECT_EQ(ds.FieldValue("P1").ToText(), "João Pecuarista");
  EXPECT_EQ(ds.FieldValue("P2").ToText(), "João Pecuarista");
  EXPECT_EQ(ds.FieldValue("C1").ToText(), "Uberaba/MG");
  EXPECT_EQ(ds.FieldValue("C2").ToText(), "Uberaba/MG");
  EXPECT_EQ(ds.FieldValue("ESPECIES").ToText(), "Boi, Novilha");
  EXPECT_EQ(ds.FieldValue("NFS").ToText(), "1234,1235");
  // There is no lot 999: the routine gives null and the rest of the query still answers.
  EXPECT_TRUE(ds.FieldValue("NENHUM").IsNull());
}

TEST_P(HostDatabaseTest, LayoutUsageAndIntegrationLogAreRecorded) {
  c().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, ATIVO) VALUES (5, 1)");
  // The block comes with line breaks, extra blanks and lower-case names, and must be recognised in
  // that form.
  c().Execute(" begin \n   morva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ",
              {{"id_layout_exp", Value(5.0)}});
  // Compared with the database's own clock in the same statement: one reading of "today".
  const DataSet used = c().Query("SELECT DATA_ULTIMA_UTILIZACAO, SYSDATE AGORA FROM MORVA_VEN.LAYOUT_EXP");
  // Dates read as numbers count days, so 60.0 / 86400 is one minute, ample for two statements in a
  // row. The next check rules out a date ahead of the clock.
  EXPECT_LE(used.FieldValue("AGORA").ToDouble() - used.FieldValue(0).ToDouble(), 60.0 / 86400);
  EXPECT_GE(used.FieldValue("AGORA").ToDouble(), used.FieldValue(0).ToDouble());

  // All values are bound by name. The time arrives as text, with two blanks between date and hour,
  // and must be accepted so.
  c().Execute("begin morva_mat.pkg_integracao_log.inserir_log_ecotrace(:id_integracao_recurso, :datahora, "
              ":identificador, :chave, :situacao, :json_envio, :json_retorno, :mensagem_retorno); end;",
              {{"id_integracao_recurso", Value(3)}, {"datahora", Value("15/12/2026  10:11:12")},
               {"identificador", Value("Lote 100-1 - Sequêncial 5")}, {"chave", Value(3)},
               {"situacao", Value("Executada")}, {"json_envio", Value("{}")},
               {"json_retorno", Value("")}, {"mensagem_retorno", Value("ok")}});
  const DataSet log = c().Query("SELECT ID_INTEGRACAO_RECURSO, IDENTIFICADOR, SITUACAO, JSON_RETORNO, "
                                "MENSAGEM_RETORNO FROM MORVA_MAT.INTEGRACAO_LOG");
  ASSERT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(log.FieldValue("IDENTIFICADOR").ToText(), "Lote 100-1 - Sequêncial 5");
  EXPECT_EQ(log.FieldValue("SITUACAO").ToText(), "Executada");
  EXPECT_TRUE(log.FieldValue("JSON_RETORNO").IsNull());
}

// The layout's date of last use is a note: in auto-commit its commit does not wait for the disk,
// and the session's own durability is what it was, however the call ends; inside a transaction
// it is part of it.
TEST_P(HostDatabaseTest, TheLayoutUsageIsANoteThatLeavesTheSessionDurable) {
  const char* usa = " begin \n   morva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ";
  const bool sqlite = c().dialect() == db::Dialect::Sqlite;
  // Reads the setting each backend keeps per session for how far a commit waits for the disk. It
  // is read before the first call and compared after each way a call can end.
  auto durabilidade = [&] {
    return sqlite ? c().Query("PRAGMA synchronous").FieldValue(0).ToText()
                  : c().Query("SELECT current_setting('synchronous_commit') S").FieldValue(0).ToText();
  };
  const std::string antes = durabilidade();
  // Takes the session to ask from: the one that wrote sees its own uncommitted change, another
  // sees only what was committed.
  auto usado = [](db::Connection& s) {
    return !s.Query("SELECT DATA_ULTIMA_UTILIZACAO FROM MORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 5")
                .FieldValue(0)
                .IsNull();
  };
  c().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, ATIVO) VALUES (5, 1)");

  // Inside a transaction the note must neither commit nor end it; otherwise the rollback below
  // would have nothing to undo.
  c().Begin();
  c().Execute(usa, {{"id_layout_exp", Value(5.0)}});
  EXPECT_TRUE(usado(c()));
  c().Rollback();
  EXPECT_FALSE(usado(c())) << "inside a transaction the note is undone with it";

  c().Execute(usa, {{"id_layout_exp", Value(5.0)}});
  // A transaction left open by the call would take in the caller's next statements and hold its
  // locks.
  EXPECT_FALSE(c().InTransaction());
  EXPECT_EQ(durabilidade(), antes);
  auto outra = database_->Open();
  EXPECT_TRUE(usado(*outra)) << "committed: another session sees it";

  // A call the database refuses leaves nothing open and the durability as it was.
  if (sqlite) {
    // A trigger's body is several statements: written to SQLite itself.
    ASSERT_EQ(sqlite3_exec(dynamic_cast<db::SqliteConnection&>(c()).handle(),
                           "CREATE TEMP TRIGGER RECUSA BEFORE UPDATE ON MORVA_VEN__LAYOUT_EXP "
                           "BEGIN SELECT RAISE(ABORT, 'recusado'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  } else {
    // The function lives in the session's temporary schema and so goes away with the session. The
    // trigger built on it makes the note's UPDATE fail, which tests the way out through an error.
    c().Execute("CREATE FUNCTION pg_temp.recusa() RETURNS trigger LANGUAGE plpgsql AS "
                "'BEGIN RAISE EXCEPTION ''recusado''; END'");
    c().Execute("CREATE TRIGGER recusa BEFORE UPDATE ON morva_ven.layout_exp FOR EACH ROW EXECUTE FUNCTION pg_temp.recusa()");
  }
  EXPECT_THROW(c().Execute(usa, {{"id_layout_exp", Value(5.0)}}), db::DatabaseError);
  EXPECT_FALSE(c().InTransaction());
  EXPECT_EQ(durabilidade(), antes);
  // An ordinary transaction must still work after the refused call. An INSERT does not fire the
  // trigger, and the other session then counts two layouts, 5 and 6.
  c().Begin();
  c().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, ATIVO) VALUES (6, 1)");
  c().Commit();
  EXPECT_EQ(outra->Query("SELECT COUNT(*) N FROM MORVA_VEN.LAYOUT_EXP").FieldValue(0).ToInt64(), 2);

  // SQLite runs inside the process, so there is no server that could drop the session.
  if (sqlite) return;
  // The server dropped the session before the note: it is opened again and the note written.
  c().Execute("DROP TRIGGER recusa ON morva_ven.layout_exp");
  // Clears the earlier date, so that a date found at the end can only come from the call after the
  // reconnection. The trigger had to go first, as it refuses any update of this table.
  c().Execute("UPDATE MORVA_VEN.LAYOUT_EXP SET DATA_ULTIMA_UTILIZACAO = NULL");
  const int64_t pid = c().Query("SELECT pg_backend_pid() PID").FieldValue("PID").ToInt64();
  // Sent from the other session, because the one being ended could not read the answer. The second
  // argument lets the call wait up to 10000 milliseconds for the backend to be gone, so the next
  // statement surely meets a dead connection.
  outra->Query("SELECT pg_terminate_backend(CAST(:P AS INTEGER), 10000) K", {{"P", Value(pid)}});
  c().Execute(usa, {{"id_layout_exp", Value(5.0)}});
  EXPECT_FALSE(c().InTransaction());
  EXPECT_TRUE(usado(*outra));
  // The reopened session is a new one and must have the usual durability as well.
  EXPECT_EQ(durabilidade(), antes);
}

// A failed integration leaves its log row whatever becomes of the caller's transaction: undone,
// committed, or never ended because the process died inside it.
TEST_P(HostDatabaseTest, TheIntegrationLogOutlivesTheCallersTransaction) {
  // The status is the only value that varies, so it names each row in the checks that follow.
  auto log = [](db::Connection& c, const std::string& situacao) {
    c.Execute("begin morva_mat.pkg_integracao_log.inserir_log_ecotrace(:id_integracao_recurso, :datahora, "
              ":identificador, :chave, :situacao, :json_envio, :json_retorno, :mensagem_retorno); end;",
              {{"id_integracao_recurso", Value(1)}, {"datahora", Value("15/12/2026  10:11:12")},
               {"identificador", Value("Lote 100-1 - Sequêncial 5")}, {"chave", Value(7)},
               {"situacao", Value(situacao)}, {"json_envio", Value("{\"v\":1}")},
               {"json_retorno", Value("{\"success\":false}")}, {"mensagem_retorno", Value("Falha")}});
  };
  // Joins the statuses in order of id, so one comparison shows a row that is missing, written
  // twice or out of order.
  auto situacoes = [](db::Connection& c) {
    std::string out;
    DataSet ds = c.Query("SELECT SITUACAO FROM MORVA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG");
    for (ds.First(); !ds.Eof(); ds.Next()) out += ds.FieldText(0) + ";";
    return out;
  };
  c().Begin();
  // An ordinary write beside the log call: its absence afterwards proves that the rollback took
  // effect while the log row stayed.
  c().Execute("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, ATIVO) VALUES (5, 1)");
  log(c(), "desfeita");
  c().Rollback();
  EXPECT_EQ(c().Query("SELECT 1 FROM MORVA_VEN.LAYOUT_EXP").RecordCount(), 0);
  EXPECT_EQ(situacoes(c()), "desfeita;");
  c().Begin();
  log(c(), "confirmada");
  c().Commit();
  // The row appears once: ending the transaction by a commit must not write it a second time.
  EXPECT_EQ(situacoes(c()), "desfeita;confirmada;");
  // Outside a transaction the call writes at once, as any statement in auto-commit.
  log(c(), "avulsa");
  EXPECT_EQ(situacoes(c()), "desfeita;confirmada;avulsa;");

  // A station that dies inside its transaction, right after the call.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens a session of its own, since a database connection must not be shared across
    // fork.
    auto own = database_->Open();
    own->Begin();
    log(*own, "morta");
    // Leaves without running destructors: the child's transaction is neither committed nor rolled
    // back, and the connections inherited from the parent are not closed from here.
    _exit(0);
  }
  int status = 0;
  // Waits until the child is gone, so what it left behind is complete before another session looks
  // for it.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // SQLite: what the dead process kept is taken by the end of the next session's first
  // transaction. Copies of the kept writes stand for a process that dies after they ran and
  // before they were forgotten: they must not run twice.
  std::string server = database_->params().server, kept;
  const bool sqlite = server.rfind("sqlite:", 0) == 0;
  if (sqlite) {
    // Drops the seven characters of the prefix: sqlite:/tmp/a.db gives /tmp/a.db-autonomas.
    kept = server.substr(7) + "-autonomas";
    ASSERT_TRUE(std::filesystem::exists(kept));
    // The write-ahead log is copied along with its database, because committed writes may still be
    // only there.
    for (const char* s : {"", "-wal"})
      if (std::filesystem::exists(kept + s))
        std::filesystem::copy_file(kept + s, kept + s + ".copia");
  }
  // The first round takes the dead process's row from the kept file. The copies are then put back,
  // so the second round meets the same write again and must still end with a single "morta".
  for (int round = 0; round < 2; ++round) {
    auto next = database_->Open();
    // An empty transaction is enough: it is its end that brings the kept writes in.
    next->Begin();
    next->Commit();
    EXPECT_EQ(situacoes(*next), "desfeita;confirmada;avulsa;morta;") << "round " << round;
    // Closes the session before the files under it are replaced.
    next.reset();
    if (!sqlite) break;
    // This file is only an index to the write-ahead log; an old one must not be used with the
    // restored files.
    std::filesystem::remove(kept + "-shm");
    for (const char* s : {"", "-wal"}) {
      // Removes what the round left and puts the copy in its place. After the second round no copy
      // remains, so this only cleans up.
      std::filesystem::remove(kept + s);
      if (std::filesystem::exists(kept + s + ".copia")) std::filesystem::rename(kept + s + ".copia", kept + s);
    }
  }
}

// A log row the database refuses (here an identifier longer than its column) never holds back
// the rows after it. SQLite keeps it for the end of the transaction, then sets it aside with a
// line in the system log and goes on; PostgreSQL refuses it at the call.
TEST_P(HostDatabaseTest, ALogRowTheDatabaseRefusesNeverHoldsBackTheOthers) {
  const bool sqlite = database_->params().server.rfind("sqlite:", 0) == 0;
  // The identifier can be made too long, and the message tells the rows apart in the checks.
  auto log = [](db::Connection& c, const std::string& identificador, const std::string& mensagem) {
    c.Execute("begin morva_mat.pkg_integracao_log.inserir_log_ecotrace(:id_integracao_recurso, :datahora, "
              ":identificador, :chave, :situacao, :json_envio, :json_retorno, :mensagem_retorno); end;",
              {{"id_integracao_recurso", Value(1)}, {"datahora", Value("15/12/2026  10:11:12")},
               {"identificador", Value(identificador)}, {"chave", Value(7)}, {"situacao", Value("Executada")},
               {"json_envio", Value("{}")}, {"json_retorno", Value("{}")}, {"mensagem_retorno", Value(mensagem)}});
  };
  auto mensagens = [](db::Connection& c) {
    std::string out;
    DataSet ds = c.Query("SELECT MENSAGEM_RETORNO FROM MORVA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG");
    for (ds.First(); !ds.Eof(); ds.Next()) out += ds.FieldText(0) + ";";
    return out;
  };
  // Created before the first call, so that it is there when the refusal is reported.
  test::LogCapturado sistema;
  c().Begin();
  log(c(), "Lote 1", "antes");
  try {
    log(c(), std::string(401, 'L'), "recusada");
    // Reached only when the call returned, as the handler below is only when it threw; together
    // they fix which backend refuses at which moment.
    EXPECT_TRUE(sqlite) << "PostgreSQL refuses the row at the call";
  } catch (const db::DatabaseError& e) {
    EXPECT_FALSE(sqlite) << e.what();
  }
  // On PostgreSQL an error normally makes a transaction refuse every statement until it is rolled
  // back. This call and the commit must succeed, so the refused row may not have harmed the
  // caller's transaction.
  log(c(), "Lote 1", "depois");
  c().Commit();
  EXPECT_EQ(mensagens(c()), "antes;depois;");
  // The next transactions write theirs, this station's and another's.
  c().Begin();
  // If the refused row still headed the queue, these later rows would never arrive.
  log(c(), "Lote 2", "seguinte");
  c().Commit();
  auto outra = database_->Open();
  outra->Begin();
  log(*outra, "Lote 3", "outra");
  outra->Commit();
  EXPECT_EQ(mensagens(*outra), "antes;depois;seguinte;outra;");
  if (!sqlite) return;
  // Said once, in the system log and to whoever shows this session's failures.
  EXPECT_EQ(c().WritesSetAside(), 1u);
  // ORA-12899 is Oracle's error for a value too large for its column; the text must carry it on
  // SQLite too.
  EXPECT_NE(c().LastSetAside().find("ORA-12899"), std::string::npos) << c().LastSetAside();
  // The count belongs to the session that set the row aside. The other session ended a transaction
  // later and did not meet the row again.
  EXPECT_EQ(outra->WritesSetAside(), 0u);
  // Other messages may be in the system log, so only the lines about a row set aside are counted.
  // One line after three ended transactions shows that the row is not tried again each time.
  size_t linhas = 0;
  for (const auto& [prioridade, texto] : sistema.Linhas())
    if (texto.find("posta de lado") != std::string::npos) {
      ++linhas;
      EXPECT_EQ(prioridade, PrioridadeLog::Erro);
      EXPECT_NE(texto.find("ORA-12899"), std::string::npos) << texto;
    }
  EXPECT_EQ(linhas, 1u);
  // Kept apart beside the database, its values with it.
  sqlite3* kept = nullptr;
  // Opened read-only, so that looking at the file cannot change it.
  ASSERT_EQ(sqlite3_open_v2((database_->params().server.substr(7) + "-autonomas").c_str(), &kept, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(kept,
                               "SELECT COUNT(*), (SELECT COUNT(*) FROM ARGUMENTO A WHERE A.ID_ESCRITA = D.ID), "
                               "(SELECT COUNT(*) FROM ESCRITA) FROM DEIXADA D",
                               -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // One write set aside, with its eight arguments, one for each parameter of the log call, and no
  // write still waiting.
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  EXPECT_EQ(sqlite3_column_int(st, 1), 8);
  EXPECT_EQ(sqlite3_column_int(st, 2), 0);
  // The statement must be finalized first: sqlite3_close refuses to close a connection that still
  // has one.
  sqlite3_finalize(st);
  sqlite3_close(kept);
}

MORVA_INSTANTIATE_BACKENDS(HostDatabaseTest);

}  // namespace
}  // namespace morva::hostdb
