// morva-ecotrace-sim: the substitute EcoTrace service for the demo and the tests.
#include <csignal>
#include <fstream>
#include <iostream>

#include "tools/morva-ecotrace-sim/EcoTraceSim.h"

namespace {
morva::sim::EcoTraceSim* running = nullptr;
void OnSignal(int) {
  if (running) running->Stop();
}

const char* kUsage =
    "Uso: morva-ecotrace-sim [--port N] [--config ARQUIVO.json] [--log ARQUIVO.jsonl]\n"
    "                        [--answer CAMINHO=STATUS:CORPO] [--delay CAMINHO=MS] [--drop CAMINHO]\n"
    "                        [--fail-first CAMINHO=N]\n"
    "Serviço EcoTrace substituto, só em 127.0.0.1 (porta padrão 18087). Autentica em\n"
    "/Ecotrace/Autenticacao e /auth/get-token; qualquer outro caminho é um recurso que responde\n"
    "{\"success\":true,\"msg\":\"Recebido\"}. O arquivo de configuração tem a forma\n"
    "{\"answers\": {\"/caminho\": {\"status\": 500, \"body\": {...}, \"delayMs\": 0, \"drop\": false,\n"
    "\"failFirst\": 0, \"failStatus\": 500, \"failBody\": {...}}}, \"default\": {...}}.\n"
    "Cada pedido recebido vira uma linha JSON em --log (senhas mascaradas).\n";
}  // namespace

int main(int argc, char** argv) {
  morva::sim::EcoTraceSim sim;
  int port = 18087;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::runtime_error(a + " precisa de um valor");
        return argv[++i];
      };
      auto pathAnd = [&](const std::string& v) {
        const size_t eq = v.find('=');
        if (eq == std::string::npos) throw std::runtime_error("esperado CAMINHO=VALOR: " + v);
        return std::make_pair(v.substr(0, eq), v.substr(eq + 1));
      };
      if (a == "--help" || a == "-h") {
        std::cout << kUsage;
        return 0;
      } else if (a == "--port") {
        port = std::stoi(value());
      } else if (a == "--config") {
        std::ifstream in(value());
        sim.Configure(nlohmann::json::parse(in));
      } else if (a == "--log") {
        sim.SetLogFile(value());
      } else if (a == "--answer") {
        const auto [path, statusAndBody] = pathAnd(value());
        const size_t colon = statusAndBody.find(':');
        morva::sim::Answer ans;
        ans.status = std::stoi(statusAndBody.substr(0, colon));
        ans.body = colon == std::string::npos ? "" : statusAndBody.substr(colon + 1);
        sim.SetAnswer(path, ans);
      } else if (a == "--delay" || a == "--fail-first" || a == "--drop") {
        nlohmann::json cfg;
        if (a == "--drop") {
          cfg["answers"][value()]["drop"] = true;
        } else {
          const auto [path, n] = pathAnd(value());
          cfg["answers"][path][a == "--delay" ? "delayMs" : "failFirst"] = std::stoi(n);
        }
        sim.Configure(cfg);
      } else {
        throw std::runtime_error("opção desconhecida: " + a);
      }
    }
    const int bound = sim.Start(port);
    running = &sim;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::cerr << "morva-ecotrace-sim: ouvindo em http://127.0.0.1:" << bound << "\n";
    sim.Wait();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "morva-ecotrace-sim: " << e.what() << "\n" << kUsage;
    return 2;
  }
}
