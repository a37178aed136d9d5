// The panel's gate: what a client that never finishes its request may hold, on loopback, with
// deadlines short enough for a test.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/morva-painel/Portao.h"

namespace morva {
namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

int Conecta(int porta) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ADD_FAILURE() << "connect: " << errno;
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

void Envia(int fd, const std::string& s) { send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

// What the server sent until it closed, read for at most `limite`; fechou tells whether it did.
std::string LeAteFechar(int fd, std::chrono::milliseconds limite, bool& fechou) {
  std::string out;
  fechou = false;
  const auto fim = Relogio::now() + limite;
  while (Relogio::now() < fim) {
    pollfd p{fd, POLLIN, 0};
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
    if (poll(&p, 1, static_cast<int>(std::max<long long>(resta, 0))) <= 0) break;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      fechou = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Closed by the server already (nothing waits: a FIN on loopback is there at once).
bool Fechada(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char b;
  return recv(fd, &b, 1, MSG_PEEK) <= 0;
}

class PortaoTeste : public ::testing::Test {
 protected:
  void Inicia(painel::LimitesPortao l) {
    portao_ = std::make_unique<painel::Portao>(l, [](const std::string& pedido, const std::string& ip, int) {
      const std::string corpo = ip + " " + pedido.substr(0, pedido.find('\r'));
      return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\nConnection: close\r\n\r\n" +
             corpo;
    });
    porta_ = portao_->Inicia("127.0.0.1", 0);
  }
  void TearDown() override {
    for (int fd : fds_) close(fd);
    if (portao_) portao_->Para();
  }
  int Abre() {
    const int fd = Conecta(porta_);
    fds_.push_back(fd);
    return fd;
  }
  std::unique_ptr<painel::Portao> portao_;
  int porta_ = 0;
  std::vector<int> fds_;
};

TEST_F(PortaoTeste, AWholeRequestIsAnsweredAndTheConnectionClosed) {
  Inicia({});
  const int fd = Abre();
  Envia(fd, "GET /api/versao HTTP/1.1\r\nHost: x\r\n\r\n");
  bool fechou = false;
  const std::string r = LeAteFechar(fd, 2s, fechou);
  EXPECT_TRUE(fechou);
  EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r;
  EXPECT_NE(r.find("127.0.0.1 GET /api/versao HTTP/1.1"), std::string::npos) << r;
}

// Each kind of client that never finishes its head is closed within its deadline, whatever it
// does meanwhile, and told why when it had begun a request.
TEST_F(PortaoTeste, ClientsThatNeverFinishTheirHeadAreClosedInTime) {
  painel::LimitesPortao l;
  l.prazoCabecalho = 400ms;
  l.prazoOcioso = 250ms;
  l.maxCabecalho = 2048;
  Inicia(l);
  const struct {
    const char* nome;
    std::string inicio;          // sent at once
    std::string aCada50ms;       // then sent every 50 ms
    const char* resposta;        // what the server says before closing ("" nothing)
    std::chrono::milliseconds ate;  // closed by then
  } casos[] = {
      {"idle", "", "", "", 600ms},
      {"idle after a line", "GET / HTTP/1.1\r\n", "", "HTTP/1.1 408", 600ms},
      {"one header line every 50 ms", "GET / HTTP/1.1\r\n", "X-A: b\r\n", "HTTP/1.1 408", 700ms},
      {"one byte every 50 ms", "", "G", "HTTP/1.1 408", 700ms},
      {"a head too large", "GET / HTTP/1.1\r\nX: " + std::string(4000, 'a'), "", "HTTP/1.1 431", 300ms},
  };
  for (const auto& c : casos) {
    const int fd = Abre();
    const auto t0 = Relogio::now();
    Envia(fd, c.inicio);
    std::string lido;
    bool fechou = false;
    while (!fechou && Relogio::now() - t0 < c.ate + 500ms) {
      lido += LeAteFechar(fd, 50ms, fechou);
      if (!fechou && !c.aCada50ms.empty()) Envia(fd, c.aCada50ms);
    }
    const auto levou = Relogio::now() - t0;
    EXPECT_TRUE(fechou) << c.nome;
    EXPECT_LE(levou, c.ate) << c.nome;
    EXPECT_EQ(lido.rfind(c.resposta, 0), 0u) << c.nome << ": " << lido;
  }
}

// When the slots are full, the client that has waited longest without a whole head makes room
// for the new one, which is answered; the cap holds per address and in all.
TEST_F(PortaoTeste, FullSlotsGoToTheNewestClientNotTheOldestIdleOne) {
  const struct {
    int porEndereco, total;
  } casos[] = {{4, 100}, {100, 4}};
  for (const auto& c : casos) {
    painel::LimitesPortao l;
    l.maxPorEndereco = c.porEndereco;
    l.maxConexoes = c.total;
    Inicia(l);
    std::vector<int> ociosas;
    for (int i = 0; i < 10; ++i) ociosas.push_back(Abre());
    const int nova = Abre();
    Envia(nova, "GET /nova HTTP/1.1\r\n\r\n");
    bool fechou = false;
    EXPECT_NE(LeAteFechar(nova, 2s, fechou).find("GET /nova"), std::string::npos);
    // Each newer one took the slot of the oldest: only the three newest idle ones are left.
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(Fechada(ociosas[static_cast<size_t>(i)]), i < 7) << "idle connection " << i << " of case "
                                                                 << c.porEndereco << "/" << c.total;
    portao_->Para();
  }
}

}  // namespace
}  // namespace morva
