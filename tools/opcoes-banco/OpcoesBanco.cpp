/*
 * Gathers the server, login and password source while arguments are read, then builds the
 * connection parameters. Le only records what it sees; files and the environment are read later,
 * in Conexao. Call Conexao after the last argument.
 */
#include "tools/opcoes-banco/OpcoesBanco.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/core/PrivateFiles.h"

namespace morva::tool {

std::string PrimeiraLinhaPrivada(const std::string& arquivo, const std::string& oque) {
  std::string t = LeArquivoPrivado(arquivo, oque, 4096);
  // Without a line feed, find gives npos and the whole text is kept.
  t = t.substr(0, t.find('\n'));
  // A file saved by a Windows editor ends its lines with CR LF.
  if (!t.empty() && t.back() == '\r') t.pop_back();
  return t;
}

bool OpcoesBanco::Le(Argumentos& args) {
  const std::string a = args.Atual();
  if (a == "--user") {
    banco_.user = args.Valor();
  } else if (a == "--password-file") {
    arquivoSenha_ = args.Valor();
  } else if (a == "--password") {
    throw std::invalid_argument("senhas não vão na linha de comando: use --password-file ou $MORVA_DB_PASSWORD");
  } else if (a.rfind("--", 0) == 0) {
    // Only a "--" prefix marks an option here, so "-x" would be taken as the server.
    return false;
  } else if (banco_.server.empty()) {
    banco_.server = a;
  } else {
    throw std::invalid_argument("mais de um SERVIDOR: " + a);
  }
  return true;
}

db::ConnectionParams OpcoesBanco::Conexao() const {
  if (banco_.server.empty()) throw std::invalid_argument("falta o SERVIDOR do banco");
  // Filled in on a copy, so the password never enters banco_. A given file wins over the
  // environment variable.
  db::ConnectionParams p = banco_;
  if (!arquivoSenha_.empty())
    p.password = PrimeiraLinhaPrivada(arquivoSenha_, "a senha do banco");
  else if (const char* env = std::getenv("MORVA_DB_PASSWORD"))
    p.password = env;
  return p;
}

}  // namespace morva::tool
