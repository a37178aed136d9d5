#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/SchemaDialect.h"

namespace morva::db {

enum class Dialect { Sqlite, Postgres };

// A statement written as the host's Oracle would run it, rewritten for one backend.
struct AdaptedStatement {
  std::string text;                      // parameters as ?NNN (SQLite) or $n (PostgreSQL)
  std::vector<std::string> params;       // distinct names, upper case, in index order
  std::vector<std::string> quotedNames;  // identifiers written between double quotes
  bool isQuery = false;                  // SELECT or WITH: gives rows
  bool writes = false;                   // needs the writer's lock when run in auto-commit
  bool autonomous = false;               // a block calling one of the schema's autonomous routines
  bool relaxed = false;                  // a block calling one of the schema's relaxed routines
  // SET ROLE: the role and its password, taken out of the text. The connection proves the
  // password with the schema's enableRole and never sends it nor logs it.
  std::optional<std::string> secret;
  std::string role;
};

// Name of the hidden parameter that carries AdaptedStatement::secret.
inline constexpr std::string_view kSecretParam = "__MORVA_SEGREDO";

// Rewrites, on tokens (literals, quoted names and comments untouched): schema-qualified
// names, schema.package.routine and schema.routine calls (brackets added when missing),
// seq.NEXTVAL/CURRVAL, SYSDATE, USER, NVL, DELETE without FROM, anonymous blocks holding one
// call or one statement, SET ROLE ... IDENTIFIED BY, CREATE SEQUENCE (SQLite) and the column
// types of CREATE/ALTER TABLE (PostgreSQL). The schema's names come from `schema`. Raises
// MorvaError for a block of several statements.
AdaptedStatement AdaptOracle(std::string_view sql, Dialect dialect, const SchemaDialect& schema);

// Text as an SQL string literal: between single quotes, each quote doubled. For the few texts
// that must stand in a statement (layout constants); values are bound instead.
std::string SqlLiteral(std::string_view text);
// A name as a quoted SQL identifier: between double quotes, each double quote doubled.
std::string SqlQuotedIdentifier(std::string_view name);

// How an object of a schema is named in the backend: SQLite has no schemas, so
// MORVA_PEC.LOTE_ABATE becomes MORVA_PEC__LOTE_ABATE; PostgreSQL keeps the schema.
std::string BackendObjectName(std::string_view qualifiedName, Dialect dialect);

// A backend's message with the host's names: MORVA_PEC__LOTE_ABATE (SQLite) and a package
// routine morva_pec.pkg_x__rotina (both backends) read as MORVA_PEC.LOTE_ABATE and
// morva_pec.pkg_x.rotina. Only names beginning with MORVA (any letter case) are touched.
std::string HostObjectNames(std::string text);

}  // namespace morva::db
