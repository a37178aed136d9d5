#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/http/HttpClient.h"

namespace morva::http {
namespace {

// A peer on a loopback port that answers one request with pieces of raw bytes, each after
// its own pause, then closes: a slow, trickling or broken server as the client meets it.
class RawPeer {
 public:
  struct Piece {
    int pauseMs;
    std::string bytes;
  };

  explicit RawPeer(std::vector<Piece> pieces) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("loopback port");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, pieces = std::move(pieces)] {
      const int peer = accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(peer, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      for (const Piece& p : pieces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(p.pauseMs));
        if (send(peer, p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL) < 0) break;
      }
      close(peer);
    });
  }
  ~RawPeer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n";

TEST(HttpClient, ReadTimeOutCountsFromTheLastByteAndCutAnswersFail) {
  struct Case {
    const char* what;
    std::vector<RawPeer::Piece> pieces;
    bool accepted;
  };
  // Read time-out 500 ms: silences well under it are fine however long the whole answer
  // takes, one longer silence fails, and an answer cut short is never taken as an answer.
  const Case cases[] = {
      {"at once", {{0, kHead + "abcdef"}}, true},
      {"trickled 150 ms apart, 1050 ms in all",
       {{150, "HTTP/1.1 200 OK\r\n"}, {150, "Content-Length: 6\r\nConnection: close\r\n\r\n"}, {150, "ab"},
        {150, "cd"}, {150, "e"}, {150, "f"}, {150, ""}},
       true},
      {"starts 1200 ms late", {{1200, kHead + "abcdef"}}, false},
      {"stops 1200 ms in the middle of the body", {{0, kHead + "abc"}, {1200, "def"}}, false},
      {"cut in the middle of the headers", {{0, "HTTP/1.1 200 OK\r\nContent-Ty"}}, false},
      {"cut before the end of the body", {{0, kHead + "abc"}}, false},
      {"closed without an answer", {}, false},
  };
  for (const Case& c : cases) {
    RawPeer peer(c.pieces);
    HttpClient client;
    client.connectTimeoutMs = 500;
    client.readTimeoutMs = 500;
    if (c.accepted) {
      const HttpResponse r = client.Request("GET", peer.Url());
      EXPECT_EQ(r.status, 200) << c.what;
      EXPECT_EQ(r.body, "abcdef") << c.what;
    } else {
      try {
        client.Request("GET", peer.Url());
        ADD_FAILURE() << c.what << ": accepted";
      } catch (const HttpError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Socket Error # ", 0), 0u) << c.what << ": " << e.what();
        // The request had reached the peer: whoever acts on it must count it as maybe received.
        EXPECT_TRUE(e.Enviado()) << c.what;
      }
    }
  }
}

TEST(HttpClient, APeerThatTricklesForeverIsCutAtTheTotalTimeOut) {
  RawPeer lento({{0, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n"}, {300, "a"}, {300, "b"}, {300, "c"},
                 {300, "d"}, {300, "e"}, {300, "f"}});
  HttpClient client;
  client.readTimeoutMs = 500;    // no silence is long enough to end it
  client.totalTimeoutMs = 1000;  // but the whole takes 1800 ms
  EXPECT_THROW(client.Request("GET", lento.Url()), HttpError);
}

TEST(HttpClient, RefusedOversizedAndInjectedRequestsFail) {
  HttpClient client;
  try {
    client.Request("GET", "http://127.0.0.1:1/");
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Socket Error # ", 0), 0u) << e.what();
    EXPECT_FALSE(e.Enviado());  // refused: nothing was sent
  }
  const std::string body(2 << 20, 'x');
  RawPeer big({{0, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body}});
  HttpClient small;
  small.maxBody = 1 << 20;
  try {
    small.Request("GET", big.Url());
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_NE(std::string(e.what()).find("limite"), std::string::npos) << e.what();
  }
  // A token with a line break never becomes a header of its own: refused before sending.
  HttpClient injected;
  injected.headers = {{"x-access-token", "abc\r\nX-Admin: 1"}};
  EXPECT_THROW(injected.Request("GET", "http://127.0.0.1:1/"), HttpError);
  try {
    injected.Request("GET", "http://127.0.0.1:1/");
  } catch (const HttpError& e) {
    EXPECT_EQ(std::string(e.what()).find("Socket Error"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace morva::http
