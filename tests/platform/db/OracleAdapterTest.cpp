/*
 * Checks the translation of Oracle SQL for SQLite and PostgreSQL as text alone: no database is
 * opened, and each case compares strings, flags or thrown errors. The tokenizer is tested first,
 * because a statement that cannot be split and rejoined exactly cannot be rewritten piece by
 * piece. A table of statements then pins the exact output for both backends. The remaining tests
 * cover what is reported beside the text, such as parameters, the write flag and a password lifted
 * out, and which inputs are refused with MorvaError. Cases share one constant set of schema names
 * unless they need their own.
 */
#include <gtest/gtest.h>

#include "platform/core/MorvaError.h"
#include "platform/db/OracleAdapter.h"
#include "platform/db/SqlTokenizer.h"

namespace morva::db {
namespace {

// The names the application hands the layer; the host's, as the cases below use them.
const SchemaDialect& Schema() {
  // Built once, on the first call, and handed out by const reference. A test that needs more names
  // must copy it first, so that no case can change what another one sees.
  static const SchemaDialect s = [] {
    SchemaDialect d;
    d.schemas = {"MORVA", "MORVA_PEC", "MORVA_PCP", "MORVA_VEN", "MORVA_MAT", "MORVA_FIS", "MORVA_FRO"};
    // These names have two parts, exactly like a table's. Listing them is what lets "BEGIN
    // MORVA.SET_NLS_PARAMETERS; END;" become a call with brackets.
    d.schemaRoutines = {"MORVA.SET_NLS_PARAMETERS", "MORVA.SET_ROLE", "MORVA.INICIA_SESSAO"};
    d.roleRoutine = "MORVA.SET_ROLE";
    // Receives the row that replaces CREATE SEQUENCE on SQLite; the expected INSERT in the table
    // below spells this name.
    d.sequenceTable = "MORVA_SEQUENCIAS";
    return d;
  }();
  return s;
}

// Fixes the schema names for the common case. Tests about the names themselves call AdaptOracle
// directly with their own dialect.
AdaptedStatement Adapted(std::string_view sql, Dialect d) { return AdaptOracle(sql, d, Schema()); }

TEST(SqlTokenizer, JoiningTokensGivesTheTextBack) {
  // One text holding the hard pieces together: a block comment, a line comment ended by a newline,
  // a doubled apostrophe, a colon inside a literal, a doubled quote inside a quoted name, an
  // exponent and two-character operators.
  const std::string sql =
      "select /*RotinasBalanca*/ p.* from morva_pcp.parametro_balanca p -- fim\n"
      " where x = 'it''s :not_a_param' and \"Mixed \"\"Q\"\"\" = :p1 || 1.5e3 <> :2";
  std::string joined;
  int params = 0;
  for (const SqlToken& t : Tokenize(sql)) {
    joined += t.text;
    // The comparison adds 0 or 1, so this counts parameter tokens.
    params += t.kind == TokenKind::Param;
  }
  EXPECT_EQ(joined, sql);
  // :p1 and :2 count; :not_a_param lies inside a string literal and must not, or the adapter would
  // number a parameter nobody binds.
  EXPECT_EQ(params, 2);
  const auto tokens = Tokenize("\"A\"\"B\" 'x'");
  EXPECT_EQ(tokens[0].kind, TokenKind::Quoted);
  // Name() drops the outer quotes and turns the doubled one into a single: "A""B" gives A"B.
  EXPECT_EQ(tokens[0].Name(), "A\"B");
  // Index 2, not 1: the space between the two pieces is a token of its own, which is also why
  // joining restores the text.
  EXPECT_EQ(tokens[2].kind, TokenKind::String);
}

// One row of the table: an Oracle statement and the exact text expected from it for each backend.
struct Case {
  // Printed when the row fails, since the generated test name carries only a number.
  const char* what;
  const char* oracle;
  // The schema, package and routine are joined by double underscores, and routine names go to
  // upper case. Parameters are numbered by distinct name whatever their case, so ":a, :B, :A"
  // gives ?1, ?2, ?1.
  const char* sqlite;
  // Tables keep their schema as written, while a routine goes to lower case with only its package
  // joined by underscores: MORVA.PKG_MORVA.Get_Empresa gives morva.pkg_morva__get_empresa().
  // PostgreSQL folds unquoted names to lower case and Oracle to upper, so a quoted "SEQ" must
  // become "seq" to keep meaning the same column, and "Data" must stay.
  const char* postgres;
};

class Adapt : public ::testing::TestWithParam<Case> {};

TEST_P(Adapt, RewritesForEachBackend) {
  const Case& c = GetParam();
  // The match is exact, so spacing and letter case outside the rewritten pieces are pinned too. A
  // failure here still lets the PostgreSQL half run.
  EXPECT_EQ(Adapted(c.oracle, Dialect::Sqlite).text, c.sqlite) << c.what;
  EXPECT_EQ(Adapted(c.oracle, Dialect::Postgres).text, c.postgres) << c.what;
}

// Where a number is derived: a sequence starting at 5 in steps of 2 is stored as 3, one step
// before its start. In the DDL rows, NUMBER(10) is checked with scale 0 and a CLOB with length -1,
// and the check goes before NOT NULL or REFERENCES. Of the subqueries, only one in FROM without an
// alias gets morva_sub1; the one after IN and the one already called q are left alone.
const Case kCases[] = {
    {"schema-qualified table", "SELECT L.ID FROM MORVA_PEC.LOTE_ABATE L",
     "SELECT L.ID FROM MORVA_PEC__LOTE_ABATE L", "SELECT L.ID FROM MORVA_PEC.LOTE_ABATE L"},
    {"lower-case schema", "select x from morva_pcp.parametro_balanca p",
     "select x from morva_pcp__parametro_balanca p", "select x from morva_pcp.parametro_balanca p"},
    {"insert column list is no call", "INSERT INTO MORVA.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )",
     "INSERT INTO MORVA__CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( ?1 , ?2 )",
     "INSERT INTO MORVA.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( $1 , $2 )"},
    {"package function without brackets", "select MORVA.PKG_MORVA.Get_Empresa EMPRESA from dual",
     "select MORVA__PKG_MORVA__GET_EMPRESA() EMPRESA from dual",
     "select morva.pkg_morva__get_empresa() EMPRESA from dual"},
    {"package function with arguments",
     "SELECT MORVA_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, L.ID_LOTE_ABATE) X FROM MORVA_PEC.LOTE_ABATE L",
     "SELECT MORVA_PEC__PKG_HISTORICO_ANOMALIA_DIA__RETORNA_PROXIMA_PROCEDENCIA(0, 0, L.ID_LOTE_ABATE) X FROM MORVA_PEC__LOTE_ABATE L",
     "SELECT morva_pec.pkg_historico_anomalia_dia__retorna_proxima_procedencia(0, 0, L.ID_LOTE_ABATE) X FROM MORVA_PEC.LOTE_ABATE L"},
    {"sequence", "SELECT MORVA_PEC.SQ_REGISTRO_ABATE.NEXTVAL SEQUENCIAL FROM DUAL",
     "SELECT ORA_NEXTVAL('MORVA_PEC.SQ_REGISTRO_ABATE') SEQUENCIAL FROM DUAL",
     "SELECT nextval('morva_pec.sq_registro_abate') SEQUENCIAL FROM DUAL"},
    {"sequence in lower case", "values (morva_pcp.sq_arquivos_grf_impressao.nextval, 1)",
     "values (ORA_NEXTVAL('MORVA_PCP.SQ_ARQUIVOS_GRF_IMPRESSAO'), 1)",
     "values (nextval('morva_pcp.sq_arquivos_grf_impressao'), 1)"},
    {"sysdate and quoted alias", "SELECT SYSDATE \"Data\" FROM DUAL",
     "SELECT ORA_SYSDATE() \"Data\" FROM DUAL", "SELECT LOCALTIMESTAMP(0) \"Data\" FROM DUAL"},
    {"user", "select trim(user) from dual", "select trim(ORA_USER()) from dual",
     "select trim(UPPER(CURRENT_USER)) from dual"},
    {"nvl", "select nvl(TOLERANCIA_MES,0) TOLERANCIA_MES from x",
     "select COALESCE(TOLERANCIA_MES,0) TOLERANCIA_MES from x",
     "select COALESCE(TOLERANCIA_MES,0) TOLERANCIA_MES from x"},
    {"nvl as a column name stays", "select t.nvl from t", "select t.nvl from t", "select t.nvl from t"},
    {"delete without from", "DELETE MORVA.CLAUSULA_IN WHERE CHAVE = :Chave",
     "DELETE FROM MORVA__CLAUSULA_IN WHERE CHAVE = ?1", "DELETE FROM MORVA.CLAUSULA_IN WHERE CHAVE = $1"},
    {"delete with from", "delete from morva_pec.registro_abate where id_registro_abate = :id_registro_abate",
     "delete from morva_pec__registro_abate where id_registro_abate = ?1",
     "delete from morva_pec.registro_abate where id_registro_abate = $1"},
    {"block with a procedure call", "BEGIN MORVA.PKG_MORVA.SET_EMPRESA(:empresa); END;",
     "SELECT MORVA__PKG_MORVA__SET_EMPRESA(?1)", "SELECT morva.pkg_morva__set_empresa($1)"},
    {"block with a schema procedure", "BEGIN MORVA.SET_NLS_PARAMETERS; END;",
     "SELECT MORVA__SET_NLS_PARAMETERS()", "SELECT morva.set_nls_parameters()"},
    {"block over lines, lower case", " begin \n   morva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ",
     "SELECT MORVA_VEN__PKG_LAYOUT_EXP__SETAR_DATA_UTILIZACAO(?1)",
     "SELECT morva_ven.pkg_layout_exp__setar_data_utilizacao($1)"},
    {"block holding one insert", "BEGIN INSERT INTO MORVA_PEC.X (A) VALUES (:A); END;",
     "INSERT INTO MORVA_PEC__X (A) VALUES (?1)", "INSERT INTO MORVA_PEC.X (A) VALUES ($1)"},
    {"repeated parameter shares its index", "select :a, :B, :A from dual",
     "select ?1, ?2, ?1 from dual", "select $1, $2, $1 from dual"},
    {"literals and comments untouched",
     "select 'MORVA_PEC.X.NEXTVAL sysdate :p' /* MORVA.Y nvl( */, \"MORVA_PEC\".T from dual",
     "select 'MORVA_PEC.X.NEXTVAL sysdate :p' /* MORVA.Y nvl( */, \"MORVA_PEC\".T from dual",
     "select 'MORVA_PEC.X.NEXTVAL sysdate :p' /* MORVA.Y nvl( */, \"morva_pec\".T from dual"},
    {"quoted upper-case names are the unquoted ones", "select \"SEQ\", \"Data\" from t",
     "select \"SEQ\", \"Data\" from t", "select \"seq\", \"Data\" from t"},
    {"subqueries get a name where PostgreSQL needs one",
     "SELECT NULL LINHA FROM (select a from t) WHERE 1 = 1 AND x IN (SELECT b FROM (SELECT c FROM u) q)",
     "SELECT NULL LINHA FROM (select a from t) WHERE 1 = 1 AND x IN (SELECT b FROM (SELECT c FROM u) q)",
     "SELECT NULL LINHA FROM (select a from t) morva_sub1 WHERE 1 = 1 AND x IN (SELECT b FROM (SELECT c FROM u) q)"},
    {"alias.column untouched", "select a.sysdate_x, p.* from t p", "select a.sysdate_x, p.* from t p",
     "select a.sysdate_x, p.* from t p"},
    {"DDL types", "CREATE TABLE MORVA_PEC.T (A NUMBER(10) NOT NULL, B VARCHAR2(20), C DATE, D NUMBER(12,2), E CLOB)",
     "CREATE TABLE MORVA_PEC__T (A NUMBER(10) CHECK (ORA_CHECK_NUMBER(A, 10, 0, 'MORVA_PEC.T.A')) NOT NULL, "
     "B VARCHAR2(20) CHECK (ORA_CHECK_TEXT(B, 20, 'MORVA_PEC.T.B')), C DATE CHECK (ORA_CHECK_DATE(C, 'MORVA_PEC.T.C')), "
     "D NUMBER(12,2) CHECK (ORA_CHECK_NUMBER(D, 12, 2, 'MORVA_PEC.T.D')), E CLOB CHECK (ORA_CHECK_TEXT(E, -1, 'MORVA_PEC.T.E')))",
     "CREATE TABLE MORVA_PEC.T (A NUMERIC(10) CHECK (A NOT IN (CAST('NaN' AS NUMERIC), CAST('Infinity' AS NUMERIC), CAST('-Infinity' AS NUMERIC))) NOT NULL, B VARCHAR(20), "
     "C TIMESTAMP(0) CHECK (C BETWEEN TIMESTAMP '0001-01-01 00:00:00' AND TIMESTAMP '9999-12-31 23:59:59'), "
     "D NUMERIC(12,2) CHECK (D NOT IN (CAST('NaN' AS NUMERIC), CAST('Infinity' AS NUMERIC), CAST('-Infinity' AS NUMERIC))), E TEXT)"},
    {"DDL foreign key", "CREATE TABLE MORVA_PEC.T (A NUMBER(10) REFERENCES MORVA_PEC.U (A))",
     "CREATE TABLE MORVA_PEC__T (A NUMBER(10) CHECK (ORA_CHECK_NUMBER(A, 10, 0, 'MORVA_PEC.T.A')) REFERENCES MORVA_PEC__U (A))",
     "CREATE TABLE MORVA_PEC.T (A NUMERIC(10) CHECK (A NOT IN (CAST('NaN' AS NUMERIC), CAST('Infinity' AS NUMERIC), CAST('-Infinity' AS NUMERIC))) REFERENCES MORVA_PEC.U (A))"},
    {"create sequence", "CREATE SEQUENCE MORVA_PEC.SQ_X START WITH 5 INCREMENT BY 2",
     "INSERT INTO MORVA_SEQUENCIAS (NOME, VALOR, INCREMENTO) VALUES ('MORVA_PEC.SQ_X', 3, 2)",
     "CREATE SEQUENCE MORVA_PEC.SQ_X START WITH 5 INCREMENT BY 2"},
    {"first rows", "SELECT ID FROM MORVA_MAT.T WHERE E = :E ORDER BY D, ID FETCH FIRST 1 ROWS ONLY",
     "SELECT ID FROM MORVA_MAT__T WHERE E = ?1 ORDER BY D, ID LIMIT 1",
     "SELECT ID FROM MORVA_MAT.T WHERE E = $1 ORDER BY D, ID FETCH FIRST 1 ROWS ONLY"},
    {"first row without a number, in a subquery, lower case",
     "select * from (select id from t order by id fetch next row only) where id > 0",
     "select * from (select id from t order by id LIMIT 1) where id > 0",
     "select * from (select id from t order by id fetch next row only) morva_sub1 where id > 0"},
    {"first rows counted by a parameter", "SELECT ID FROM T FETCH FIRST :N ROWS ONLY",
     "SELECT ID FROM T LIMIT ?1", "SELECT ID FROM T FETCH FIRST $1 ROWS ONLY"},
    {"fetch as a name stays", "SELECT fetch, first FROM t", "SELECT fetch, first FROM t",
     "SELECT fetch, first FROM t"},
    {"correlation shape",
     "select * from (select r.data_abate, nvl(pr.cnpj_propriedade, f.cpf_cnpj) st_forn_cpf_cnpj, "
     "morva_pec.pkg_nota_fiscal_produtor.CONCATENA_NOTA_PRODUTOR(oc.id_ordem_compra_gado) forn_nfs, "
     "min(r.sequencia_abate) over(partition by l.id_lote_abate) x from morva_pec.registro_abate r) "
     "where id_registro_abate = :id_registro_abate",
     "select * from (select r.data_abate, COALESCE(pr.cnpj_propriedade, f.cpf_cnpj) st_forn_cpf_cnpj, "
     "MORVA_PEC__PKG_NOTA_FISCAL_PRODUTOR__CONCATENA_NOTA_PRODUTOR(oc.id_ordem_compra_gado) forn_nfs, "
     "min(r.sequencia_abate) over(partition by l.id_lote_abate) x from morva_pec__registro_abate r) "
     "where id_registro_abate = ?1",
     "select * from (select r.data_abate, COALESCE(pr.cnpj_propriedade, f.cpf_cnpj) st_forn_cpf_cnpj, "
     "morva_pec.pkg_nota_fiscal_produtor__concatena_nota_produtor(oc.id_ordem_compra_gado) forn_nfs, "
     "min(r.sequencia_abate) over(partition by l.id_lote_abate) x from morva_pec.registro_abate r) morva_sub1 "
     "where id_registro_abate = $1"},
};

// GoogleTest accepts only letters, digits and underscores in these names, so the row's index is
// used instead of its description. Inserting a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Shapes, Adapt, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "shape" + std::to_string(info.index); });

TEST(AdaptOracle, ReportsParametersQuotedNamesAndWhetherItWrites) {
  const AdaptedStatement s = Adapted("SELECT :b \"Data\", :A, :b FROM DUAL", Dialect::Sqlite);
  // Upper-cased, each name once, in order of first appearance: :b, :A, :b gives B, A. This order
  // matches the numbers placed in the text.
  EXPECT_EQ(s.params, (std::vector<std::string>{"B", "A"}));
  // Unlike parameters, quoted names keep their case.
  EXPECT_EQ(s.quotedNames, std::vector<std::string>{"Data"});
  EXPECT_TRUE(s.isQuery);
  EXPECT_FALSE(s.writes);
  // Taking a sequence value changes the sequence, so even a SELECT counts as a write.
  EXPECT_TRUE(Adapted("SELECT MORVA_PEC.SQ.NEXTVAL FROM DUAL", Dialect::Sqlite).writes);
  EXPECT_TRUE(Adapted("update t set a = 1", Dialect::Sqlite).writes);
  // The rewritten text of such a block begins with SELECT, so the flag cannot be read from the
  // output's first word.
  EXPECT_TRUE(Adapted("BEGIN MORVA.PKG_MORVA.SET_EMPRESA(1); END;", Dialect::Postgres).writes);
  struct Case { const char* sql; bool writes, isQuery; };
  // A leading WITH decides nothing: the verb after the last named subquery does. The SELECT inside
  // v must not make the DELETE a query.
  const Case cases[] = {
      {"WITH v AS (SELECT 1 ID FROM DUAL) DELETE FROM t WHERE ID IN (SELECT ID FROM v)", true, false},
      {"with v as (select 1 id from dual), w as (select * from v) update t set a = 1", true, false},
      {"WITH v AS (SELECT 1 ID FROM DUAL) INSERT INTO t SELECT ID FROM v", true, false},
      {"WITH v AS (SELECT 1 ID FROM DUAL) SELECT * FROM v", false, true},
      {"REPLACE INTO t (a) VALUES (1)", true, false},
  };
  for (const Case& c : cases)
    for (Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
      const AdaptedStatement s2 = Adapted(c.sql, d);
      EXPECT_EQ(s2.writes, c.writes) << c.sql;
      EXPECT_EQ(s2.isQuery, c.isQuery) << c.sql;
    }
}

// A routine the application declares to read only leaves a statement a read (run again on a
// session found lost); one declared to write, or not declared, makes it a write.
TEST(AdaptOracle, ARoutineDeclaredToReadOnlyLeavesTheStatementARead) {
  // A copy, because the shared dialect must stay as the other tests expect it.
  SchemaDialect d = Schema();
  // Routines are declared under their joined names, with double underscores, while schemaRoutines
  // takes the dotted form. The number agrees with the arguments in the calls below.
  d.routines = {{"MORVA_PEC__PKG_LOTE__NOME", 1, nullptr, FunctionEffect::Reads},
                {"MORVA__GET_EMPRESA", 0, nullptr, FunctionEffect::Reads},
                {"MORVA_PEC__PKG_LOTE__GRAVA", 1, nullptr, FunctionEffect::Writes}};
  // Called below without package or brackets, so it must be listed here to be recognised as a
  // routine.
  d.schemaRoutines.push_back("MORVA.GET_EMPRESA");
  struct Case { const char* sql; bool writes; };
  // One writing routine makes the whole statement a write, even next to a reading one. A BEGIN
  // block is a write whatever its routine declares, as the last row shows with NOME.
  const Case cases[] = {
      {"SELECT MORVA_PEC.PKG_LOTE.NOME(L.ID) FROM MORVA_PEC.LOTE L", false},
      {"select morva_pec.pkg_lote.nome(1) from dual", false},
      {"SELECT MORVA.GET_EMPRESA FROM DUAL", false},
      {"SELECT MORVA_PEC.PKG_LOTE.GRAVA(1) FROM DUAL", true},
      {"SELECT MORVA_PEC.PKG_LOTE.NOME(1), MORVA_PEC.PKG_LOTE.GRAVA(1) FROM DUAL", true},
      {"SELECT MORVA_PEC.PKG_LOTE.OUTRA(1) FROM DUAL", true},
      {"BEGIN MORVA_PEC.PKG_LOTE.NOME(1); END;", true},
  };
  for (const Case& c : cases)
    for (Dialect dialect : {Dialect::Sqlite, Dialect::Postgres})
      EXPECT_EQ(AdaptOracle(c.sql, dialect, d).writes, c.writes) << c.sql;
}

TEST(AdaptOracle, ASequenceStartsAndStepsByWholeNumbersOnly) {
  // The stored value is again one step before the start: -5 - 2 = -7.
  EXPECT_NE(Adapted("CREATE SEQUENCE MORVA.SQ_X START WITH -5 INCREMENT BY 2", Dialect::Sqlite).text.find("-7, 2)"),
            std::string::npos);
  // Refused in turn: a word, a fraction, a value beyond 64 bits and a START with no number after
  // it.
  for (const char* sql : {"CREATE SEQUENCE MORVA.SQ_X START WITH abc", "CREATE SEQUENCE MORVA.SQ_X INCREMENT BY 1.5",
                          "CREATE SEQUENCE MORVA.SQ_X START WITH 99999999999999999999", "CREATE SEQUENCE MORVA.SQ_X START"})
    EXPECT_THROW(Adapted(sql, Dialect::Sqlite), MorvaError) << sql;
}

TEST(AdaptOracle, SetRoleMovesThePasswordOutOfTheText) {
  for (Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
    // The unquoted password holds an apostrophe and a space, and runs to the end of the statement.
    const AdaptedStatement s = Adapted("SET ROLE MORVA_USER IDENTIFIED BY s3cr'et x", d);
    // Looks for the part before the apostrophe, so a password left in the text with its quote
    // doubled would still be found.
    EXPECT_EQ(s.text.find("s3cr"), std::string::npos) << s.text;
    // Stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(s.secret.has_value());
    EXPECT_EQ(*s.secret, "s3cr'et x");
    // The password travels as a bound parameter under a reserved name, the only one in the list.
    EXPECT_EQ(s.params, std::vector<std::string>{std::string(kSecretParam)});
    EXPECT_NE(s.text.find("'MORVA_USER'"), std::string::npos);
  }
  // In the quoted form the quotes are delimiters and drop out; case and space stay.
  EXPECT_EQ(*Adapted("SET ROLE MORVA_USER IDENTIFIED BY \"Pass Word\"", Dialect::Sqlite).secret,
            "Pass Word");
}

TEST(AdaptOracle, SchemaNamesComeFromTheApplication) {
  const char* sql = "SELECT B.ID FROM FAZENDA.BOI B WHERE B.LOTE = FAZENDA.PKG.LOTE(1)";
  // With no application schemas declared, FAZENDA is an ordinary qualifier and the text comes back
  // untouched.
  EXPECT_EQ(AdaptOracle(sql, Dialect::Sqlite, *PlainSchemaDialect()).text, sql);
  SchemaDialect fazenda;
  // Given in lower case on purpose: it must still match FAZENDA in the statement.
  fazenda.schemas = {"fazenda"};
  EXPECT_EQ(AdaptOracle(sql, Dialect::Sqlite, fazenda).text,
            "SELECT B.ID FROM FAZENDA__BOI B WHERE B.LOTE = FAZENDA__PKG__LOTE(1)");
  // Without a role routine or sequence storage there is nothing to rewrite them to.
  EXPECT_THROW(AdaptOracle("SET ROLE X IDENTIFIED BY y", Dialect::Sqlite, fazenda), MorvaError);
  EXPECT_THROW(AdaptOracle("CREATE SEQUENCE FAZENDA.SQ", Dialect::Sqlite, fazenda), MorvaError);
}

// A block calling one of the application's autonomous or relaxed routines says so; the same
// routine called inside a statement, or another routine, does not.
TEST(AdaptOracle, BlocksCallingAutonomousOrRelaxedRoutinesAreMarked) {
  SchemaDialect fazenda;
  fazenda.schemas = {"FAZENDA"};
  // Dotted names, matched whatever the case and line breaks of the block that calls them.
  fazenda.autonomousRoutines = {"FAZENDA.PKG_LOG.GRAVA"};
  fazenda.relaxedRoutines = {"FAZENDA.PKG_USO.MARCA"};
  struct Case { const char* sql; bool autonomous, relaxed; };
  const Case cases[] = {
      {" begin \n fazenda.pkg_log.grava(:x); \n end; ", true, false},
      {"BEGIN FAZENDA.PKG_USO.MARCA(:x); END;", false, true},
      {"begin fazenda.pkg_uso.outra(:x); end;", false, false},
      {"SELECT FAZENDA.PKG_USO.MARCA(1) FROM DUAL", false, false},
      {"UPDATE FAZENDA.USO SET N = 1", false, false},
  };
  for (const Case& c : cases)
    for (Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
      // Both flags describe the Oracle statement, so the two backends must agree on them.
      const AdaptedStatement s = AdaptOracle(c.sql, d, fazenda);
      EXPECT_EQ(s.autonomous, c.autonomous) << c.sql;
      EXPECT_EQ(s.relaxed, c.relaxed) << c.sql;
    }
}

TEST(AdaptOracle, OneStatementPerCall) {
  // A block may wrap a single statement, as the table shows; a COMMIT beside the INSERT already
  // makes two.
  EXPECT_THROW(Adapted("BEGIN INSERT INTO T VALUES (1); COMMIT; END;", Dialect::Sqlite), MorvaError);
  for (Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
    EXPECT_THROW(Adapted("DELETE FROM T; DELETE FROM U", d), MorvaError);
    // A comment between the two statements must not hide the second one.
    EXPECT_THROW(Adapted("SELECT 1 FROM DUAL;\n-- fim\nSELECT 2 FROM DUAL", d), MorvaError);
    // Text with nothing to run is an error, not a statement that does nothing.
    for (const char* empty : {"", "  \n ", "-- nada", "/* nada */"}) EXPECT_THROW(Adapted(empty, d), MorvaError) << empty;
    // A semicolon at the end is allowed when only a comment follows it.
    EXPECT_NO_THROW(Adapted("SELECT 1 FROM DUAL; -- o fim", d));
    EXPECT_NO_THROW(Adapted("SELECT ';' FROM DUAL", d));
  }
  // A dollar-quoted body is one string, its semicolons included.
  const char* funcao = "CREATE FUNCTION f() RETURNS void LANGUAGE sql AS $corpo$ DELETE FROM t; $corpo$";
  // Splitting at the inner semicolon would refuse the function as two statements. Only PostgreSQL
  // is tried, since dollar quoting is its syntax.
  EXPECT_EQ(Adapted(funcao, Dialect::Postgres).text, funcao);
}

}  // namespace
}  // namespace morva::db
