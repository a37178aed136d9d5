#include "app/HostOptions.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/MorvaError.h"

namespace morva::app {

const char* kHostUsage =
    "Uso: morva-host [--demo | --connection ARQUIVO | --server SERVIDOR [--user USUARIO]\n"
    "                 [--password-file ARQUIVO] [--company N]] [--non-modal] [--offscreen]\n"
    "                 [--screenshot ARQUIVO.png] [--journal ARQUIVO] [--module CAMINHO]\n"
    "\n"
    "Carrega o módulo libPontoControleRastreabilidade.so como o sistema hospedeiro faz e abre\n"
    "a tela do Ponto de Controle da Rastreabilidade #1.\n"
    "  --demo             banco de demonstração embutido (criado com a planta de demonstração\n"
    "                     na pasta de dados do usuário na primeira vez)\n"
    "  --connection ARQ   o texto de parâmetros do hospedeiro (SERVER NAME=..., USER NAME=...,\n"
    "                     PASSWORD=..., DEFAULT COMPANY=...), legível só pelo dono\n"
    "  --server, --user, --company   os parâmetros um a um; a senha vem de --password-file ou\n"
    "                     de $MORVA_DB_PASSWORD, nunca da linha de comando\n"
    "  --non-modal        abre a tela sem modal (sem a checagem do relógio do servidor)\n"
    "  --offscreen        sem janela na tela (automático quando não há display)\n"
    "  --screenshot ARQ   grava um PNG da tela assim que ela aparece\n"
    "  --journal ARQ      acrescenta ao arquivo uma linha JSON por evento do operador (tecla,\n"
    "                     leitura, pacote de leitor, clique, timer, resposta de diálogo) com as\n"
    "                     mensagens da tela, suas cores e o passo ativo\n"
    "SIGTERM ou SIGINT fecham a tela normalmente e chamam LibExit por último.\n";

HostOptions HostOptions::Parse(const std::vector<std::string>& args) {
  HostOptions o;
  auto value = [&](size_t& i, const std::string& name) -> std::string {
    if (i + 1 >= args.size()) throw MorvaError("A opção " + name + " precisa de um valor");
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--demo") o.demo = true;
    else if (a == "--non-modal") o.nonModal = true;
    else if (a == "--offscreen") o.offscreen = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--connection") o.connectionFile = value(i, a);
    else if (a == "--server") o.server = value(i, a);
    else if (a == "--user") o.user = value(i, a);
    else if (a == "--company") o.company = value(i, a);
    else if (a == "--password-file") o.passwordFile = value(i, a);
    else if (a == "--screenshot") o.screenshot = value(i, a);
    else if (a == "--journal") o.journal = value(i, a);
    else if (a == "--module") o.module = value(i, a);
    else if (a == "--password") throw MorvaError("Senhas não vão na linha de comando: use --password-file ou MORVA_DB_PASSWORD");
    else throw MorvaError("Opção desconhecida: " + a);
  }
  if (o.help) return o;
  const int ways = (o.demo ? 1 : 0) + (o.connectionFile.empty() ? 0 : 1) + (o.server.empty() ? 0 : 1);
  if (ways != 1) throw MorvaError("Escolha uma forma de conexão: --demo, --connection ou --server");
  return o;
}

std::string ParameterText(const std::string& server, const std::string& user, const std::string& password,
                          const std::string& company) {
  return "SERVER NAME=" + server + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password +
         "\r\nDEFAULT COMPANY=" + company + "\r\n";
}

std::string ReadPrivateFile(const std::string& path, bool firstLineOnly) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw MorvaError("Arquivo não encontrado: " + path);
  if ((st.st_mode & 077) != 0)
    throw MorvaError("O arquivo " + path + " pode ser lido por outros usuários; deixe-o só para o dono (chmod 600)");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MorvaError("Não foi possível ler " + path);
  if (firstLineOnly) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/morva";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/morva";
}

}  // namespace morva::app
