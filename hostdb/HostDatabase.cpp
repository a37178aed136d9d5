#include "hostdb/HostDatabase.h"

#include <algorithm>
#include <cctype>

#include "hostdb/HostRoutines.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/OracleAdapter.h"
#include "platform/db/Transaction.h"

namespace morva::hostdb {
namespace sql {
extern const std::string_view schema_sql;
extern const std::string_view sqlite_sql;
extern const std::string_view postgres_schemas_sql;
extern const std::string_view postgres_sql;
extern const std::string_view postgres_arithmetic_sql;
}  // namespace sql

namespace {

void RunScript(db::Connection& c, std::string_view script) {
  for (const std::string& statement : SplitScript(script)) c.Execute(statement);
}

void DropEverything(db::Connection& c) {
  if (c.dialect() == db::Dialect::Postgres) {
    c.Execute("DROP SCHEMA IF EXISTS morva, morva_pec, morva_pcp, morva_ven, morva_mat, morva_fis, "
              "morva_fro CASCADE");
    c.Execute("DROP VIEW IF EXISTS public.dual");
    c.Execute("DROP FUNCTION IF EXISTS public.trunc(timestamp), public.months_between(timestamp, timestamp), "
              "public.add_months(timestamp, numeric), public.to_char(numeric, text, text)");
    return;
  }
  // Inside the load's transaction foreign keys cannot be switched off, only deferred: by the
  // commit the old tables are gone and the new ones consistent. Children go before parents.
  c.Execute("PRAGMA defer_foreign_keys=ON");
  DataSet objects = c.Query(
      "SELECT type, name FROM sqlite_master WHERE type IN ('view', 'table') "
      "AND name NOT LIKE 'sqlite%' ORDER BY CASE type WHEN 'view' THEN 0 ELSE 1 END, rowid DESC");
  for (objects.First(); !objects.Eof(); objects.Next())
    c.Execute("DROP " + UpperAscii(objects.FieldValue(0).ToText()) + " \"" +
              objects.FieldValue(1).ToText() + "\"");
}

// The SQLite schema's version, kept in the file's user_version: 2 keeps the host's types
// with a CHECK per column; files made before (0) accept any value in any column.
constexpr int kSqliteSchemaVersion = 2;

int64_t SchemaVersion(db::Connection& c) { return c.Query("PRAGMA user_version").FieldValue(0).ToInt64(); }

// "CREATE TABLE NAME (": the name as the host writes it, or empty for other statements.
std::string CreatedTable(const std::string& statement) {
  const std::string head = "CREATE TABLE ";
  if (statement.rfind(head, 0) != 0) return "";
  const size_t end = statement.find_first_of(" (", head.size());
  return statement.substr(head.size(), end - head.size());
}

std::vector<std::string> ColumnNames(db::Connection& c, const std::string& backendTable) {
  std::vector<std::string> out;
  DataSet cols = c.Query("PRAGMA table_info(\"" + backendTable + "\")");
  for (cols.First(); !cols.Eof(); cols.Next()) out.push_back(UpperAscii(cols.FieldValue("NAME").ToText()));
  return out;
}

// Each table of the scripts made again with its checks, its rows copied through them (a value
// the host would refuse stops the upgrade, naming its column); then the indexes again.
void RebuildTables(db::Connection& c, std::string_view script) {
  for (const std::string& statement : SplitScript(script)) {
    const std::string table = CreatedTable(statement);
    if (table.empty()) continue;
    const std::string backend = db::BackendObjectName(table, db::Dialect::Sqlite);
    const std::vector<std::string> old = ColumnNames(c, backend);
    if (old.empty()) {  // a table the old schema did not have
      c.Execute(statement);
      continue;
    }
    const std::string kept = backend + "__ANTIGA";
    c.Execute("ALTER TABLE \"" + backend + "\" RENAME TO \"" + kept + "\"");
    c.Execute(statement);
    std::string list;
    for (const std::string& col : ColumnNames(c, backend))
      if (std::find(old.begin(), old.end(), col) != old.end()) list += (list.empty() ? "\"" : ", \"") + col + "\"";
    c.Execute("INSERT INTO \"" + backend + "\" (" + list + ") SELECT " + list + " FROM \"" + kept + "\"");
    c.Execute("DROP TABLE \"" + kept + "\"");
  }
}

bool Answers(db::Connection& c, const char* sql) {
  try {
    c.Query(sql);
    return true;
  } catch (const db::DatabaseError&) {
    return false;
  }
}

// The verifier travels apart from any statement: a server that logs statements with their
// values (log_statement = all) keeps none of it.
void StoreRoleVerifier(db::Connection& c, const std::string& rolePassword) {
  const RoleVerifier v = MakeRoleVerifier(rolePassword);
  c.InsertUnlogged("MORVA.PAPEL_SENHA", {"NOME_PAPEL", "SAL", "ITERACOES", "CHAVE_GUARDADA", "CHAVE_SERVIDOR"},
                   {{Value("MORVA_USER"), Value(v.salt), Value(int64_t{v.iterations}), Value(v.storedKey),
                     Value(v.serverKey)}});
}

}  // namespace

void UpgradeHostSchema(db::Connection& c) {
  if (c.dialect() != db::Dialect::Sqlite || SchemaVersion(c) >= kSqliteSchemaVersion || !HasHostSchema(c)) return;
  // Tables are made again under their own names: references to them must not follow the
  // renamed old ones, and rows are checked by foreign_key_check at the end instead.
  c.Execute("PRAGMA foreign_keys=OFF");
  c.Execute("PRAGMA legacy_alter_table=ON");
  struct Restore {
    db::Connection& c;
    ~Restore() {
      try {
        c.Execute("PRAGMA legacy_alter_table=OFF");
        c.Execute("PRAGMA foreign_keys=ON");
      } catch (...) {
      }
    }
  } restore{c};
  try {
    db::Transaction tx = BeginLoad(c);
    if (SchemaVersion(c) < kSqliteSchemaVersion) {  // another station may have done it meanwhile
      RebuildTables(c, sql::sqlite_sql);
      RebuildTables(c, sql::schema_sql);
      for (const std::string& statement : SplitScript(sql::schema_sql))
        if (statement.rfind("CREATE INDEX", 0) == 0 || statement.rfind("CREATE UNIQUE INDEX", 0) == 0)
          c.Execute(statement);
      if (!c.Query("PRAGMA foreign_key_check").IsEmpty())
        throw MorvaError("há linhas que apontam para linhas que não existem (PRAGMA foreign_key_check)");
      c.Execute("PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion));
    }
    tx.Commit();
  } catch (const std::exception& e) {
    throw MorvaError("Este banco SQLite foi criado por uma versão anterior, que aceitava em qualquer coluna o que "
                     "o host recusa, e não pôde ser atualizado (nada foi mudado): " + std::string(e.what()) +
                     ". Corrija a linha ou recrie o banco com morva-hostdb init --force (ou demo --force)");
  }
}

std::vector<std::string> SplitScript(std::string_view script) {
  std::vector<std::string> out;
  std::string current;
  size_t pos = 0;
  while (pos <= script.size()) {
    const size_t nl = script.find('\n', pos);
    const std::string_view line =
        script.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (Trim(line) == ";") {
      if (!Trim(current).empty()) out.push_back(Trim(current));
      current.clear();
    } else if (Trim(line).rfind("--", 0) != 0) {
      current.append(line);
      current.push_back('\n');
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  if (!Trim(current).empty()) out.push_back(Trim(current));
  return out;
}

bool HasHostSchema(db::Connection& c) {
  const DataSet n =
      c.dialect() == db::Dialect::Sqlite
          ? c.Query("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view')")
          : c.Query("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema NOT IN "
                    "('pg_catalog', 'information_schema')");
  return n.FieldValue(0).ToInt64() > 0;
}

db::Transaction BeginLoad(db::Connection& c) {
  try {
    db::Transaction tx(c);
    // PostgreSQL: a second loader waits here until the first has committed or died, then
    // sees what the first left. SQLite's writer lock, taken by the transaction, does the same.
    if (c.dialect() == db::Dialect::Postgres) c.Query("SELECT 1 FROM (SELECT pg_advisory_xact_lock(7146730)) l");
    return tx;
  } catch (const db::DatabaseError& e) {
    throw MorvaError("Outro processo está gravando neste banco (outra carga em andamento?); tente de novo "
                     "quando ele terminar: " + std::string(e.what()));
  }
}

void CreateHostDatabase(db::Connection& c, const std::string& rolePassword, bool force) {
  db::Transaction tx = BeginLoad(c);
  CreateHostSchema(c, rolePassword, force);
  tx.Commit();
}

void CreateHostSchema(db::Connection& c, const std::string& rolePassword, bool force) {
  if (rolePassword.empty()) throw MorvaError("A senha do papel MORVA_USER está vazia");
  if (HasHostSchema(c)) {
    if (!force)
      throw MorvaError("O banco já tem tabelas; use --force para apagá-las e criar de novo");
    DropEverything(c);
  }
  if (c.dialect() == db::Dialect::Sqlite) {
    RunScript(c, sql::sqlite_sql);
    RunScript(c, sql::schema_sql);
    c.Execute("PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion));
  } else {
    // The unqualified DUAL goes to public, where every login finds it; left to the default
    // search path it would land in a schema named after the loading login (morva) and other
    // logins would not see it.
    c.Query("SELECT set_config('search_path', 'public', true)");
    RunScript(c, sql::postgres_schemas_sql);
    RunScript(c, sql::schema_sql);
    RunScript(c, sql::postgres_sql);
    RunScript(c, sql::postgres_arithmetic_sql);
  }
  StoreRoleVerifier(c, rolePassword);
}

bool UpgradeRoleVerifier(db::Connection& c, const std::string& rolePassword) {
  if (rolePassword.empty()) throw MorvaError("A senha do papel MORVA_USER está vazia");
  if (Answers(c, "SELECT CHAVE_GUARDADA FROM MORVA.PAPEL_SENHA WHERE 1 = 0")) return false;
  db::Transaction tx = BeginLoad(c);
  if (Answers(c, "SELECT CHAVE_GUARDADA FROM MORVA.PAPEL_SENHA WHERE 1 = 0")) return false;  // done meanwhile
  c.Execute("DROP TABLE MORVA.PAPEL_SENHA");
  for (const std::string& statement : SplitScript(sql::schema_sql))
    if (CreatedTable(statement) == "MORVA.PAPEL_SENHA") c.Execute(statement);
  if (c.dialect() == db::Dialect::Postgres) {
    // The old routines return another type: made again, not replaced.
    c.Execute("DROP FUNCTION IF EXISTS morva.desafio_papel(text), morva.set_role(text, text)");
    for (const std::string& statement : SplitScript(sql::postgres_sql))
      if (statement.find("FUNCTION morva.desafio_papel(") != std::string::npos ||
          statement.find("FUNCTION morva.set_role(") != std::string::npos ||
          statement.rfind("REVOKE ALL ON morva.papel_senha", 0) == 0)
        c.Execute(statement);
  }
  StoreRoleVerifier(c, rolePassword);
  tx.Commit();
  return true;
}

void UpgradeEcoTraceOutbox(db::Connection& c) {
  const bool setting = Answers(c, "SELECT ENVIAR_ECOTRACE_DEPOIS FROM MORVA_PEC.PARAMETROS WHERE 1 = 0");
  const bool outbox = Answers(c, "SELECT ID_ECOTRACE_SAIDA FROM MORVA_MAT.ECOTRACE_SAIDA WHERE 1 = 0");
  // The sender's claim: an outbox from before it lacks its two columns.
  const bool claim = outbox && Answers(c, "SELECT ENVIANDO_POR, ENVIANDO_ATE FROM MORVA_MAT.ECOTRACE_SAIDA WHERE 1 = 0");
  if (setting && outbox && claim) return;
  db::Transaction tx = BeginLoad(c);
  if (!setting) c.Execute("ALTER TABLE MORVA_PEC.PARAMETROS ADD ENVIAR_ECOTRACE_DEPOIS NUMBER(1)");
  if (!outbox)
    for (const std::string& statement : SplitScript(sql::schema_sql))
      if (statement.find("ECOTRACE_SAIDA") != std::string::npos) c.Execute(statement);
  if (outbox && !claim) {
    c.Execute("ALTER TABLE MORVA_MAT.ECOTRACE_SAIDA ADD ENVIANDO_POR VARCHAR2(200)");
    c.Execute("ALTER TABLE MORVA_MAT.ECOTRACE_SAIDA ADD ENVIANDO_ATE DATE");
  }
  tx.Commit();
}

void UpgradeRecordColumns(db::Connection& c) {
  UpgradeEcoTraceOutbox(c);
  try {
    c.Query("SELECT DATA_HORA_REGISTRO, ESTACAO FROM MORVA_PEC.REGISTRO_ABATE WHERE 1 = 0");
    return;
  } catch (const db::DatabaseError&) {
  }
  db::Transaction tx = BeginLoad(c);
  c.Execute("ALTER TABLE MORVA_PEC.REGISTRO_ABATE ADD DATA_HORA_REGISTRO DATE");
  c.Execute("ALTER TABLE MORVA_PEC.REGISTRO_ABATE ADD ESTACAO VARCHAR2(60)");
  c.Execute("CREATE INDEX IF NOT EXISTS IX_LOG_DATA_REGISTRO ON MORVA_MAT.INTEGRACAO_LOG (DATA_REGISTRO)");
  tx.Commit();
}

void GrantLogin(db::Connection& c, const std::string& login) {
  if (c.dialect() != db::Dialect::Postgres)
    throw MorvaError("grant é para PostgreSQL: um banco SQLite é um arquivo, e quem pode lê-lo tem acesso");
  // The login goes into the statements as a name: only a plain one, folded as PostgreSQL folds
  // an unquoted name, then quoted.
  const bool plain = !login.empty() && login.size() <= 63 &&
                     login.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
                         std::string::npos &&
                     !std::isdigit(static_cast<unsigned char>(login[0]));
  if (!plain) throw MorvaError("Login inválido: \"" + login + "\" (letras, dígitos e _, começando por letra)");
  std::string name;
  for (char ch : login) name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string to = " TO \"" + name + "\"";
  db::Transaction tx(c);
  for (const char* schema : {"morva", "morva_pec", "morva_pcp", "morva_ven", "morva_mat", "morva_fis", "morva_fro"}) {
    const std::string s = schema;
    c.Execute("GRANT USAGE ON SCHEMA " + s + to);
    c.Execute("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + s + to);
    c.Execute("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA " + s + to);
    c.Execute("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA " + s + to);
  }
  c.Execute("GRANT SELECT ON public.dual" + to);
  // The role's hash and its challenges are read by their routines only (security definer).
  c.Execute("REVOKE ALL ON morva.papel_senha, morva.papel_desafio FROM \"" + name + "\"");
  tx.Commit();
}

}  // namespace morva::hostdb
