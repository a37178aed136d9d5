#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionParams.h"

namespace morva::test {

// The role password every test database is created with; tests point the installation
// setting at a private file holding it.
inline constexpr const char* kTestRolePassword = "senha-papel-de-teste";

// A new, empty substitute host database for one test. "sqlite": a file in a temporary
// folder. "postgres": a database cloned from a template on the cluster that scripts/test
// started ($MORVA_TEST_PG_HOST: its socket folder, or several separated by commas, of which
// the one that takes writes is used); dropped again at the end.
class TestDatabase {
 public:
  explicit TestDatabase(const std::string& backend);
  ~TestDatabase();

  // False for "postgres" when no cluster was started: the test is skipped.
  static bool Available(const std::string& backend);

  const db::ConnectionParams& params() const { return params_; }
  // A raw session (no role, company or routines yet).
  std::unique_ptr<db::Connection> OpenRaw() const;
  // A session with the host routines installed, as the module's connection has them.
  std::unique_ptr<db::Connection> Open() const;

 private:
  std::string backend_, folder_, pgName_;
  db::ConnectionParams params_;
};

// Points $MORVA_ROLE_PASSWORD_FILE at a private file (mode 600) holding kTestRolePassword.
void UseTestRolePassword();

// Parameterised over the backends; skips those not available.
class BackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  std::unique_ptr<TestDatabase> database_;
};

std::string BackendName(const ::testing::TestParamInfo<std::string>& info);

#define MORVA_INSTANTIATE_BACKENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values("sqlite", "postgres"), \
                           ::morva::test::BackendName)

}  // namespace morva::test
