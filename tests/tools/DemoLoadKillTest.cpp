/*
 * Checks that a demo load is all or nothing by running the real morva-hostdb program and killing
 * it at various moments. Tool starts and kills the process, and Inspect then opens the database as
 * a new session would and sums up what it holds in a Plant. A killed process has to be waited for
 * before inspecting, so that it is no longer writing. A completed load serves as the reference for
 * the later ones.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostdb/HostDatabase.h"
#include "hostdb/HostRoutines.h"
#include "platform/db/open/OpenConnection.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"

// Handed to the child so that it sees the role password file that UseTestRolePassword put in the
// environment.
extern char** environ;

namespace morva {
namespace {

using Clock = std::chrono::steady_clock;

// morva-hostdb run as its own process, as a person runs it, so that it can be killed.
class Tool {
 public:
  // The arguments are taken by value because argv points into these strings, which must outlive
  // the posix_spawn call.
  explicit Tool(std::vector<std::string> args) {
    args.insert(args.begin(), MORVA_HOSTDB_BIN);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams are discarded, so the child cannot block on a pipe nobody reads.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, MORVA_HOSTDB_BIN, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  void Kill() const {
    // The guard matters: kill with -1, the value after a failed start, would signal every process
    // the user may signal.
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  // The exit status, or -1 when it was killed.
  int Wait() const {
    int status = 0;
    // -2 stands apart from -1: the process never started or could not be waited for, as on a
    // second call after it was already reaped.
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// The date is fixed so that repeated loads produce plants that can be compared.
std::vector<std::string> Demo(const std::string& server) {
  return {"demo", server, "--date", "2026-12-15", "--days", "10", "--animals-per-day", "200", "--force"};
}

// The defaulted comparison covers all three counts; all zero is also what Inspect returns when
// there is no schema.
struct Plant {
  int64_t companies = 0, records = 0, documents = 0;
  bool operator==(const Plant&) const = default;
};

// What a station would find: the schema with its role row, and either no plant or one whose
// sequences lie past every id it holds (so the first registration gets a new id).
Plant Inspect(const std::string& server) {
  db::ConnectionParams p;
  p.server = server;
  auto c = db::OpenConnection(p, false, hostdb::HostDialectForLoading());
  Plant plant;
  if (!hostdb::HasHostSchema(*c)) return plant;
  auto count = [&](const std::string& sql) { return c->Query(sql).FieldValue(0).ToInt64(); };
  EXPECT_EQ(count("SELECT COUNT(*) FROM MORVA.PAPEL_SENHA WHERE NOME_PAPEL = 'MORVA_USER'"), 1);
  plant.companies = count("SELECT COUNT(*) FROM MORVA_FIS.EMPRESA");
  plant.records = count("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE");
  plant.documents = count("SELECT COUNT(*) FROM MORVA_PEC.DIA");
  for (const auto& [sequence, table] : {std::pair{"MORVA_PEC.SQ_REGISTRO_ABATE", "MORVA_PEC.REGISTRO_ABATE"},
                                        std::pair{"MORVA_PEC.SQ_HISTORICO_ANOMALIA", "MORVA_PEC.HISTORICO_ANOMALIA"}}) {
    // "MORVA_PEC." has ten characters, so "MORVA_PEC.REGISTRO_ABATE" gives the column
    // ID_REGISTRO_ABATE. A table from a schema with a name of another length would need a
    // different offset.
    const std::string id = std::string("ID_") + (std::string(table).substr(10));
    // NEXTVAL uses up a number, so inspecting moves the sequences on; they are therefore not part
    // of Plant. On an empty table the maximum counts as 0, which a first value of 1 passes.
    const int64_t next = count(std::string("SELECT ") + sequence + ".NEXTVAL FROM DUAL");
    EXPECT_GT(next, count("SELECT COALESCE(MAX(" + id + "), 0) FROM " + table)) << sequence;
  }
  return plant;
}

class DemoLoadTest : public test::BackendTest {
 protected:
  std::string Server() const { return database_->params().server; }
};

TEST_P(DemoLoadTest, AKilledLoadLeavesTheOldDatabaseOrACompleteNewOne) {
  // The first load runs to its end and gives both the time to spread the kills over and the result
  // to compare with.
  const auto start = Clock::now();
  ASSERT_EQ(Tool(Demo(Server())).Wait(), 0);
  const auto duration = Clock::now() - start;
  const Plant complete = Inspect(Server());
  // An empty reference would let the comparisons below pass without proving anything.
  ASSERT_GT(complete.records, 0);
  // The seed is fixed so the fractions repeat from run to run; the actual moments still scale with
  // the measured duration.
  std::mt19937 random(20261215);
  for (int i = 0; i < 8; ++i) {
    // Kill points spread over the whole load, from its first statements to its commit.
    const auto at = std::chrono::duration_cast<std::chrono::microseconds>(duration) *
                    std::uniform_real_distribution<double>(0.05, 1.1)(random);
    Tool load(Demo(Server()));
    std::this_thread::sleep_for(at);
    load.Kill();
    // The result is ignored because a load may finish before its kill: with a 2 s load, the
    // moments range from 0.1 s to 2.2 s.
    load.Wait();
    // Old and new plant come from the same arguments, so either outcome must equal the reference
    // and a mixture would not.
    EXPECT_EQ(Inspect(Server()), complete) << "killed after " << at.count() << " µs";
  }
}

TEST_P(DemoLoadTest, TwoLoadsAtOnceTakeTurns) {
  Tool first(Demo(Server())), second(Demo(Server()));
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  const Plant plant = Inspect(Server());
  // Two companies and not four: the later load replaces the earlier one's plant instead of adding
  // to it.
  EXPECT_EQ(plant.companies, 2);
  EXPECT_GT(plant.records, 0);
}

MORVA_INSTANTIATE_BACKENDS(DemoLoadTest);

TEST(DemoLoad, AKilledFirstLoadLeavesAnEmptyFileThatLoadsAgain) {
  // No TestDatabase is made here, so its constructor does not set the password file and the test
  // must do so itself.
  test::UseTestRolePassword();
  const std::string folder = testing::TempDir() + "/demo-kill-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string server = "sqlite:" + folder + "/novo.db";
  // Killed once it reports its first day of ten: the file exists and the load is under way.
  test::ChildProcess load({MORVA_HOSTDB_BIN, "demo", server, "--days", "10", "--animals-per-day", "200"});
  ASSERT_TRUE(load.WaitForLine("demo: dia 1/10")) << load.output();
  load.Signal(SIGKILL);
  // ChildProcess reports a kill in the shell's manner, 128 + 9 = 137, unlike the -1 of Tool.
  EXPECT_EQ(load.Wait(), 128 + SIGKILL) << load.output();
  ASSERT_TRUE(std::filesystem::exists(folder + "/novo.db"));
  const Plant left = Inspect(server);
  // Nothing or the whole plant is accepted; a single company would mean that half a load became
  // visible.
  EXPECT_TRUE(left.companies == 0 || left.companies == 2);
  EXPECT_EQ(Tool({"demo", server, "--days", "2", "--animals-per-day", "40", "--force"}).Wait(), 0);
  EXPECT_EQ(Inspect(server).companies, 2);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace morva
