#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/MorvaError.h"

namespace morva::http {

struct HttpResponse {
  long status = 0;
  std::string body;
};

// A request that got no HTTP answer. Failures of the connection itself (refused, unresolved,
// timed out, cut, a certificate or TLS handshake refused) have a text beginning
// "Socket Error # "; others keep curl's text. Causa() says what happened in Portuguese, with
// the address concerned ("conexão recusada em 127.0.0.1:18087").
class HttpError : public MorvaError {
 public:
  explicit HttpError(const std::string& message, std::string causa = {}, bool enviado = false)
      : MorvaError(message), causa_(causa.empty() ? message : std::move(causa)), enviado_(enviado) {}
  const std::string& Causa() const { return causa_; }
  // The request had left when the failure came (a time-out or a cut while waiting for the
  // answer): the peer may have received it and acted on it.
  bool Enviado() const { return enviado_; }

 private:
  std::string causa_;
  bool enviado_ = false;
};

// One HTTP(S) client: custom headers, GET/POST/PUT with UTF-8 bodies, connect and read
// time-outs, certificates verified. Any status is an answer (never raised).
class HttpClient {
 public:
  HttpClient();
  std::vector<std::pair<std::string, std::string>> headers;
  long connectTimeoutMs = 1000;
  long readTimeoutMs = 1000;  // the longest silence once connected, counted from the last byte
  // The whole exchange at most: a peer that trickles a byte before each silence runs out
  // cannot hold a caller (and a database transaction waiting on it) without end.
  long totalTimeoutMs = 3000;
  size_t maxBody = 16u << 20;  // an answer larger than this is cut off as a failure

  // Raises HttpError when no answer came.
  HttpResponse Request(const std::string& method, const std::string& url, const std::string& body = {});

  // Called every 50 ms or so while any request waits (a screen repaints in the meantime); what
  // it raises is dropped. Empty: nothing is called.
  static void SetWaitCallback(std::function<void()> callback);
};

}  // namespace morva::http
