/*
 * Runs a small HTTP front door on one polling thread and a pool of answering threads. The loop in
 * Laco alone owns the connections: it accepts, reads heads, writes answers and enforces deadlines,
 * so the connection maps need no lock. A whole request goes to the pool through fila, its answer
 * comes back through prontas under the mutex, and a byte in the pipe wakes the loop to send it.
 * Inicia opens the socket and pipe before starting the threads, and Para stops the loop first,
 * then the pool, and closes the descriptors last.
 */
#include "tools/morva-painel/Portao.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace morva::painel {
namespace {

using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Cabecalho: the head is being read; Atendendo: a thread makes the answer; Enviando: the
// answer is being written; Fechando: written and our side shut, the rest of the input read
// away so that closing does not reset the answer.
enum class Fase { Cabecalho, Atendendo, Enviando, Fechando };

// Touched only by the loop thread. A worker gets copies in a Tarefa and names the connection by
// id, so it never holds a reference into the map.
struct Conexao {
  int fd = -1;
  std::string ip;
  int porta = 0;
  Relogio::time_point aceita, ultimoByte;
  Fase fase = Fase::Cabecalho;
  std::string entrada;
  std::string saida;
  size_t enviado = 0;
};

struct Tarefa {
  uint64_t id = 0;
  std::string pedido, ip;
  int porta = 0;
};

const char* const kDemorou = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Said on a page: an address too long is most often a search pasted whole.
const std::string kGrande = [] {
  // Built once at start-up so that Content-Length is computed from the text. The size is in bytes,
  // as HTTP wants, so an accented letter in UTF-8 counts as two.
  const std::string pagina =
      "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Painel do abate</title></head><body>"
      "<h1>Pedido grande demais</h1><p>O painel aceita pedidos curtos: a busca, até 100 caracteres (um brinco, um "
      "documento, uma etiqueta RFID ou uma data e sequência).</p></body></html>\n";
  return "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/html; charset=utf-8\r\n"
         "Content-Length: " + std::to_string(pagina.size()) + "\r\nConnection: close\r\n\r\n" + pagina;
}();

// Gives the numeric address and sets porta in host byte order. A family other than IPv4 or IPv6
// gives an empty text and port 0. Inicia also uses it just to learn the bound port.
std::string Ip(const sockaddr_storage& a, int& porta) {
  char texto[INET6_ADDRSTRLEN] = "";
  porta = 0;
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, texto, sizeof texto);
    porta = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, texto, sizeof texto);
    porta = ntohs(v6->sin6_port);
  }
  return texto;
}

// The end of a request head (a blank line), or npos.
size_t FimCabecalho(const std::string& s) {
  // The result is the offset just past the blank line: for "GET / HTTP/1.1" and two CRLFs the
  // match is at 14 and the head ends at 18. Bare line feeds are accepted too, when no CRLF pair is
  // found.
  const size_t crlf = s.find("\r\n\r\n");
  if (crlf != std::string::npos) return crlf + 4;
  const size_t lf = s.find("\n\n");
  return lf == std::string::npos ? std::string::npos : lf + 2;
}

}  // namespace

struct Portao::Impl {
  LimitesPortao limites;
  Atendimento atendimento;
  int escuta = -1;
  // Read end, then write end. Both are non-blocking: the loop can drain the pipe until it is
  // empty, and a worker never waits to write to it.
  int acordar[2] = {-1, -1};
  std::thread laco;
  std::atomic<bool> parar{false};
  // Keyed by arrival: the first one of a phase is the one that has waited longest.
  std::map<uint64_t, Conexao> conexoes;
  // Open connections per address. Fecha drops an entry when its count reaches zero, so the map
  // holds only addresses that are connected now.
  std::map<std::string, int> porEndereco;
  // Only grows, even across Para and a new Inicia, so an answer finished late by a stopping worker
  // matches no newer connection.
  uint64_t proxima = 0;
  bool aceitePausado = false;
  Relogio::time_point retomaAceite;

  std::mutex mutex;  // the queue of whole requests and the answers made
  std::condition_variable temTrabalho;
  std::deque<Tarefa> fila;
  std::vector<std::pair<uint64_t, std::string>> prontas;
  bool encerrando = false;
  std::vector<std::thread> atendentes;

  void Acorda() {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(acordar[1], &b, 1);  // a full pipe wakes as well
  }

  // Body of each answering thread. The lock is released while atendimento runs, so a slow answer
  // does not keep the others from taking work. The stop flag is tested before the queue, so
  // waiting requests are dropped on shutdown.
  void Atende() {
    for (;;) {
      Tarefa t;
      {
        std::unique_lock<std::mutex> lock(mutex);
        temTrabalho.wait(lock, [&] { return encerrando || !fila.empty(); });
        if (encerrando) return;
        t = std::move(fila.front());
        fila.pop_front();
      }
      std::string resposta;
      try {
        resposta = atendimento(t.pedido, t.ip, t.porta);
      } catch (...) {
        resposta.clear();  // the connection is closed without an answer
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        prontas.emplace_back(t.id, std::move(resposta));
      }
      // The answer must be in prontas before the wake-up; otherwise the loop could wake, find
      // nothing and go back to sleep.
      Acorda();
    }
  }

  // The one place a connection ends: descriptor, address count and map entry go together. Any
  // Conexao reference to this id is dead afterwards, which is why callers return or move on at
  // once.
  void Fecha(uint64_t id) {
    auto it = conexoes.find(id);
    if (it == conexoes.end()) return;
    close(it->second.fd);
    auto e = porEndereco.find(it->second.ip);
    if (e != porEndereco.end() && --e->second <= 0) porEndereco.erase(e);
    conexoes.erase(it);
  }

  // Closes the connection that has waited longest without sending its whole head, or with its
  // answer all written (from the given address, or any); false when there is none.
  bool Desaloja(const std::string* ip) {
    // Map order is arrival order, so the first match is the oldest. Connections being answered or
    // written to are never evicted. Returning right after Fecha matters, since the erase
    // invalidates the loop's iterator.
    for (auto& [id, c] : conexoes)
      if ((c.fase == Fase::Cabecalho || c.fase == Fase::Fechando) && (!ip || c.ip == *ip)) {
        Fecha(id);
        return true;
      }
    return false;
  }

  void Aceita(Relogio::time_point agora) {
    for (;;) {
      sockaddr_storage a{};
      socklen_t n = sizeof a;
      const int fd = accept4(escuta, reinterpret_cast<sockaddr*>(&a), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // With descriptors or memory exhausted, one evicted connection frees enough to try the
        // same accept again.
        if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) && Desaloja(nullptr))
          continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          // Out of descriptors with nothing to let go: the pending ones wait a moment.
          aceitePausado = true;
          retomaAceite = agora + milliseconds(100);
        }
        return;
      }
      Conexao c;
      c.fd = fd;
      c.ip = Ip(a, c.porta);
      auto e = porEndereco.find(c.ip);
      // The address limit is tested first, and its eviction also lowers the total: at 256
      // connections with 32 from this address, one eviction leaves 255 and the second test passes.
      // Desaloja may erase the entry behind e, so the count is looked up afresh below.
      if ((e != porEndereco.end() && e->second >= limites.maxPorEndereco && !Desaloja(&c.ip)) ||
          (static_cast<int>(conexoes.size()) >= limites.maxConexoes && !Desaloja(nullptr))) {
        close(fd);
        continue;
      }
      c.aceita = c.ultimoByte = agora;
      ++porEndereco[c.ip];
      conexoes.emplace(proxima++, std::move(c));
    }
  }

  // Answers at once with a short text of ours and closes after it.
  void RespondeJa(Conexao& c, const char* resposta) {
    c.fase = Fase::Enviando;
    c.saida = resposta;
    c.enviado = 0;
  }

  // Reads until the socket is empty, the head is whole or the connection ends. Bytes that arrived
  // after the blank line stay in the request text handed on.
  void Le(uint64_t id, Conexao& c, Relogio::time_point agora) {
    char buf[4096];
    for (;;) {
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n == 0) return Fecha(id);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        return Fecha(id);
      }
      c.ultimoByte = agora;
      if (c.fase == Fase::Fechando) continue;  // read away
      c.entrada.append(buf, static_cast<size_t>(n));
      const size_t fim = FimCabecalho(c.entrada);
      if (fim == std::string::npos && c.entrada.size() < limites.maxCabecalho) continue;
      // Two cases: the limit reached with no blank line yet, or a blank line found beyond the
      // limit because the last read of up to 4096 bytes ran past it.
      if (fim == std::string::npos || fim > limites.maxCabecalho) return RespondeJa(c, kGrande.c_str());
      c.fase = Fase::Atendendo;
      {
        std::lock_guard<std::mutex> lock(mutex);
        fila.push_back(Tarefa{id, std::move(c.entrada), c.ip, c.porta});
      }
      c.entrada.clear();
      temTrabalho.notify_one();
      return;
    }
  }

  // Sends as much as the socket takes. When it is full, enviado keeps the position and the next
  // POLLOUT resumes there. After the last byte only the sending side is shut, so the client sees
  // the end while its remaining input is still read.
  void Escreve(uint64_t id, Conexao& c, Relogio::time_point agora) {
    while (c.enviado < c.saida.size()) {
      const ssize_t n = send(c.fd, c.saida.data() + c.enviado, c.saida.size() - c.enviado, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        return Fecha(id);
      }
      c.enviado += static_cast<size_t>(n);
      c.ultimoByte = agora;
    }
    c.saida.clear();
    shutdown(c.fd, SHUT_WR);
    c.fase = Fase::Fechando;
  }

  Relogio::time_point Prazo(const Conexao& c) const {
    switch (c.fase) {
      case Fase::Cabecalho:
        // The head deadline does not move with new bytes, so sending slowly gains no time. With
        // the default limits, a last byte at 2 s expires at 7 s, and one at 8 s expires at 10 s,
        // not 13.
        return std::min(c.aceita + limites.prazoCabecalho, c.ultimoByte + limites.prazoOcioso);
      case Fase::Atendendo:
        // While a worker holds the request the client is not the one being waited for, so no
        // deadline applies.
        return Relogio::time_point::max();
      case Fase::Enviando:
      case Fase::Fechando:
        break;
    }
    return c.ultimoByte + limites.prazoOcioso;
  }

  void RecebeProntas(Relogio::time_point agora) {
    std::vector<std::pair<uint64_t, std::string>> feitas;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Swapping keeps the lock short: the socket writes below happen without it.
      feitas.swap(prontas);
    }
    for (auto& [id, resposta] : feitas) {
      auto it = conexoes.find(id);
      if (it == conexoes.end()) continue;
      if (resposta.empty()) {
        Fecha(id);
        continue;
      }
      Conexao& c = it->second;
      c.fase = Fase::Enviando;
      c.saida = std::move(resposta);
      c.enviado = 0;
      c.ultimoByte = agora;
      Escreve(id, c, agora);
    }
  }

  void Vencidas(Relogio::time_point agora) {
    // Ids are gathered first because Fecha erases from the map being walked.
    std::vector<uint64_t> vencidas;
    for (auto& [id, c] : conexoes)
      if (Prazo(c) <= agora) vencidas.push_back(id);
    for (uint64_t id : vencidas) {
      Conexao& c = conexoes.at(id);
      // A client that began a request is told why it is closed, once and without waiting.
      if (c.fase == Fase::Cabecalho && !c.entrada.empty()) {
        [[maybe_unused]] const ssize_t n = send(c.fd, kDemorou, std::strlen(kDemorou), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      Fecha(id);
    }
  }

  void Laco() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    while (!parar) {
      auto agora = Relogio::now();
      fds.clear();
      ids.clear();
      fds.push_back({acordar[0], POLLIN, 0});
      const bool escutando = !aceitePausado || agora >= retomaAceite;
      if (escutando) {
        aceitePausado = false;
        fds.push_back({escuta, POLLIN, 0});
      }
      // Index in fds of the first connection: 2 while listening, 1 while accepting is paused. ids
      // runs parallel to fds from here on.
      const size_t primeira = fds.size();
      auto prazo = agora + milliseconds(aceitePausado ? 100 : 1000);
      for (auto& [id, c] : conexoes) {
        prazo = std::min(prazo, Prazo(c));
        const short eventos = c.fase == Fase::Enviando ? POLLOUT : c.fase == Fase::Atendendo ? 0 : POLLIN;
        // Left out of the poll altogether, because poll reports a hang-up even with no events
        // asked for and the loop would spin until the answer is ready.
        if (eventos == 0) continue;
        fds.push_back({c.fd, eventos, 0});
        ids.push_back(id);
      }
      // The cast drops fractions, so one is added: 2.7 ms left becomes 3, and a remainder under 1
      // ms does not turn into a busy loop. A deadline already past is clamped to 0.
      const auto espera = std::chrono::duration_cast<milliseconds>(prazo - agora).count() + 1;
      if (poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(espera, 0, 1000))) < 0 &&
          errno != EINTR)
        break;
      if (parar) break;
      agora = Relogio::now();
      // The pipe is drained before the answers are taken. One added after the swap then leaves its
      // byte behind and wakes the next poll.
      if (fds[0].revents) {
        char b[64];
        while (read(acordar[0], b, sizeof b) > 0) {
        }
      }
      RecebeProntas(agora);
      for (size_t i = primeira; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        auto it = conexoes.find(ids[i - primeira]);
        if (it == conexoes.end()) continue;
        Conexao& c = it->second;
        if (c.fase == Fase::Enviando)
          Escreve(it->first, c, agora);
        else if (c.fase != Fase::Atendendo)
          Le(it->first, c, agora);
      }
      // New connections after the ones already here: a slot they take is one no one was using.
      if (escutando && fds[1].revents) Aceita(agora);
      Vencidas(agora);
    }
    while (!conexoes.empty()) Fecha(conexoes.begin()->first);
  }
};

Portao::Portao(LimitesPortao limites, Atendimento atendimento) : impl_(std::make_unique<Impl>()) {
  impl_->limites = limites;
  impl_->atendimento = std::move(atendimento);
}

Portao::~Portao() { Para(); }

int Portao::Inicia(const std::string& endereco, int porta) {
  // Port 0 lets the system choose, which is why the real port is read back after binding. Each
  // address the name resolves to is tried until one can be listened on.
  addrinfo dica{};
  dica.ai_family = AF_UNSPEC;
  dica.ai_socktype = SOCK_STREAM;
  dica.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* lista = nullptr;
  const std::string servico = std::to_string(porta);
  const std::string erro = "Não foi possível escutar em " + endereco + ":" + servico +
                           " (porta em uso ou endereço que não é desta máquina)";
  if (getaddrinfo(endereco.c_str(), servico.c_str(), &dica, &lista) != 0) throw std::runtime_error(erro);
  int fd = -1;
  for (addrinfo* a = lista; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // SO_REUSEADDR alone: a port another process listens on is refused, not shared.
    const int sim = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(lista);
  if (fd < 0) throw std::runtime_error(erro);
  sockaddr_storage local{};
  socklen_t n = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n);
  int ligada = 0;
  Ip(local, ligada);
  if (pipe2(impl_->acordar, O_NONBLOCK | O_CLOEXEC) != 0) {
    close(fd);
    throw std::runtime_error(erro);
  }
  impl_->escuta = fd;
  impl_->parar = false;
  impl_->encerrando = false;
  // At least one worker, or whole requests would sit in the queue with no deadline.
  for (int i = 0; i < std::max(1, impl_->limites.atendentes); ++i)
    impl_->atendentes.emplace_back([this] { impl_->Atende(); });
  impl_->laco = std::thread([this] { impl_->Laco(); });
  return ligada;
}

void Portao::Para() {
  // Makes a second call, or the destructor of a gate that never started, do nothing.
  if (!impl_->laco.joinable()) return;
  impl_->parar = true;
  impl_->Acorda();
  // The loop is joined first: after that nothing adds to the queue, and the connections are
  // already closed.
  impl_->laco.join();
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->encerrando = true;
    impl_->fila.clear();
    impl_->prontas.clear();
  }
  impl_->temTrabalho.notify_all();
  // Workers finishing an answer still write to the pipe, so its ends are closed only after every
  // one has been joined.
  for (std::thread& t : impl_->atendentes) t.join();
  impl_->atendentes.clear();
  close(impl_->escuta);
  close(impl_->acordar[0]);
  close(impl_->acordar[1]);
  impl_->escuta = impl_->acordar[0] = impl_->acordar[1] = -1;
}

}  // namespace morva::painel
