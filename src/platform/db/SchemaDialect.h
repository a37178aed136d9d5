#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Value.h"

namespace morva::db {

class Connection;
class SqliteConnection;

// A routine of the application that SQLite, which keeps no stored code, runs in the process.
// It may run statements on the same session.
using SqlFunction = std::function<Value(SqliteConnection&, const std::vector<Value>&)>;

// Whether a routine writes to the database: a statement calling one that writes takes the
// writer's lock before it starts, as any write does.
enum class FunctionEffect { Reads, Writes };

struct SqlRoutine {
  std::string name;  // as the adaptation spells a call: SCHEMA__PACKAGE__ROUTINE
  int argCount = 0;
  SqlFunction fn;
  FunctionEffect effect = FunctionEffect::Reads;
};

// What an application tells the database layer about its schema when a connection opens.
// The layer knows SQL dialects; the names, routines and session set-up are the application's,
// as libraries with several backends keep such quirks in a per-backend context.
struct SchemaDialect {
  // A name qualified by one of these schemas is a database object (SQLite: SCHEMA__NAME).
  std::vector<std::string> schemas;
  // "SCHEMA.ROUTINE": routines that hang directly from a schema; any other SCHEMA.NAME is a
  // table, view or sequence.
  std::vector<std::string> schemaRoutines;
  // The routine that enables a role ("SCHEMA.ROUTINE"): SET ROLE is known by it.
  std::string roleRoutine;
  // SET ROLE r IDENTIFIED BY p: proves p to the database without sending it (the
  // application's challenge-response). Raises DatabaseError when the database refuses. Empty:
  // SET ROLE is refused, as the password would have to travel.
  std::function<void(Connection&, const std::string& role, const std::string& password)> enableRole;
  // SQLite, which has no sequences: the table (NOME, VALOR, INCREMENTO) that stands for them.
  std::string sequenceTable;
  // SQLite: registered on every new session.
  std::vector<SqlRoutine> routines;
  // "SCHEMA.PACKAGE.ROUTINE", upper case: routines whose writes stand outside the caller's
  // transaction, as the host's autonomous procedures do (a log that must outlive a rollback).
  // Called inside a transaction, PostgreSQL runs them on a second session; SQLite, which has
  // one writer, keeps them durably beside the database and runs them once the transaction ends.
  std::vector<std::string> autonomousRoutines;
  // "SCHEMA.PACKAGE.ROUTINE", upper case: routines whose write only notes something a crash
  // may lose at no cost (a layout's date of last use). Called in auto-commit, their commit
  // does not wait for the disk; the session's next durable commit takes it there. Inside a
  // transaction they are part of it, as any statement.
  std::vector<std::string> relaxedRoutines;
  // Runs on every new session once it is open (and its routines registered).
  std::function<void(Connection&)> sessionSetUp;

  bool IsSchema(std::string_view name) const;
  bool IsSchemaRoutine(std::string_view schema, std::string_view name) const;
  bool IsAutonomousRoutine(std::string_view dottedName) const;
  bool IsRelaxedRoutine(std::string_view dottedName) const;
  // "SCHEMA.PACKAGE.ROUTINE": a routine of `routines` declared to read only. Any other may
  // write, so a statement calling it is never run twice (a read is, on a session found lost).
  bool IsReadingRoutine(std::string_view dottedName) const;
};

// A dialect that knows no schema: names stay as written.
const std::shared_ptr<const SchemaDialect>& PlainSchemaDialect();

}  // namespace morva::db
