#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace morva::sim {

// How the service answers one path.
struct Answer {
  int status = 200;
  std::string body;
  int delayMs = 0;        // wait before answering (beyond the client's time-out: a time-out)
  bool drop = false;      // close the connection without an answer
  int failFirst = 0;      // the first N requests get failStatus/failBody instead
  int failStatus = 500;
  std::string failBody = "{\"error\":\"Falha simulada\"}";

  static Answer FromJson(const nlohmann::json& j);
};

// The substitute EcoTrace service: authentication at "/Ecotrace/Autenticacao" and
// "/auth/get-token", any other path a resource. Binds to 127.0.0.1 only. Every request is
// kept (method, path, query, headers, body) and, with a log file, appended to it as a JSON
// line with passwords masked.
class EcoTraceSim {
 public:
  EcoTraceSim();
  ~EcoTraceSim();

  // Configuration: {"answers": {"/path": {answer}}, "default": {answer}} (all optional).
  void Configure(const nlohmann::json& config);
  void SetAnswer(const std::string& path, const Answer& answer);
  void SetLogFile(const std::string& path) { logFile_ = path; }

  // Listens on the port (0: any free one) and returns it; raises std::runtime_error when the
  // port cannot be bound.
  int Start(int port = 0);
  void Stop();

  std::vector<nlohmann::json> Requests() const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string logFile_;
};

}  // namespace morva::sim
