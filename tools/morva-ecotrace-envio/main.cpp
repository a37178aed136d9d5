// morva-ecotrace-envio: delivers the EcoTrace reports that the "enviar depois" mode keeps in
// MORVA_MAT.ECOTRACE_SAIDA, in order per company, one at a time.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "host/TGlobal_Library.h"
#include "integration/EnviadorEcoTrace.h"
#include "platform/core/TextoExibido.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionParams.h"
#include "tools/opcoes-banco/OpcoesBanco.h"

namespace {

const char* const kUso =
    "Uso: morva-ecotrace-envio SERVIDOR [opções]\n"
    "Envia ao EcoTrace os correlacionamentos guardados pelo modo \"enviar depois\"\n"
    "(MORVA_MAT.ECOTRACE_SAIDA): por empresa, na ordem da data e da sequência de abate, um\n"
    "por vez. Cada linha é tomada (\"enviando\", com prazo), enviada sem transação aberta e\n"
    "só então gravada: o banco nunca espera pelo serviço. Uma falha espera 1 s, 2 s, 4 s ...\n"
    "até 5 min antes de tentar de novo; uma recusa do serviço fica \"recusada\" (veja\n"
    "morva-hostdb ecotrace-fila). Vários podem rodar juntos.\n"
    "  SERVIDOR                sqlite:/caminho/host.db ou postgresql://servidor/banco\n"
    "  --user NOME             login do banco\n"
    "  --password-file ARQ     senha do login (arquivo só do dono; ou $MORVA_DB_PASSWORD)\n"
    "  --intervalo SEGUNDOS    maior espera com a fila vazia (padrão 2; de 0.1 a 60)\n"
    "  --tempo-limite SEGUNDOS o mais que cada pedido ao EcoTrace pode levar (padrão 30; de 1 a\n"
    "                          600); sem resposta nesse tempo, o correlacionamento vai de novo\n"
    "                          depois, e o serviço pode recebê-lo duas vezes\n"
    "  --ate-esvaziar          para quando nenhum correlacionamento aguarda envio\n"
    "  --help, --version\n"
    "SIGTERM ou SIGINT: termina o envio em andamento e para (morto antes, a linha volta à fila\n"
    "quando o prazo vence, ou logo, para o próximo enviador desta máquina). Saída 2: uso\n"
    "errado; 1: falha.\n";

int pipeParar[2] = {-1, -1};
std::atomic<bool> parar{false};

// Sleeps up to `segundos`, waking at once when a stop signal arrives.
void Espera(double segundos) {
  pollfd p{pipeParar[0], POLLIN, 0};
  poll(&p, 1, static_cast<int>(segundos * 1000));
}

}  // namespace

int main(int argc, char** argv) {
  morva::db::ConnectionParams banco;
  double intervalo = 2;
  morva::EnviadorEcoTrace::Opcoes opcoes;
  bool ateEsvaziar = false;
  // A number of seconds in [minimo, maximo], or the option's usage error.
  auto segundos = [](const std::string& v, double minimo, double maximo, const char* erro) {
    size_t usado = 0;
    double n = 0;
    try {
      n = std::stod(v, &usado);
    } catch (const std::exception&) {
      usado = 0;
    }
    if (usado == 0 || usado != v.size() || !(n >= minimo && n <= maximo)) throw std::invalid_argument(erro);
    return n;
  };
  morva::tool::OpcoesBanco opcoesBanco;
  const auto saida = morva::tool::LeLinhaDeComando(
      "morva-ecotrace-envio", kUso, argc, argv,
      [&](morva::tool::Argumentos& args) {
        const std::string& a = args.Atual();
        if (a == "--ate-esvaziar") {
          ateEsvaziar = true;
        } else if (a == "--intervalo") {
          intervalo = segundos(args.Valor(), 0.1, 60, "--intervalo espera segundos entre 0.1 e 60");
        } else if (a == "--tempo-limite") {
          opcoes.tempoLimiteSegundos = segundos(args.Valor(), 1, 600, "--tempo-limite espera segundos entre 1 e 600");
        } else {
          return opcoesBanco.Le(args);
        }
        return true;
      },
      [&] { banco = opcoesBanco.Conexao(); });
  if (saida) return *saida;

  // Stop signals go to one thread of their own, so that an exchange in flight is never
  // interrupted: it ends, its row is written, and the loop stops.
  if (pipe(pipeParar) != 0) return 1;
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  signal(SIGPIPE, SIG_IGN);
  std::thread vigia([&sinais] {
    int sinal = 0;
    sigwait(&sinais, &sinal);
    parar = true;
    const char b = 1;
    (void)!write(pipeParar[1], &b, 1);
  });
  vigia.detach();

  morva::TGlobal_Library library;
  try {
    library.Open(banco, "1");
    library.DBXConnection().Query(
        "SELECT COUNT(*) FROM MORVA_MAT.ECOTRACE_SAIDA WHERE ENVIANDO_POR IS NULL AND ENVIANDO_ATE IS NULL AND 1 = 0");
  } catch (const std::exception& e) {
    std::cerr << "morva-ecotrace-envio: " << morva::TextoExibido(e.what())
              << " (o banco tem a tabela MORVA_MAT.ECOTRACE_SAIDA, com ENVIANDO_POR e ENVIANDO_ATE? veja o README)\n";
    return 1;
  }
  morva::EnviadorEcoTrace enviador(library.DBXConnection(), opcoes);
  std::cerr << "morva-ecotrace-envio: enviando de " << morva::TextoExibido(banco.server) << " como " << enviador.quem()
            << " (tempo limite " << opcoes.tempoLimiteSegundos << " s, prazo de cada envio " << enviador.PrazoSegundos()
            << " s)" << std::endl;
  using R = morva::EnviadorEcoTrace::Resultado;
  while (!parar) {
    morva::EnviadorEcoTrace::Passo p;
    try {
      p = enviador.EnviaProxima();
    } catch (const std::exception& e) {
      // The database: the row waits as before; try again after a pause.
      std::cerr << "morva-ecotrace-envio: falha no banco: " << morva::TextoExibido(e.what()) << std::endl;
      Espera(intervalo);
      continue;
    }
    const std::string qual = "correlacionamento " + std::to_string(p.id) + " (empresa " + std::to_string(p.empresa) + ")";
    switch (p.resultado) {
      case R::Enviada:
        std::cerr << "morva-ecotrace-envio: enviado " << qual << std::endl;
        continue;
      case R::Recusada:
      case R::Incompleta:
        std::cerr << "morva-ecotrace-envio: " << (p.resultado == R::Recusada ? "recusado " : "incompleto ") << qual
                  << ": " << morva::TextoExibido(p.texto) << std::endl;
        continue;
      case R::Falhou:
        // After the report had left: it goes again, and the service may get it twice.
        std::cerr << "morva-ecotrace-envio: " << (p.talvezRecebida ? "sem resposta de " : "falhou ") << qual
                  << (p.talvezRecebida ? std::string(" (") + morva::kTalvezRecebido + ")" : "")
                  << ", nova tentativa em " << p.esperaSegundos << " s: " << morva::TextoExibido(p.texto) << std::endl;
        continue;
      case R::Perdida:
        std::cerr << "morva-ecotrace-envio: resposta não gravada para " << qual << ": "
                  << morva::TextoExibido(p.texto) << std::endl;
        continue;
      case R::Nada:
        break;
    }
    // Nothing due: sleep until the earliest waiting row is due, at most the interval (new rows
    // are seen within it), at least a tenth of a second (a head held by another sender).
    double espera = intervalo;
    try {
      const auto em = enviador.ProximaEm();
      if (!em && ateEsvaziar) break;
      if (em) espera = std::clamp(*em, 0.1, intervalo);
    } catch (const std::exception&) {
    }
    Espera(espera);
  }
  std::cerr << "morva-ecotrace-envio: parado" << std::endl;
  return 0;
}
