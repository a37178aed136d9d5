/*
 * Tests the EcoTrace simulator over real loopback connections, and its masking functions directly.
 * The fixture starts a fresh service on a port the service reports back; tests then configure
 * answers, send requests through HttpClient or a raw socket, and look at the replies, the kept
 * requests and the log file. The kept requests hold what was sent, while the log holds the masked
 * form. Separate tests cover clients that stall and ports that are already taken.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/http/HttpClient.h"
#include "tools/morva-ecotrace-sim/EcoTraceSim.h"
#include "tools/morva-ecotrace-sim/Masking.h"

namespace morva::sim {
namespace {

using nlohmann::json;

// A client speaking raw bytes, to see exactly what the service writes back.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // After 30 seconds read fails with a timeout error, which ReadToEnd reports as false.
    timeval guard{30, 0};  // only so that a broken service fails the test instead of hanging it
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    // The result is kept rather than checked here; after a failed connect, Send returns false and
    // the test's assertion stops it.
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { close(fd_); }
  // A partial write counts as failure, since the tests rely on the service getting exactly these
  // bytes.
  bool Send(const std::string& bytes) {
    return connected_ && write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Everything the service writes until it closes; false when it did not close.
  bool ReadToEnd(std::string& out) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n == 0) return true;
      // A reset counts as closed too: TCP may send one when the peer closes with unread data. A
      // timeout gives false. Bytes received earlier stay in out either way.
      if (n < 0) return errno == ECONNRESET;
      out.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

class EcoTraceSimTest : public ::testing::Test {
 protected:
  // Start without a port returns the one in use, so tests need not agree on a fixed number.
  void SetUp() override { port_ = sim_.Start(); }
  http::HttpResponse Post(const std::string& path, const std::string& body = "{}") {
    http::HttpClient c;
    c.readTimeoutMs = 10000;
    return c.Request("POST", "http://127.0.0.1:" + std::to_string(port_) + path, body);
  }
  EcoTraceSim sim_;
  int port_ = 0;
};

TEST_F(EcoTraceSimTest, DropClosesTheConnectionWithoutAnyAnswer) {
  // The braces build {"answers": {"/api/x": {"drop": true}}}: options are keyed by request path.
  sim_.Configure({{"answers", {{"/api/x", {{"drop", true}}}}}});
  RawClient c(port_);
  // The declared length 2 matches the body "{}", so the request is complete and the close is not
  // due to waiting for more.
  ASSERT_TRUE(c.Send("POST /api/x HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\n{}"));
  std::string answer;
  EXPECT_TRUE(c.ReadToEnd(answer));
  EXPECT_EQ(answer, "");
  // The dropped request is still recorded, so a test can tell that it arrived.
  EXPECT_EQ(sim_.Requests().size(), 1u);
}

TEST_F(EcoTraceSimTest, DelayAndFailFirstKeepThePathsSuccessBody) {
  struct Case {
    const char* path;
    json option;
    int failures;
    const char* body;
  };
  // A path set only to delay or fail must afterwards answer with its own success body. With
  // failFirst 2, the first two requests get status 500 and the third gets 200 with the token.
  const Case cases[] = {
      {"/Ecotrace/Autenticacao", {{"delayMs", 1}}, 0, R"({"token":"token-ecotrace"})"},
      {"/auth/get-token", {{"failFirst", 2}}, 2, R"({"token":"token-ia"})"},
      {"/api/EnviaClassificacaoAbate", {{"failFirst", 1}, {"delayMs", 1}}, 1, R"({"success":true,"msg":"Recebido"})"},
  };
  for (const Case& c : cases) {
    // Configured anew for each case, before the requests that count towards its failures.
    sim_.Configure({{"answers", {{c.path, c.option}}}});
    for (int i = 0; i < c.failures; ++i) EXPECT_EQ(Post(c.path).status, 500) << c.path;
    const http::HttpResponse ok = Post(c.path);
    EXPECT_EQ(ok.status, 200) << c.path;
    EXPECT_EQ(ok.body, c.body) << c.path;
  }
}

TEST(EcoTraceSimMasking, PasswordsAreMaskedByNameAnywhereAndTheRestIsKeptByteForByte) {
  struct Case {
    const char* body;
    const char* logged;
  };
  const Case cases[] = {
      {R"({"cnpj":"1","email":"a@b","password":"s3nh@"})", R"({"cnpj":"1","email":"a@b","password":"***"})"},
      {"{ \"PassWord\" :\t\"x\\\"y\" ,\n \"n\": 1.50 }", "{ \"PassWord\" :\t\"***\" ,\n \"n\": 1.50 }"},
      {R"([{"a":[{"SENHA":123}]},{"b":{"c":{"password":{"x":[1,"]"]}}}}])",
       R"([{"a":[{"SENHA":"***"}]},{"b":{"c":{"password":"***"}}}])"},
      {R"({"pass\u0077ord":"x","passwords":"kept","note":"password"})",
       R"({"pass\u0077ord":"***","passwords":"kept","note":"password"})"},
      {"não é JSON: password", "não é JSON: password"},
      {R"({"password":)", R"({"password":)"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskJsonSecrets(c.body), c.logged) << c.body;
  // Query names are decoded before comparing, so pass%77ord matches but is written back as it
  // came. An empty value becomes *** as well.
  EXPECT_EQ(MaskQuerySecrets("email=a&Password=x&senha=&pass%77ord=y&sideNr=1"),
            "email=a&Password=***&senha=***&pass%77ord=***&sideNr=1");
}

TEST(EcoTraceSimMasking, DepthCostsNothingExtra) {
  // Each round opens an object and an array, 400000 levels in all; a masker that called itself for
  // each level would risk running out of stack.
  const size_t depth = 200000;
  std::string body, expected;
  for (size_t i = 0; i < depth; ++i) body += "{\"a\":[";
  expected = body;
  body += "{\"Senha\":\"x\"}";
  expected += "{\"Senha\":\"***\"}";
  // Closes the levels in reverse order, array before object, so the text is well-formed JSON.
  for (size_t i = 0; i < depth; ++i) {
    body += "]}";
    expected += "]}";
  }
  EXPECT_EQ(MaskJsonSecrets(body), expected);
}

TEST_F(EcoTraceSimTest, TheLogHoldsEachRequestAsReceivedWithSecretsMasked) {
  const std::string log = testing::TempDir() + "/ecotrace-sim-log.jsonl";
  // The name is the same in each run and an existing log is kept, so leftover lines would upset
  // the count of three.
  std::remove(log.c_str());
  sim_.SetLogFile(log);
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "[";
  deep += R"({"password":"p"})";
  for (int i = 0; i < 20000; ++i) deep += "]";
  // The leading space and uneven spacing show whether the log keeps the received text or a
  // re-serialised form.
  const std::string body = " {\"email\":\"a@b\", \"PASSWORD\":\"s3nh@\", \"nome\":\"João\"}";
  http::HttpClient c;
  c.headers = {{"x-access-token", "tok"}, {"Authorization", "Bearer tok"}, {"Accept", "*/*"}, {"Content-Type", "application/json"}};
  c.Request("POST", "http://127.0.0.1:" + std::to_string(port_) + "/api/a?id=1&senha=s", body);
  c.Request("POST", "http://127.0.0.1:" + std::to_string(port_) + "/api/b", deep);
  // The length is given because the body holds a zero byte, at which a plain C string would end.
  c.Request("POST", "http://127.0.0.1:" + std::to_string(port_) + "/api/c", std::string("\xff\x00{", 3));
  std::ifstream in(log);
  std::string line;
  std::vector<json> lines;
  while (std::getline(in, line)) lines.push_back(json::parse(line));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["body"], " {\"email\":\"a@b\", \"PASSWORD\":\"***\", \"nome\":\"João\"}");
  EXPECT_EQ(lines[0]["query"], "id=1&senha=***");
  EXPECT_EQ(lines[0]["headers"]["x-access-token"], "***");
  EXPECT_EQ(lines[0]["headers"]["Authorization"], "***");
  EXPECT_EQ(lines[0]["headers"]["Accept"], "*/*");
  // Only the size is compared for the deep body: one character of password became three asterisks,
  // hence two more.
  EXPECT_EQ(lines[1]["body"].get<std::string>().size(), deep.size() + 2);  // "p" became "***"
  // The bytes ff 00 7b are not valid UTF-8, which a JSON string requires, so the log carries them
  // as Base64 under another key.
  EXPECT_EQ(lines[2]["bodyBase64"], "/wB7");
  // the requests kept for tests are the ones sent, unmasked
  EXPECT_EQ(sim_.Requests()[0]["body"], body);
}

// The log is its owner's alone, whether the service makes it or finds it open to others; what
// it held is kept.
TEST_F(EcoTraceSimTest, TheLogIsOwnerOnly) {
  const std::string log = testing::TempDir() + "/ecotrace-sim-modo-" + std::to_string(getpid()) + ".jsonl";
  // -1 stands for no file beforehand; the other two values are the modes of a file that already
  // exists.
  for (const int modo : {-1, 0644, 0666}) {
    std::remove(log.c_str());
    if (modo >= 0) {
      std::ofstream(log) << "{}\n";
      // Set explicitly, because the mode of a newly created file also depends on the process's
      // umask.
      ASSERT_EQ(chmod(log.c_str(), static_cast<mode_t>(modo)), 0);
    }
    // The path was removed or replaced since the last round, so the log must be set again to reach
    // the new file.
    sim_.SetLogFile(log);
    Post("/api/modo");
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << modo;
    std::ifstream in(log);
    std::string tudo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind from position 0 tests for a prefix: the old line "{}" must still come first, with the
    // new record starting right after its line break.
    EXPECT_EQ(tudo.rfind(modo >= 0 ? "{}\n{" : "{", 0), 0u) << tudo;
    EXPECT_NE(tudo.find("/api/modo"), std::string::npos) << tudo;
  }
  std::remove(log.c_str());
}

// Past its size the log is rotated: the newest requests in LOG, then LOG.1, LOG.2; older ones
// dropped; every file owner-only and made of whole lines.
TEST_F(EcoTraceSimTest, TheLogRotatesPastItsSizeKeepingAFewOldFiles) {
  const std::string log = testing::TempDir() + "/ecotrace-sim-giro-" + std::to_string(getpid()) + ".jsonl";
  // The .3 file is removed as well, since its absence is checked at the end.
  for (const char* sufixo : {"", ".1", ".2", ".3"}) std::remove((log + sufixo).c_str());
  sim_.SetLogFile(log);
  constexpr size_t kMaximo = 1500;
  // At most 1500 bytes per file and two old files, small enough for twenty requests to push the
  // first ones out.
  sim_.SetLogRotation(kMaximo, 2);
  // Counting from 100 gives each path three digits, /api/giro100 to /api/giro119.
  for (int i = 0; i < 20; ++i) Post("/api/giro" + std::to_string(100 + i));
  std::vector<int> vistos;  // oldest file first
  for (const char* sufixo : {".2", ".1", ""}) {
    const std::string arquivo = log + sufixo;
    struct stat st {};
    ASSERT_EQ(stat(arquivo.c_str(), &st), 0) << arquivo;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << arquivo;
    // The limit holds for the current file as well as the old ones, so a record may not push a
    // file beyond it.
    EXPECT_LE(static_cast<size_t>(st.st_size), kMaximo) << arquivo;
    std::ifstream in(arquivo);
    int linhas = 0;
    for (std::string linha; std::getline(in, linha); ++linhas) {
      const nlohmann::json j = nlohmann::json::parse(linha);  // whole lines only
      // "/api/giro" has nine characters, so "/api/giro107" gives 107.
      vistos.push_back(std::stoi(j["path"].get<std::string>().substr(9)));
    }
    EXPECT_GT(linhas, 0) << arquivo;
  }
  EXPECT_FALSE(std::filesystem::exists(log + ".3"));
  // The newest requests, in order, none twice, the last one last.
  ASSERT_FALSE(vistos.empty());
  EXPECT_EQ(vistos.back(), 119);
  // Steps of exactly one across the joined files rule out a request lost or repeated at a
  // rotation.
  for (size_t i = 1; i < vistos.size(); ++i) EXPECT_EQ(vistos[i], vistos[i - 1] + 1);
  EXPECT_GT(vistos.front(), 100);  // the oldest were dropped
  for (const char* sufixo : {"", ".1", ".2"}) std::remove((log + sufixo).c_str());
}

TEST_F(EcoTraceSimTest, OnlyTheLatestRequestsAreKept) {
  // With room for two, the third request pushes out the first, and the rest keep their order.
  sim_.SetHistoryLimit(2);
  for (const char* path : {"/api/1", "/api/2", "/api/3"}) Post(path);
  const auto kept = sim_.Requests();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["path"], "/api/2");
  EXPECT_EQ(kept[1]["path"], "/api/3");
}

TEST(EcoTraceSimTimeouts, AClientThatStopsHalfWayIsDroppedAndTheOthersAreServed) {
  EcoTraceSim sim;
  // Far below the raw client's 30 second guard, so the close seen at the end comes from the
  // service.
  sim.SetReadTimeoutMs(200);
  const int port = sim.Start();
  RawClient half(port);
  // Announces 100 bytes but sends five, which leaves the service waiting for the rest.
  ASSERT_TRUE(half.Send("POST /api/x HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n{\"a\":"));
  http::HttpClient other;
  other.readTimeoutMs = 10000;
  EXPECT_EQ(other.Request("GET", "http://127.0.0.1:" + std::to_string(port) + "/api/y").status, 200);
  std::string answer;
  EXPECT_TRUE(half.ReadToEnd(answer));  // closed by the service, not by the guard
  // Only the complete GET counts; the half request is not recorded.
  EXPECT_EQ(sim.Requests().size(), 1u);
}

// A socket of another process already listening on a port; with `sharePort` it asks for
// SO_REUSEPORT, as a second service would.
class OtherListener {
 public:
  explicit OtherListener(bool sharePort) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    const int yes = 1;
    // The option has to be set before bind to have effect.
    if (sharePort) setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The address has port 0, so the kernel picks a free one, and getsockname writes it back into
    // a for port() to report.
    listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
                 getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    port_ = ntohs(a.sin_port);
  }
  ~OtherListener() { close(fd_); }
  bool listening() const { return listening_; }
  int port() const { return port_; }

 private:
  int fd_;
  bool listening_ = false;
  int port_ = 0;
};

TEST(EcoTraceSimPort, APortAnotherProcessListensOnIsRefused) {
  // Both kinds matter: where sockets all ask for SO_REUSEPORT, the system can let them listen on
  // one port, so a successful bind alone would not show that the port is taken.
  for (const bool sharePort : {false, true}) {
    OtherListener other(sharePort);
    ASSERT_TRUE(other.listening());
    EcoTraceSim sim;
    // Caught by hand rather than with EXPECT_THROW, because the message must name the address and
    // port in use.
    try {
      sim.Start(other.port());
      ADD_FAILURE() << "started on a port in use, SO_REUSEPORT " << sharePort;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(other.port()) +
                                           ": a porta já está em uso por outro processo"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(EcoTraceSimPort, ASecondServiceOnTheSamePortIsRefusedAndTheFirstKeepsAnswering) {
  EcoTraceSim first;
  const int port = first.Start();
  EcoTraceSim second;
  EXPECT_THROW(second.Start(port), std::runtime_error);
  http::HttpClient c;
  c.readTimeoutMs = 10000;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.Request("GET", "http://127.0.0.1:" + std::to_string(port) + "/api/x").status, 200);
  // All four requests must have reached the first service; a port shared by both could have spread
  // the connections between them.
  EXPECT_EQ(first.Requests().size(), 4u);
  // Once the first has stopped, the port is free again at once.
  first.Stop();
  // The refused service must still be able to start after its failed attempt, and on exactly the
  // port asked for.
  EXPECT_EQ(second.Start(port), port);
}

}  // namespace
}  // namespace morva::sim
