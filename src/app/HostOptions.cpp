/*
 * Turns the command line of morva-host into checked options and supplies what a connection needs:
 * the parameter text, the secret files and the data folder. Parse reads all arguments first and
 * then checks how they fit together, so their order does not matter. A connection comes either as
 * a whole text from ReadConnectionFile or as single values put together by ParameterText. Both
 * file readers go through LeArquivoPrivado with the same size limit.
 */
#include "app/HostOptions.h"

#include <cstdlib>

#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Utf8.h"

namespace morva::app {

// Nothing ties this text to Parse, so a new option or a changed meaning has to be written in both.
const char* kHostUsage =
    "Uso: morva-host [--demo | --connection ARQUIVO | --server SERVIDOR [--user USUARIO]\n"
    "                 [--password-file ARQUIVO] [--company N]] [--non-modal] [--offscreen]\n"
    "                 [--screenshot ARQUIVO.png] [--size LARGURAxALTURA] [--journal ARQUIVO]\n"
    "                 [--module CAMINHO]\n"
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
    "  --size LxA         a janela com esse tamanho em pixels (1366x768, 1920x1080...); a tela\n"
    "                     acompanha a janela na mesma proporção\n"
    "  --journal ARQ      acrescenta ao arquivo uma linha JSON por evento do operador (tecla,\n"
    "                     leitura, pacote de leitor, clique, timer, resposta de diálogo) com as\n"
    "                     mensagens da tela, suas cores e o passo ativo\n"
    "  --help, --version  esta ajuda; a versão\n"
    "SIGTERM, SIGINT, SIGHUP ou SIGQUIT fecham a tela normalmente e chamam LibExit por último.\n"
    "Saída: 0 tela fechada, 1 falha (banco, arquivo, módulo, tela não gravada), 2 erro de uso.\n";

// Expects the arguments without the program's name, which would be refused as an unknown option.
// An option given twice keeps its last value.
HostOptions HostOptions::Parse(const std::vector<std::string>& args) {
  HostOptions o;
  // Moves the caller's index on, so the loop does not read the value as an option. The next
  // argument is taken whatever it looks like.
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
    else if (a == "--version") o.version = true;
    else if (a == "--connection") o.connectionFile = value(i, a);
    else if (a == "--server") o.server = value(i, a);
    else if (a == "--user") o.user = value(i, a);
    else if (a == "--company") o.company = value(i, a);
    else if (a == "--password-file") o.passwordFile = value(i, a);
    else if (a == "--screenshot") o.screenshot = value(i, a);
    else if (a == "--journal") o.journal = value(i, a);
    else if (a == "--size") {
      const std::string v = value(i, a);
      const size_t x = v.find('x');
      // Answers 0 for text that is no number, which the lower bounds below then refuse. Five
      // digits are enough for 16384 and keep std::stoi in range.
      auto number = [&](const std::string& n) {
        if (n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != std::string::npos) return 0;
        return std::stoi(n);
      };
      // "1366x768" splits at index 4 into 1366 and 768. The split is at the first "x", so
      // "800x600x2" leaves "600x2" as height, which becomes 0 and is refused.
      o.width = x == std::string::npos ? 0 : number(v.substr(0, x));
      o.height = x == std::string::npos ? 0 : number(v.substr(x + 1));
      if (o.width < 160 || o.height < 120 || o.width > 16384 || o.height > 16384)
        throw MorvaError("--size espera LARGURAxALTURA em pixels, de 160x120 a 16384x16384: \"" + v + "\"");
    }
    else if (a == "--module") o.module = value(i, a);
    else if (a == "--password") throw MorvaError("Senhas não vão na linha de comando: use --password-file ou MORVA_DB_PASSWORD");
    else throw MorvaError("Opção desconhecida: " + a);
  }
  // Help and version need no connection, so they leave before the checks below; an unknown option
  // has already raised by then.
  if (o.help || o.version) return o;
  // Passes when the option is not given, since the default is "1". Up to nine digits fit an int.
  if (o.company.empty() || o.company.size() > 9 || o.company.find_first_not_of("0123456789") != std::string::npos)
    throw MorvaError("--company espera o código da empresa, um número inteiro: \"" + o.company + "\"");
  // An empty value counts as not given, so `--server ""` alone ends with no way chosen and raises.
  const int ways = (o.demo ? 1 : 0) + (o.connectionFile.empty() ? 0 : 1) + (o.server.empty() ? 0 : 1);
  if (ways != 1) throw MorvaError("Escolha uma forma de conexão: --demo, --connection ou --server");
  return o;
}

// Values go in unchanged, and a line end closes each parameter, so callers must pass values
// without line breaks.
std::string ParameterText(const std::string& server, const std::string& user, const std::string& password,
                          const std::string& company) {
  return "SERVER NAME=" + server + "\r\nUSER NAME=" + user + "\r\nPASSWORD=" + password +
         "\r\nDEFAULT COMPANY=" + company + "\r\n";
}

std::string ReadPrivateFile(const std::string& path, bool firstLineOnly) {
  std::string text = LeArquivoPrivado(path, "a configuração", kMaxSettingFile);
  if (firstLineOnly) {
    // Without a line feed, find gives npos and the whole text stays.
    text = text.substr(0, text.find('\n'));
    // A file written with CR LF leaves the CR behind: "abc\r\n" becomes "abc". Spaces are kept, as
    // they may belong to a password.
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return text;
}

std::string ReadConnectionFile(const std::string& path) {
  const std::string raw = LeArquivoPrivado(path, "os parâmetros de conexão", kMaxSettingFile);
  // What an editor of the host's system may put first: a UTF-8 byte-order mark, or the
  // whole text in UTF-16 with its mark. CR LF line ends are read by the parameter text's rules.
  if (raw.rfind("\xEF\xBB\xBF", 0) == 0) return raw.substr(3);
  // The mark tells the byte order: FF FE puts the low byte first, FE FF the high one.
  const bool little = raw.rfind("\xFF\xFE", 0) == 0, big = raw.rfind("\xFE\xFF", 0) == 0;
  if (little || big) {
    std::u16string units;
    // Starts after the two bytes of the mark; a single byte left over at the end is dropped.
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
      const auto a = static_cast<unsigned char>(raw[i]), b = static_cast<unsigned char>(raw[i + 1]);
      // The letter "A" is 41 00 in little-endian order and 00 41 in big-endian, and both give
      // 0x0041. The unsigned casts keep bytes from 0x80 up from turning negative.
      units.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
    }
    return utf8::FromUtf16(units);
  }
  return raw;
}

// Only builds the path and does not create the folder. An empty variable counts as unset, and
// without HOME the path falls under /tmp.
std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/morva";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/morva";
}

}  // namespace morva::app
