/*
 * Runs the user-facing programs one after another and checks how they answer --version, --help and
 * an option they do not know. The tests walk the same table, start each program in a child process
 * with the quiet environment, and compare its exit code and captured output. The program's name
 * goes into the failure messages, since one test covers the whole table.
 */
#include <gtest/gtest.h>

#include <string>

#include "morva/Versao.h"
#include "tests/support/ChildProcess.h"

namespace morva {
namespace {

// Every program a user runs, as built here.
struct Program {
  const char* name;
  const char* path;
};

const Program kPrograms[] = {
    {"morva-host", MORVA_HOST_BIN},
    {"morva-hostdb", MORVA_HOSTDB_BIN},
    {"morva-ecotrace-sim", MORVA_ECOTRACE_SIM_BIN},
    {"morva-painel", MORVA_PAINEL_BIN},
    {"morva-ecotrace-envio", MORVA_ECOTRACE_ENVIO_BIN},
    {"morva-linesim", MORVA_LINESIM_BIN},
};

// No database, display or service is reached: --version and --help answer before anything starts.
const std::vector<std::string> kQuiet = {"MORVA_DB_PASSWORD=", "DISPLAY=", "WAYLAND_DISPLAY="};

TEST(Programs, VersionSaysTheNameAndTheProjectVersionAndExitsZero) {
  for (const Program& p : kPrograms) {
    const auto [code, out] = test::RunProgram({p.path, "--version"}, kQuiet);
    EXPECT_EQ(code, 0) << p.name << ": " << out;
    // Equality, not a search: one extra notice or a missing final newline in the captured output
    // fails.
    EXPECT_EQ(out, std::string(p.name) + " " + kVersao + "\n") << p.name;
  }
}

TEST(Programs, HelpShowsTheUsageAndNamesVersionAndExitsZero) {
  for (const Program& p : kPrograms) {
    const auto [code, out] = test::RunProgram({p.path, "--help"}, kQuiet);
    EXPECT_EQ(code, 0) << p.name << ": " << out;
    EXPECT_NE(out.find(std::string(p.name)), std::string::npos) << p.name << ": " << out;
    EXPECT_NE(out.find("so: "), std::string::npos) << p.name << ": " << out;  // "Uso: " / "uso: "
    EXPECT_NE(out.find("--version"), std::string::npos) << p.name << ": " << out;
  }
}

TEST(Programs, AnUnknownOptionIsAUsageErrorNotAVersion) {
  for (const Program& p : kPrograms) {
    const auto [code, out] = test::RunProgram({p.path, "--versao"}, kQuiet);
    EXPECT_EQ(code, 2) << p.name << ": " << out;
    // The newline is part of the search, so a usage text that mentions the version in mid-line
    // still passes.
    EXPECT_EQ(out.find(kVersao + std::string("\n")), std::string::npos) << p.name << ": " << out;
  }
}

}  // namespace
}  // namespace morva
