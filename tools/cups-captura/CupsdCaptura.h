#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace morva::cupscaptura {

// A cupsd of its own on a Unix socket, running as lp from a temporary folder, with a "capture"
// backend: a queue whose device is capture:<file> appends each job to that file byte for byte.
// Stopped and its folder removed on destruction.
class CupsdCaptura {
 public:
  struct Opcoes {
    // Start of the temporary folder's name under /tmp.
    std::string prefixo = "morva-cups";
    // For long runs: no ceiling on jobs, and no finished job's history or files kept.
    bool semHistorico = false;
  };

  // False where a private cupsd cannot run (it needs root, Debian's cups and the lp user).
  static bool Disponivel();
  // Starts the server; raises MorvaError when it cannot be prepared or does not come up.
  explicit CupsdCaptura(const Opcoes& opcoes);
  ~CupsdCaptura();
  CupsdCaptura(const CupsdCaptura&) = delete;
  CupsdCaptura& operator=(const CupsdCaptura&) = delete;

  const std::string& socket() const { return socket_; }
  bool Aceitando() const;
  // lpadmin against this server with `argumentos` (fixed by the caller); its exit status.
  int Lpadmin(const std::string& argumentos) const;
  // Where a capture named `nome` lands: a file in the server's own output folder.
  std::string Saida(const std::string& nome) const;
  // Adds the enabled raw queue `fila` capturing into Saida(nome); raises MorvaError if refused.
  void AdicionaFila(const std::string& fila, const std::string& nome) const;
  // The bytes captured into Saida(nome) so far.
  std::string Capturado(const std::string& nome) const;
  // The same, once it holds at least `bytes` (queues print asynchronously) or after 10 s.
  std::string Capturado(const std::string& nome, std::size_t bytes) const;

 private:
  void Prepara(const Opcoes& opcoes);
  void Para();
  std::string pasta_, socket_;
  pid_t pid_ = -1;
};

}  // namespace morva::cupscaptura
