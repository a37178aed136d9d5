#pragma once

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
// timed out, cut) have a text beginning "Socket Error # "; TLS and others keep curl's text.
class HttpError : public MorvaError {
 public:
  explicit HttpError(const std::string& message) : MorvaError(message) {}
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
};

}  // namespace morva::http
