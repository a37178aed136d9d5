#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morva::sim {

// How the service answers one path.
struct Answer {
  int status = 200;
  std::string body;
  int delayMs = 0;        // wait before answering (beyond the client's time-out: a time-out)
  bool drop = false;      // close the connection without any answer
  int failFirst = 0;      // the first N requests get failStatus/failBody instead
  int failStatus = 500;
  std::string failBody = "{\"error\":\"Falha simulada\"}";

  // The members present in `j` over `base`: an option given alone keeps the rest of the
  // path's answer (its success body above all).
  static Answer FromJson(const nlohmann::json& j, Answer base);
  static Answer FromJson(const nlohmann::json& j);
};

// The substitute EcoTrace service: authentication at "/Ecotrace/Autenticacao" and
// "/auth/get-token", any other path a resource. Binds to 127.0.0.1 only. The latest requests
// are kept (method, path, query, headers, body) for tests and, with a log file, every request
// is appended to it as a JSON line: the body byte for byte with the values of password
// members masked, as are password query parameters and token headers. A client that stops
// half-way through a request is dropped after the read time-out.
class EcoTraceSim {
 public:
  // PEM files of the certificate and its key: the service speaks HTTPS only.
  struct Tls {
    std::string certificado, chave;
  };
  EcoTraceSim();
  // HTTPS with that certificate; raises std::runtime_error when the files do not load.
  explicit EcoTraceSim(const Tls& tls);
  ~EcoTraceSim();

  // Configuration: {"answers": {"/path": {answer}}, "default": {answer}} (all optional); each
  // answer is merged over the path's current one.
  void Configure(const nlohmann::json& config);
  void SetAnswer(const std::string& path, const Answer& answer);
  void SetLogFile(const std::string& path);
  // Past `maxBytes` the log is renamed LOG.1 (the older ones LOG.2 ... LOG.`keep`, the oldest
  // dropped) and a new one begun; a line is never split.
  void SetLogRotation(size_t maxBytes, int keep);
  // How many requests Requests() keeps (the latest ones).
  void SetHistoryLimit(size_t limit);
  // The longest silence of a client in the middle of a request; before Start.
  void SetReadTimeoutMs(int ms);

  // Listens on the port (0: any free one) and returns it; raises std::runtime_error when the
  // port cannot be bound.
  int Start(int port = 0);
  void Stop();

  std::vector<nlohmann::json> Requests() const;
  void ClearRequests();

  static constexpr size_t kDefaultHistoryLimit = 1000;
  static constexpr size_t kMaxBody = 8u << 20;
  static constexpr size_t kDefaultLogMaxBytes = 10u << 20;
  static constexpr int kDefaultLogKeep = 3;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morva::sim
