#include "hostdb/HostDatabase.h"

#include <cctype>
#include <random>

#include "hostdb/HostRoutines.h"
#include "platform/core/Hex.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Transaction.h"

namespace morva::hostdb {
namespace sql {
extern const std::string_view schema_sql;
extern const std::string_view sqlite_sql;
extern const std::string_view postgres_schemas_sql;
extern const std::string_view postgres_sql;
}  // namespace sql

namespace {

std::string RandomSalt() {
  std::random_device rd;
  std::string salt;
  for (int i = 0; i < 32; ++i) salt.push_back(DigitoHex(rd(), true));
  return salt;
}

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

}  // namespace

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
  } else {
    // The unqualified DUAL goes to public, where every login finds it; left to the default
    // search path it would land in a schema named after the loading login (morva) and other
    // logins would not see it.
    c.Query("SELECT set_config('search_path', 'public', true)");
    RunScript(c, sql::postgres_schemas_sql);
    RunScript(c, sql::schema_sql);
    RunScript(c, sql::postgres_sql);
  }
  const std::string salt = RandomSalt();
  c.Execute("INSERT INTO MORVA.PAPEL_SENHA (NOME_PAPEL, SAL, HASH_SENHA) VALUES ('MORVA_USER', :SAL, :HASH)",
            {{"SAL", Value(salt)}, {"HASH", Value(PasswordHash(salt, rolePassword))}});
}

void UpgradeHostSchema(db::Connection& c) {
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
  tx.Commit();
}

}  // namespace morva::hostdb
