/*
 * Gives a test its own host database on SQLite or PostgreSQL. The constructor first publishes the
 * role password file, then either creates a database file in a temporary folder or clones the
 * PostgreSQL template, building the template when it is absent. Both routes leave the address in
 * params_, which the two open methods use for later sessions. The destructor removes whichever of
 * folder_ and pgName_ was filled in.
 */
#include "tests/support/TestDatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hostdb/HostDatabase.h"
#include "hostdb/HostRoutines.h"
#include "platform/db/open/OpenConnection.h"

namespace morva::test {
namespace {

// An unset variable and an empty one give the same answer, which Available reads as no cluster.
std::string PgHost() {
  const char* h = std::getenv("MORVA_TEST_PG_HOST");
  return h ? h : "";
}

// Several socket folders (a primary and its standby): the one that takes writes.
std::string PgUri(const std::string& database) {
  const std::string host = PgHost();
  // The socket folder goes in the query part, leaving the authority empty. With host "/a,/b" the
  // address ends in "?host=/a,/b&user=postgres&target_session_attrs=read-write"; with a single
  // folder the last part is left off.
  return "postgresql:///" + database + "?host=" + host + "&user=postgres" +
         (host.find(',') != std::string::npos ? "&target_session_attrs=read-write" : "");
}

std::string MakeTempFolder() {
  // mkdtemp writes the chosen name over the X's in place, so it needs a mutable buffer, and that
  // same string is returned.
  std::string pattern = (std::filesystem::temp_directory_path() / "morva-test.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The template is built once per cluster; clones of it are cheap.
void EnsurePgTemplate(db::Connection& admin) {
  // Checking and creating are two separate steps, so the caller must hold the advisory lock;
  // otherwise two processes could both find the template absent.
  const DataSet exists =
      admin.Query("SELECT COUNT(*) FROM pg_database WHERE datname = 'morva_template'");
  if (exists.FieldValue(0).ToInt64() > 0) return;
  admin.Execute("CREATE DATABASE morva_template");
  db::ConnectionParams p;
  p.server = PgUri("morva_template");
  // This session ends when the function returns, before the caller clones: PostgreSQL refuses to
  // copy a template that has other sessions.
  auto c = db::OpenConnection(p, false, hostdb::HostDialectForLoading());
  hostdb::CreateHostDatabase(*c, kTestRolePassword, false);
}

}  // namespace

void UseTestRolePassword() {
  // The static runs the lambda once per process, so later calls reuse the same file and only set
  // the variable again.
  static const std::string path = [] {
    // Static so that the captureless exit handler can reach it. It is constructed before the
    // handler is registered, so the handler runs before it is destroyed.
    static const std::string folder = MakeTempFolder();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    const std::string file = folder + "/role-password";
    std::ofstream(file) << kTestRolePassword << "\n";
    chmod(file.c_str(), 0600);
    return file;
  }();
  // The 1 replaces a value already in the environment, and programs started afterwards inherit it.
  setenv("MORVA_ROLE_PASSWORD_FILE", path.c_str(), 1);
}

bool TestDatabase::Available(const std::string& backend) {
  return backend == "sqlite" || !PgHost().empty();
}

TestDatabase::TestDatabase(const std::string& backend) : backend_(backend) {
  UseTestRolePassword();
  if (backend == "sqlite") {
    folder_ = MakeTempFolder();
    params_.server = "sqlite:" + folder_ + "/host.db";
    auto c = db::OpenConnection(params_, true, hostdb::HostDialectForLoading());
    hostdb::CreateHostDatabase(*c, kTestRolePassword, false);
    return;
  }
  static std::atomic<int> counter{0};
  // The process id separates test processes running at once, the counter separates databases
  // within one: process 4321 makes morva_t4321_0, then morva_t4321_1.
  pgName_ = "morva_t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  db::ConnectionParams admin;
  admin.server = PgUri("postgres");
  auto c = db::OpenConnection(admin);
  // One process at a time builds the template or clones it (a clone needs the template
  // without sessions); the lock goes with the admin session.
  c->Query("SELECT pg_advisory_lock(7070)");
  EnsurePgTemplate(*c);
  c->Execute("CREATE DATABASE " + pgName_ + " TEMPLATE morva_template");
  params_.server = PgUri(pgName_);
}

TestDatabase::~TestDatabase() {
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  if (!pgName_.empty()) {
    // An exception must not leave a destructor, so a failed drop is swallowed. FORCE ends sessions
    // a test still holds, which would otherwise block the drop.
    try {
      db::ConnectionParams admin;
      admin.server = PgUri("postgres");
      db::OpenConnection(admin)->Execute("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
    } catch (...) {
    }
  }
}

std::unique_ptr<db::Connection> TestDatabase::OpenRaw() const {
  return db::OpenConnection(params_, false, hostdb::HostDialectForLoading());
}

std::unique_ptr<db::Connection> TestDatabase::Open() const {
  return db::OpenConnection(params_, false, hostdb::HostDialect());
}

void BackendTest::SetUp() {
  // The skip returns from SetUp at once, so database_ stays null and the test body does not run.
  if (!TestDatabase::Available(GetParam()))
    GTEST_SKIP() << "PostgreSQL cluster not started (scripts/test starts one)";
  database_ = std::make_unique<TestDatabase>(GetParam());
}

std::string BackendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace morva::test
