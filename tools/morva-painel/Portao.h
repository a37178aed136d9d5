#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace morva::painel {

// What a client may hold before its request is read whole. A client that has not sent its
// whole request head holds no thread, only a slot: one thread waits for every such client.
struct LimitesPortao {
  std::chrono::milliseconds prazoCabecalho{10000};  // from the connection to the end of the head
  std::chrono::milliseconds prazoOcioso{5000};      // no byte either way: the connection is closed
  int maxConexoes = 256;                            // in all
  int maxPorEndereco = 32;                          // from one address
  size_t maxCabecalho = 16 * 1024;                  // bytes of a request head
  int atendentes = 8;                               // threads that answer whole requests
};

// Answers one whole request (its head, as the client sent it) with the bytes of the whole
// answer. Runs on one of the gate's answering threads.
using Atendimento = std::function<std::string(const std::string& pedido, const std::string& ip, int porta)>;

// The panel's listening socket: accepts connections, reads each request head within its
// deadline, hands whole requests to the answering threads and writes the answers back, one
// request per connection. When the slots are full (in all or for one address), the connection
// that has waited longest without sending its head (or after its answer) gives its slot to
// the new one.
class Portao {
 public:
  Portao(LimitesPortao limites, Atendimento atendimento);
  ~Portao();
  Portao(const Portao&) = delete;
  Portao& operator=(const Portao&) = delete;

  // Binds ADDR:PORT (0: any free port) and serves on a thread of its own; gives the port.
  // Raises std::runtime_error when the address cannot be bound.
  int Inicia(const std::string& endereco, int porta);
  // Stops accepting, closes every connection and waits for the answers being made.
  void Para();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morva::painel
