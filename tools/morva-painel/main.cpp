// morva-painel: the supervisor's panel, a read-only web service over the host database.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/TextoExibido.h"
#include "tools/morva-painel/ServidorPainel.h"
#include "tools/opcoes-banco/OpcoesBanco.h"

namespace {

// LeLinhaDeComando writes this whole text both for --help and after a usage error, so a new option
// or exit status in main belongs here too.
const char* const kUso =
    "Uso: morva-painel SERVIDOR [opções]\n"
    "O painel do supervisor: os lotes, o ritmo, as anomalias, os últimos registros e os relatos ao\n"
    "EcoTrace de um dia e empresa, num navegador, atualizados sozinhos; só lê o banco.\n"
    "  SERVIDOR                sqlite:/caminho/host.db ou postgresql://servidor/banco\n"
    "  --user NOME             login do banco (basta um login só de leitura)\n"
    "  --password-file ARQ     senha do login (arquivo só do dono; ou $MORVA_DB_PASSWORD)\n"
    "  --listen END:PORTA      onde escutar (padrão 127.0.0.1:18090; 0.0.0.0:18090 para a rede)\n"
    "  --token-file ARQ        pede o token da primeira linha do arquivo (só do dono) a quem abre\n"
    "  --company N             empresa mostrada quando o endereço não diz (padrão 1)\n"
    "  --help, --version\n"
    "SIGTERM ou SIGINT param o serviço. Saída 2: uso errado; 1: falha ao iniciar.\n";

}  // namespace

int main(int argc, char** argv) {
  morva::painel::OpcoesPainel o;
  morva::tool::OpcoesBanco banco;
  std::string tokenArq;
  const auto saida = morva::tool::LeLinhaDeComando(
      "morva-painel", kUso, argc, argv,
      [&](morva::tool::Argumentos& args) {
        const std::string& a = args.Atual();
        if (a == "--listen") {
          morva::painel::LeEndereco(args.Valor(), o.endereco, o.porta);
        } else if (a == "--token-file") {
          tokenArq = args.Valor();
        } else if (a == "--company") {
          const std::string c = args.Valor();
          // The digits-only test is needed because std::stoi alone would read "12x" as 12 and
          // accept a sign. Nine digits at most keep the number within int: 999999999 fits, while a
          // ten-digit 9999999999 would make stoi throw std::out_of_range, which is not a usage
          // error.
          if (c.empty() || c.size() > 9 || c.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("--company espera o código da empresa, um número inteiro");
          o.empresa = std::stoi(c);
        } else {
          // Whatever is left is a database option or the server itself; a false from Le becomes
          // the unknown-option error.
          return banco.Le(args);
        }
        return true;
      },
      [&] {
        // Runs once every argument is read, so options may come in any order. An exception here
        // still becomes an exit status: 2 for a missing server, 1 for a password file that cannot
        // be used.
        o.banco = banco.Conexao();
        if (!tokenArq.empty()) {
          o.token = morva::tool::PrimeiraLinhaPrivada(tokenArq, "o token do painel");
          morva::painel::ConfereToken(o.token);
        }
      });
  if (saida) return *saida;
  // Stop signals are taken by this thread alone (blocked before the server's threads exist).
  sigset_t parar;
  sigemptyset(&parar);
  sigaddset(&parar, SIGTERM);
  sigaddset(&parar, SIGINT);
  sigaddset(&parar, SIGHUP);
  // New threads inherit this mask, so it must be set before Inicia. A stop signal that arrives
  // during start-up stays pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &parar, nullptr);
  morva::painel::ServidorPainel servidorWeb(o);
  int porta = 0;
  try {
    // The port is taken from the result because with port 0 the number is known only after
    // binding.
    porta = servidorWeb.Inicia();
  } catch (const std::exception& e) {
    std::cerr << "morva-painel: " << morva::TextoExibido(e.what()) << "\n";
    return 1;
  }
  const std::string host = o.endereco.find(':') != std::string::npos ? "[" + o.endereco + "]" : o.endereco;
  std::cerr << "morva-painel: ouvindo em http://" << host << ":" << porta << "/"
            << (o.token.empty() ? "" : " (pede o token)") << std::endl;
  int sinal = 0;
  // Sleeps here while the server's own threads answer requests; any of the three blocked signals
  // ends the wait.
  sigwait(&parar, &sinal);
  std::cerr << "morva-painel: parando" << std::endl;
  servidorWeb.Para();
  return 0;
}
