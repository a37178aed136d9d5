#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/MorvaError.h"
#include "tools/opcoes-banco/OpcoesBanco.h"

namespace morva::tool {
namespace {

// Reads `args` as a program's loop does: these options, then the program's own (here only
// "--listen VALOR"), then an unknown option.
db::ConnectionParams Le(std::vector<std::string> args) {
  args.insert(args.begin(), "programa");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  const int argc = static_cast<int>(argv.size());
  OpcoesBanco banco;
  for (int i = 1; i < argc; ++i) {
    if (banco.Le(argc, argv.data(), i)) continue;
    if (std::string(argv[i]) == "--listen" && i + 1 < argc) {
      ++i;
      continue;
    }
    throw std::invalid_argument(std::string("opção desconhecida: ") + argv[i]);
  }
  return banco.Conexao();
}

TEST(OpcoesBanco, TheServerTheLoginAndTheProgramsOwnOptionsInAnyOrder) {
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
      ADD_FAILURE() << "accepted: " << c.texto;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.texto), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << e.what();
    }
  }
}

TEST(OpcoesBanco, ThePasswordComesFromTheOwnersFileElseTheEnvironment) {
  const std::string file = testing::TempDir() + "/opcoes-banco-senha";
  std::ofstream(file) << "s3nha\r\nsegunda linha\n";
  chmod(file.c_str(), 0600);
  setenv("MORVA_DB_PASSWORD", "do-ambiente", 1);
  EXPECT_EQ(Le({"sqlite:/x.db", "--password-file", file}).password, "s3nha");
  EXPECT_EQ(Le({"sqlite:/x.db"}).password, "do-ambiente");
  // A file others may read is refused, not used.
  chmod(file.c_str(), 0644);
  EXPECT_THROW(Le({"sqlite:/x.db", "--password-file", file}), MorvaError);
  EXPECT_THROW(Le({"sqlite:/x.db", "--password-file", file + "-nao-existe"}), MorvaError);
  unsetenv("MORVA_DB_PASSWORD");
}

}  // namespace
}  // namespace morva::tool
