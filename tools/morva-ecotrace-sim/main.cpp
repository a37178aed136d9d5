// morva-ecotrace-sim: the substitute EcoTrace service for the demo and the tests.
#include <pthread.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>

#include "tools/morva-ecotrace-sim/EcoTraceSim.h"
#include "tools/opcoes-banco/LinhaComando.h"

namespace {
// A whole number in [lo, hi] for option `what`, or a clear error.
int Number(const std::string& text, const std::string& what, int lo, int hi) {
  // stoi stops at the first character that is not part of the number, so used is compared with the
  // length: "12x" uses 2 of 3 characters and is refused. Text without digits, or too large for an
  // int, throws and sets used to 0.
  size_t used = 0;
  int n = 0;
  try {
    n = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || n < lo || n > hi)
    throw std::runtime_error(what + ": esperado um número de " + std::to_string(lo) + " a " + std::to_string(hi) +
                             ", não \"" + text + "\"");
  return n;
}

const char* kUsage =
    "Uso: morva-ecotrace-sim [--port N] [--config ARQUIVO.json] [--log ARQUIVO.jsonl]\n"
    "                        [--log-max-mb N] [--log-keep N]\n"
    "                        [--answer CAMINHO=STATUS:CORPO] [--delay CAMINHO=MS] [--drop CAMINHO]\n"
    "                        [--fail-first CAMINHO=N] [--tls CERTIFICADO.pem CHAVE.pem]\n"
    "Serviço EcoTrace substituto, só em 127.0.0.1 (porta padrão 18087). Autentica em\n"
    "/Ecotrace/Autenticacao e /auth/get-token; qualquer outro caminho é um recurso que responde\n"
    "{\"success\":true,\"msg\":\"Recebido\"}. O arquivo de configuração tem a forma\n"
    "{\"answers\": {\"/caminho\": {\"status\": 500, \"body\": {...}, \"delayMs\": 0, \"drop\": false,\n"
    "\"failFirst\": 0, \"failStatus\": 500, \"failBody\": {...}}}, \"default\": {...}}.\n"
    "Cada pedido recebido vira uma linha JSON em --log (senhas mascaradas), só do dono (0600).\n"
    "Passando de --log-max-mb MB (padrão 10) o log vira ARQUIVO.jsonl.1 (os anteriores .2, .3...)\n"
    "e um novo começa; --log-keep (padrão 3) antigos são mantidos.\n"
    "--tls atende só HTTPS, com esse certificado e sua chave (PEM).\n"
    "Recusa uma porta em que outro processo já escuta. SIGTERM, SIGINT ou SIGHUP param o serviço.\n"
    "--help mostra esta ajuda; --version, a versão.\n"
    "Saída: 0 parado por sinal, 1 a porta não pôde ser aberta, 2 erro de uso.\n";
}  // namespace

int main(int argc, char** argv) {
  // HTTPS is chosen before the service exists: --tls is looked for first.
  morva::sim::EcoTraceSim::Tls tls;
  // Both file names must follow the option, hence i + 2. If --tls is given more than once, the
  // last pair counts.
  for (int i = 1; i + 2 < argc; ++i)
    if (std::string(argv[i]) == "--tls") tls = {argv[i + 1], argv[i + 2]};
  std::unique_ptr<morva::sim::EcoTraceSim> servico;
  try {
    servico = std::make_unique<morva::sim::EcoTraceSim>(tls);
  } catch (const std::exception& e) {
    std::cerr << "morva-ecotrace-sim: " << e.what() << "\n";
    return 2;
  }
  morva::sim::EcoTraceSim& sim = *servico;
  int port = 18087;
  // Shifting right by 20 turns bytes into MB, here 10. Both log values are kept in variables
  // because SetLogRotation takes them together: giving one option must send the current value of
  // the other along.
  int logMaxMb = static_cast<int>(morva::sim::EcoTraceSim::kDefaultLogMaxBytes >> 20);
  int logKeep = morva::sim::EcoTraceSim::kDefaultLogKeep;
  // Splits at the first "=", so the value may contain more of them.
  auto pathAnd = [](const std::string& v) {
    const size_t eq = v.find('=');
    if (eq == std::string::npos) throw std::runtime_error("esperado CAMINHO=VALOR: " + v);
    return std::make_pair(v.substr(0, eq), v.substr(eq + 1));
  };
  // Applies one option to the service at once, so their order matters: --answer replaces a path's
  // whole answer, dropping an earlier --delay for it, while --delay after --answer is merged and
  // keeps the status and body. Returns false for an option it does not know.
  auto option = [&](morva::tool::Argumentos& args) {
    const std::string& a = args.Atual();
    if (a == "--port") {
      port = Number(args.Valor(), "--port", 0, 65535);
    } else if (a == "--config") {
      const std::string file = args.Valor();
      std::ifstream in(file);
      if (!in) throw std::runtime_error("não foi possível ler " + file);
      sim.Configure(nlohmann::json::parse(in));
    } else if (a == "--tls") {
      // Both values are read past here so that they are not taken for further options.
      args.Valor();
      args.Valor();  // taken above
    } else if (a == "--log") {
      sim.SetLogFile(args.Valor());
    } else if (a == "--log-max-mb") {
      logMaxMb = Number(args.Valor(), "--log-max-mb", 1, 100000);
      // Converted to size_t before the shift, because 100000 MB in bytes does not fit in an int.
      sim.SetLogRotation(static_cast<size_t>(logMaxMb) << 20, logKeep);
    } else if (a == "--log-keep") {
      logKeep = Number(args.Valor(), "--log-keep", 0, 100);
      sim.SetLogRotation(static_cast<size_t>(logMaxMb) << 20, logKeep);
    } else if (a == "--answer") {
      const auto [path, statusAndBody] = pathAnd(args.Valor());
      const size_t colon = statusAndBody.find(':');
      morva::sim::Answer ans;
      // For "/x=503:{}" the status is 503 and the body "{}". Without a colon, as in "/x=404",
      // substr takes the whole text as the status and the body is empty.
      ans.status = Number(statusAndBody.substr(0, colon), "--answer", 100, 599);
      ans.body = colon == std::string::npos ? "" : statusAndBody.substr(colon + 1);
      sim.SetAnswer(path, ans);
    } else if (a == "--delay" || a == "--fail-first" || a == "--drop") {
      // These options are written as a small configuration and merged by Configure, so the rest of
      // the path's answer stays.
      nlohmann::json cfg;
      if (a == "--drop") {
        cfg["answers"][args.Valor()]["drop"] = true;
      } else {
        const auto [path, n] = pathAnd(args.Valor());
        cfg["answers"][path][a == "--delay" ? "delayMs" : "failFirst"] = Number(n, a, 0, 1000000);
      }
      sim.Configure(cfg);
    } else {
      return false;
    }
    return true;
  };
  // Whatever an option gets wrong (a file, a JSON text, a number) is a usage error.
  const auto saida = morva::tool::LeLinhaDeComando("morva-ecotrace-sim", kUsage, argc, argv,
                                                   [&](morva::tool::Argumentos& args) {
                                                     try {
                                                       return option(args);
                                                     } catch (const std::invalid_argument&) {
                                                       // Already the type used for a usage error, so it
                                                       // passes unchanged; other exceptions are turned into
                                                       // it with their message kept.
                                                       throw;
                                                     } catch (const std::exception& e) {
                                                       throw std::invalid_argument(e.what());
                                                     }
                                                   });
  // A value here is an exit status: the program ends before any port is opened.
  if (saida) return *saida;
  // SIGTERM, SIGINT and SIGHUP are taken by this thread alone (blocked before the server's threads
  // exist, so they inherit the mask) and stop the server cleanly.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  int bound = 0;
  try {
    // Start returns the port really bound, so with --port 0 the message below shows the one the
    // system chose.
    bound = sim.Start(port);
  } catch (const std::exception& e) {
    std::cerr << "morva-ecotrace-sim: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "morva-ecotrace-sim: ouvindo em " << (tls.certificado.empty() ? "http" : "https") << "://127.0.0.1:"
            << bound << std::endl;
  int sig = 0;
  // Waits until one of the three signals is pending. One that arrived while Start was running was
  // held back by the mask and is taken here at once.
  sigwait(&stop, &sig);
  sim.Stop();
  return 0;
}
