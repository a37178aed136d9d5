/*
 * Feeds tables of arguments to the command line reader and compares the exit status, the two
 * output streams, the connection parameters or the exception text that come back. Argv() turns the
 * strings of a case into an argv, which is then read by LeLinhaDeComando() with callbacks or by
 * the local Le() with a loop of its own. MORVA_DB_PASSWORD belongs to the whole process, so the
 * tests that depend on it set or clear it themselves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/MorvaError.h"
#include "tools/opcoes-banco/OpcoesBanco.h"

namespace morva::tool {
namespace {

// The pointers lead into the strings of `args`, so the caller must keep that vector alive and
// unchanged while argv is in use. No null pointer closes the list; the readers get the count
// separately.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return argv;
}

// Reads `args` as a program's loop does: these options, then the program's own (here only
// "--listen VALOR"), then an unknown option.
db::ConnectionParams Le(std::vector<std::string> args) {
  // Takes the place of argv[0], so that the first real argument is not lost as the program's name.
  args.insert(args.begin(), "programa");
  std::vector<char*> argv = Argv(args);
  Argumentos a(static_cast<int>(argv.size()), argv.data());
  OpcoesBanco banco;
  while (a.Proximo()) {
    if (banco.Le(a)) continue;
    if (a.Atual() == "--listen") {
      a.Valor();
      continue;
    }
    throw std::invalid_argument("opção desconhecida: " + a.Atual());
  }
  // Only at the end of the line can a missing server be known: with no arguments the loop body
  // never runs, and the error has to come from here.
  return banco.Conexao();
}

// A tool's command line: what it asks ends the tool with its status, or lets it go on.
TEST(LinhaComando, HelpVersionAndUsageErrorsEndTheToolWithTheirStatus) {
  const struct {
    std::vector<std::string> args;
    std::optional<int> status;
    const char* saida;
    const char* erros;
  } casos[] = {
      {{}, std::nullopt, "", ""},
      {{"--nome", "Boi", "--fim-ok"}, std::nullopt, "", ""},
      {{"--help"}, 0, "Uso: ferramenta", ""},
      {{"--nome", "x", "-h"}, 0, "Uso: ferramenta", ""},
      {{"--version"}, 0, "ferramenta 0.", ""},
      {{"--nada"}, 2, "", "ferramenta: opção desconhecida: --nada\nUso: ferramenta"},
      {{"--nome"}, 2, "", "ferramenta: a opção --nome precisa de um valor\nUso"},
      {{"--nome", "\x1b[31m"}, 2, "", "ferramenta: nome inválido: \\x1B[31m\nUso"},
      {{"--fim-falha"}, 1, "", "ferramenta: sem acesso\n"},
  };
  for (const auto& c : casos) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "ferramenta");
    std::vector<char*> argv = Argv(args);
    bool falhaNoFim = false;
    std::ostringstream saida, erros;
    const std::optional<int> status = LeLinhaDeComando(
        "ferramenta", "Uso: ferramenta [--nome X]\n", static_cast<int>(argv.size()), argv.data(),
        [&](Argumentos& a) {
          // An invalid_argument from this callback is a usage error, status 2 with the usage text.
          // Returning false reports the option as unknown, also with 2.
          if (a.Atual() == "--nome") {
            const std::string v = a.Valor();
            if (v.find('\x1b') != std::string::npos) throw std::invalid_argument("nome inválido: " + v);
          } else if (a.Atual() == "--fim-falha") {
            falhaNoFim = true;
          } else if (a.Atual() != "--fim-ok") {
            return false;
          }
          return true;
        },
        [&] {
          // A MorvaError after the options were read is a failure of the work itself: status 1.
          if (falhaNoFim) throw MorvaError("sem acesso");
        },
        saida, erros);
    SCOPED_TRACE(c.args.empty() ? "(nada)" : c.args.front());
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(saida.str().rfind(c.saida, 0), 0u) << saida.str();  // begins with it
    // An empty prefix matches whatever was written, so silence needs a check of its own; the same
    // goes for `erros` below.
    if (!*c.saida) {
      EXPECT_EQ(saida.str(), "");
    }
    EXPECT_NE(erros.str().find(c.erros), std::string::npos) << erros.str();
    if (!*c.erros) {
      EXPECT_EQ(erros.str(), "");
    }
  }
}

TEST(OpcoesBanco, TheServerTheLoginAndTheProgramsOwnOptionsInAnyOrder) {
  // A password left in the environment would turn up in p.password, which is expected to be empty.
  unsetenv("MORVA_DB_PASSWORD");
  const struct {
    std::vector<std::string> args;
    const char* server;
    const char* user;
  } casos[] = {
      {{"sqlite:/x.db"}, "sqlite:/x.db", ""},
      {{"--user", "painel", "postgresql://db/host"}, "postgresql://db/host", "painel"},
      {{"postgresql://db/host", "--listen", "0.0.0.0:1", "--user", "u"}, "postgresql://db/host", "u"},
  };
  for (const auto& c : casos) {
    const db::ConnectionParams p = Le(c.args);
    EXPECT_EQ(p.server, c.server);
    EXPECT_EQ(p.user, c.user);
    EXPECT_EQ(p.password, "");
  }
}

TEST(OpcoesBanco, UsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* texto;
  } casos[] = {
      {{}, "falta o SERVIDOR do banco"},
      {{"--user", "u"}, "falta o SERVIDOR do banco"},
      {{"sqlite:/a.db", "sqlite:/b.db"}, "mais de um SERVIDOR: sqlite:/b.db"},
      {{"sqlite:/a.db", "--password", "segredo"}, "senhas não vão na linha de comando"},
      {{"sqlite:/a.db", "--user"}, "a opção --user precisa de um valor"},
      {{"sqlite:/a.db", "--password-file"}, "a opção --password-file precisa de um valor"},
      {{"sqlite:/a.db", "--nada"}, "opção desconhecida: --nada"},
  };
  for (const auto& c : casos) {
    try {
      Le(c.args);
      // Reached only if the bad line was accepted.
      ADD_FAILURE() << "accepted: " << c.texto;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.texto), std::string::npos) << e.what();
      // The message must not echo a password typed on the command line.
      EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << e.what();
    }
  }
}

TEST(OpcoesBanco, ThePasswordComesFromTheOwnersFileElseTheEnvironment) {
  const std::string file = testing::TempDir() + "/opcoes-banco-senha";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // file is read. Only the first line counts, without its CR LF: "s3nha".
  std::ofstream(file) << "s3nha\r\nsegunda linha\n";
  chmod(file.c_str(), 0600);
  // Set while the file is also given, to show that the file wins.
  setenv("MORVA_DB_PASSWORD", "do-ambiente", 1);
  EXPECT_EQ(Le({"sqlite:/x.db", "--password-file", file}).password, "s3nha");
  EXPECT_EQ(Le({"sqlite:/x.db"}).password, "do-ambiente");
  // A file others may read is refused, not used.
  chmod(file.c_str(), 0644);
  EXPECT_THROW(Le({"sqlite:/x.db", "--password-file", file}), MorvaError);
  // A missing file is an error even with a password in the environment: there is no silent
  // fallback.
  EXPECT_THROW(Le({"sqlite:/x.db", "--password-file", file + "-nao-existe"}), MorvaError);
  unsetenv("MORVA_DB_PASSWORD");
}

}  // namespace
}  // namespace morva::tool
