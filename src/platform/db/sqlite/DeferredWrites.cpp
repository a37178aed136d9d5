/*
 * Keeps SQL statements and their arguments in a side SQLite file next to the main database,
 * numbered in the order they were kept, so that they can be read back and run later. Keep appends
 * a statement, After reads those above a given id, and Forget drops those up to an id. SetAside
 * records a refused statement with its reason and must come before the Forget that covers it,
 * since the arguments stay in the shared ARGUMENTO table. These calls share one connection, opened
 * by Open on first need and held until destruction.
 */
#include "platform/db/sqlite/DeferredWrites.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string_view>

#include "platform/core/Hex.h"
#include "platform/core/PrivateFiles.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/sqlite/SqliteValues.h"

namespace morva::db {
namespace {

using StatementPtr = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// Open cuts this suffix off again to find the main database: "a.db-autonomas" gives "a.db".
constexpr std::string_view kSufixo = "-autonomas";

// Draws 32 hex digits, one per random number. Open places them between quotes in SQL text, which
// holds because a hex digit needs no escaping.
std::string NewOrigin() {
  std::random_device random;
  std::string hex;
  for (int i = 0; i < 32; ++i) hex.push_back(DigitoHex(random()));
  return hex;
}

}  // namespace

DeferredWrites::DeferredWrites(const std::string& databasePath) : path_(databasePath + std::string(kSufixo)) {}

// Takes the WAL companions along with the file. Errors land in ec and are not raised, so a file
// that does not exist is no failure.
void DeferredWrites::Discard(const std::string& databasePath) {
  std::error_code ec;
  for (const char* journal : {"", "-wal", "-shm"})
    std::filesystem::remove(databasePath + std::string(kSufixo) + journal, ec);
}

DeferredWrites::~DeferredWrites() {
  if (db_) sqlite3_close_v2(db_);
}

// The message is copied before sqlite3_free releases SQLite's buffer; when SQLite gives no buffer,
// the connection's own error text serves.
void DeferredWrites::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DatabaseError(msg + ": " + path_);
  }
}

// Returns false only when `create` is false and the file does not exist; other failures raise. db_
// is null again after a failure, so a later call starts afresh.
bool DeferredWrites::Open(bool create) {
  if (db_) return true;
  const bool memory = path_ == ":memory:" + std::string(kSufixo);
  std::error_code ec;
  if (!memory && !create && !std::filesystem::exists(path_, ec)) return false;
  if (create && !memory) {
    // Whoever may write the database may keep writes for it, and no one else.
    struct stat main {};
    const std::string database = path_.substr(0, path_.size() - kSufixo.size());
    // Keeps the database's read and write bits for owner and group, drops those for others and
    // grants the owner both: 0664 becomes 0660. If stat fails, the owner alone gets access.
    const mode_t mode = stat(database.c_str(), &main) == 0 ? (main.st_mode & 0660) | 0600 : 0600;
    // The open below does not pass SQLITE_OPEN_CREATE, so the file must exist by then.
    CriaArquivoPrivado(path_, mode);
  }
  // A database in memory keeps its writes in memory too: no other process can see it.
  if (sqlite3_open_v2(memory ? ":memory:" : path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; it carries the error text and
    // still has to be closed.
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError(msg + ": " + path_);
  }
  sqlite3_busy_timeout(db_, 30000);
  try {
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    // Takes the write lock at once, so two processes opening a new file set it up in turn and the
    // second finds the first one's identity.
    Exec("BEGIN IMMEDIATE");
    Exec("CREATE TABLE IF NOT EXISTS ORIGEM (ID TEXT NOT NULL)");
    // AUTOINCREMENT keeps ids from being reused after Forget empties the table. If ids 1 to 7 are
    // gone, the next is 8; restarting at 1 would hide it from After(7).
    Exec("CREATE TABLE IF NOT EXISTS ESCRITA (ID INTEGER PRIMARY KEY AUTOINCREMENT, SQL TEXT NOT NULL, "
         "CONSULTA INTEGER NOT NULL)");
    // VALOR has no declared type, so SQLite stores each argument in the type it was bound with.
    Exec("CREATE TABLE IF NOT EXISTS ARGUMENTO (ID_ESCRITA INTEGER NOT NULL, POSICAO INTEGER NOT NULL, VALOR, "
         "PRIMARY KEY (ID_ESCRITA, POSICAO))");
    Exec("CREATE TABLE IF NOT EXISTS DEIXADA (ID INTEGER PRIMARY KEY, SQL TEXT NOT NULL, CONSULTA INTEGER NOT NULL, "
         "RECUSA TEXT, QUANDO TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)");
    const std::string origin = "INSERT INTO ORIGEM (ID) SELECT '" + NewOrigin() +
                               "' WHERE NOT EXISTS (SELECT 1 FROM ORIGEM)";
    Exec(origin.c_str());
    Exec("COMMIT");
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
  return true;
}

// The statement and its arguments go in as one transaction, so a reader cannot find a statement
// with part of its arguments.
void DeferredWrites::Keep(const std::string& sql, bool isQuery, const std::vector<Value>& args) {
  Open(true);
  Exec("BEGIN IMMEDIATE");
  try {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO ESCRITA (SQL, CONSULTA) VALUES (?1, ?2)", -1, &raw, nullptr) != SQLITE_OK)
      throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
    StatementPtr write(raw, sqlite3_finalize);
    sqlite3_bind_text(raw, 1, sql.data(), static_cast<int>(sql.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(raw, 2, isQuery ? 1 : 0);
    if (sqlite3_step(raw) != SQLITE_DONE) throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
    // Read before the argument inserts, which change the last rowid themselves.
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db_);
    if (sqlite3_prepare_v2(db_, "INSERT INTO ARGUMENTO (ID_ESCRITA, POSICAO, VALOR) VALUES (?1, ?2, ?3)", -1, &raw,
                           nullptr) != SQLITE_OK)
      throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
    StatementPtr arg(raw, sqlite3_finalize);
    for (size_t i = 0; i < args.size(); ++i) {
      sqlite3_reset(raw);
      sqlite3_bind_int64(raw, 1, id);
      sqlite3_bind_int64(raw, 2, static_cast<sqlite3_int64>(i));
      BindSqliteValue(raw, 3, args[i]);
      if (sqlite3_step(raw) != SQLITE_DONE) throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
    }
    Exec("COMMIT");
  } catch (...) {
    // SQLite ends the transaction itself on some errors, such as a full disk; autocommit is then
    // back on and a ROLLBACK would fail.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Does not create a file just to look: no file means no writes. A read error raises instead of
// passing for "none".
bool DeferredWrites::HasWrites() {
  if (!Open(false)) return false;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT 1 FROM ESCRITA LIMIT 1", -1, &raw, nullptr) != SQLITE_OK)
    throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
  StatementPtr st(raw, sqlite3_finalize);
  const int rc = sqlite3_step(raw);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
  return rc == SQLITE_ROW;
}

// Creates the file if needed, so there is an identity to return; it stays the same for as long as
// the file does.
std::string DeferredWrites::Origin() {
  Open(true);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT ID FROM ORIGEM", -1, &raw, nullptr) != SQLITE_OK)
    throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
  StatementPtr st(raw, sqlite3_finalize);
  if (sqlite3_step(raw) != SQLITE_ROW) throw DatabaseError("Arquivo de escritas pendentes sem identidade: " + path_);
  return ReadSqliteValue(raw, 0).ToText();
}

// The bound is exclusive and ids start at 1, so After(0) returns all kept writes, oldest first.
std::vector<DeferredWrites::Write> DeferredWrites::After(int64_t lastRun) {
  Open(true);
  std::vector<Write> writes;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT ID, SQL, CONSULTA FROM ESCRITA WHERE ID > ?1 ORDER BY ID", -1, &raw, nullptr) !=
      SQLITE_OK)
    throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
  StatementPtr list(raw, sqlite3_finalize);
  sqlite3_bind_int64(raw, 1, lastRun);
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    Write w;
    w.id = sqlite3_column_int64(raw, 0);
    w.sql = ReadSqliteValue(raw, 1).ToText();
    w.isQuery = sqlite3_column_int(raw, 2) != 0;
    writes.push_back(std::move(w));
  }
  // The loop also stops on an error, which must not pass for a shorter list.
  if (rc != SQLITE_DONE) throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
  if (sqlite3_prepare_v2(db_, "SELECT VALOR FROM ARGUMENTO WHERE ID_ESCRITA = ?1 ORDER BY POSICAO", -1, &raw,
                         nullptr) != SQLITE_OK)
    throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
  StatementPtr args(raw, sqlite3_finalize);
  for (Write& w : writes) {
    // The statement is reused for each write and must be reset before SQLite accepts a new
    // binding.
    sqlite3_reset(raw);
    sqlite3_bind_int64(raw, 1, w.id);
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) w.args.push_back(ReadSqliteValue(raw, 0));
    if (rc != SQLITE_DONE) throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
  }
  return writes;
}

// The bound is inclusive. With write 3 set aside, Forget(5) removes statements 1 to 5 but only the
// arguments of 1, 2, 4 and 5.
void DeferredWrites::Forget(int64_t lastRun) {
  if (!Open(false)) return;
  const std::string id = std::to_string(lastRun);
  Exec("BEGIN IMMEDIATE");
  try {
    Exec(("DELETE FROM ARGUMENTO WHERE ID_ESCRITA <= " + id + " AND ID_ESCRITA NOT IN (SELECT ID FROM DEIXADA)").c_str());
    Exec(("DELETE FROM ESCRITA WHERE ID <= " + id).c_str());
    Exec("COMMIT");
  } catch (...) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Setting the same id aside twice keeps the first row and its refusal, so a repeat after an
// interruption does no harm.
void DeferredWrites::SetAside(const Write& write, const std::string& refusal) {
  Open(true);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, "INSERT OR IGNORE INTO DEIXADA (ID, SQL, CONSULTA, RECUSA) VALUES (?1, ?2, ?3, ?4)", -1,
                         &raw, nullptr) != SQLITE_OK)
    throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
  StatementPtr st(raw, sqlite3_finalize);
  sqlite3_bind_int64(raw, 1, write.id);
  sqlite3_bind_text(raw, 2, write.sql.data(), static_cast<int>(write.sql.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(raw, 3, write.isQuery ? 1 : 0);
  sqlite3_bind_text(raw, 4, refusal.data(), static_cast<int>(refusal.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(raw) != SQLITE_DONE) throw DatabaseError(std::string(sqlite3_errmsg(db_)) + ": " + path_);
}

}  // namespace morva::db
