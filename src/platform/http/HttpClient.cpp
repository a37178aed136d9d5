/*
 * Performs one blocking HTTP or HTTPS request per call through libcurl, with a new handle each
 * time. The libcurl callbacks share a Transfer on Request's stack, which measures silence, caps
 * the body and notes whether the headers ended. Progress also runs a wait callback shared by the
 * whole process. Afterwards Request looks at the Transfer's flags before libcurl's own result, and
 * turns failures into HttpError with a flag telling whether any request bytes were sent.
 */
#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>

namespace morva::http {
namespace {

using Clock = std::chrono::steady_clock;

// A function-local static, so all clients share one callback and the last one set wins.
std::function<void()>& WaitCallback() {
  static std::function<void()> callback;
  return callback;
}

// The wait callback, at most every 50 ms; nothing it raises may cross libcurl.
void WhileWaiting() {
  static Clock::time_point last{};
  const auto now = Clock::now();
  if (!WaitCallback() || now - last < std::chrono::milliseconds(50)) return;
  // Set before the call, so the 50 ms count from one start to the next, even when the callback
  // throws.
  last = now;
  try {
    WaitCallback()();
  } catch (...) {
  }
}

// What one transfer received so far, and when it last received anything: the read time-out
// counts from the last byte, not from the start of the request.
struct Transfer {
  CURL* curl;
  std::string* body;
  size_t max;
  Clock::time_point start;
  Clock::duration readTimeout;
  Clock::time_point lastActivity{};  // zero until connected
  curl_off_t sent = 0;
  bool tooLarge = false;
  bool timedOut = false;
  bool headersComplete = false;

  // True while the connection is up and quiet for no longer than the read time-out.
  bool Alive(Clock::time_point now) {
    // Silence is counted from the moment of connection: connected after 300 ms with a read
    // time-out of 5000, the limit falls about 5300 ms after the start.
    if (lastActivity == Clock::time_point{}) {
      curl_off_t connectUs = 0;
      curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectUs);
      if (connectUs == 0) return true;  // still connecting: the connect time-out applies
      lastActivity = start + std::chrono::microseconds(connectUs);
    }
    // Once set, the flag stays set, so later calls keep refusing.
    if (now - lastActivity > readTimeout) timedOut = true;
    return !timedOut;
  }
  bool Received() {
    const auto now = Clock::now();
    // Checked before the time is renewed, so data arriving after too long a silence does not
    // revive the transfer.
    if (!Alive(now)) return false;
    lastActivity = now;
    return true;
  }
};

size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Returning fewer bytes than offered makes libcurl abort; the flags in Transfer tell Request
  // why.
  if (!t->Received()) return 0;
  // Tested before appending, so the body never exceeds the limit: with max 10 and 8 bytes held, 3
  // more are refused.
  if (t->body->size() + n > t->max) {
    t->tooLarge = true;
    return 0;
  }
  t->body->append(data, n);
  return n;
}

size_t Header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (!t->Received()) return 0;
  // An interim answer such as 100 Continue has its own header block, so only the end of the last
  // block counts.
  if (line.rfind("HTTP/", 0) == 0) t->headersComplete = false;  // a new header block
  if (line == "\r\n" || line == "\n") t->headersComplete = true;
  return size * count;
}

// Called by libcurl while the transfer runs, also when nothing arrives.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  WhileWaiting();
  // Upload progress counts as activity too, so a long upload is not taken for silence. A non-zero
  // return aborts the transfer.
  if (ulnow > t->sent) {
    t->sent = ulnow;
    return t->Received() ? 0 : 1;
  }
  return t->Alive(Clock::now()) ? 0 : 1;
}

// Tells failures of the connection or its TLS from the rest; Request puts the "Socket Error # "
// prefix on these only.
bool ConnectionLevel(CURLcode c) {
  switch (c) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return true;
    default:
      return false;
  }
}

// "host:port" of the URL, the port by its scheme when none is written.
std::string Endereco(const std::string& url) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  // A URL that cannot be parsed is returned whole, so the message still names something.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  char* host = nullptr;
  char* port = nullptr;
  std::string out;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) out = host;
  // An https URL without a port yields ":443" here.
  if (curl_url_get(u.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) out += std::string(":") + port;
  curl_free(host);
  curl_free(port);
  return out;
}

std::string Host(const std::string& url) {
  const std::string e = Endereco(url);
  // Searched from the end, because a bracketed IPv6 host contains colons of its own.
  const size_t colon = e.rfind(':');
  return colon == std::string::npos ? e : e.substr(0, colon);
}

// What went wrong, in the operator's language, naming the address.
std::string Causa(CURL* c, CURLcode rc, const std::string& url, const char* detalhe) {
  const std::string em = " em " + Endereco(url);
  long osErrno = 0;
  curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
  curl_off_t connectUs = 0;
  curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectUs);
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "nome não resolvido: " + Host(url);
    case CURLE_COULDNT_CONNECT:
      if (osErrno == ECONNREFUSED) return "conexão recusada" + em;
      if (osErrno == EHOSTUNREACH || osErrno == ENETUNREACH) return "rede ou máquina inalcançável" + em;
      return "não foi possível conectar" + em;
    case CURLE_OPERATION_TIMEDOUT:
      // A connect time of zero means the connection was never made, which separates the two kinds
      // of time-out.
      return connectUs == 0 ? "tempo esgotado ao conectar" + em : "tempo esgotado aguardando a resposta" + em;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return "certificado inválido" + em + (*detalhe ? std::string(": ") + detalhe : "");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
      return "falha na negociação TLS" + em + (*detalhe ? std::string(": ") + detalhe : "");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return "conexão interrompida" + em;
    default:
      // libcurl's detailed text is preferred; when the buffer is empty, the general text for the
      // code stands in.
      return std::string(*detalhe ? detalhe : curl_easy_strerror(rc)) + em;
  }
}

}  // namespace

HttpClient::HttpClient() {
  // A static initialiser runs once per process, however many clients are built.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

void HttpClient::SetWaitCallback(std::function<void()> callback) { WaitCallback() = std::move(callback); }

HttpResponse HttpClient::Request(const std::string& method, const std::string& url, const std::string& body) {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw HttpError("curl indisponível");
  // A line break in a header (a token taken from an answer) would start a header of its own.
  for (const auto& [name, value] : headers)
    if ((name + value).find_first_of("\r\n") != std::string::npos)
      throw HttpError("Cabeçalho HTTP inválido: " + name);
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  // An empty value removes the Expect header, which libcurl may add for larger bodies and then
  // wait for the server's go-ahead.
  list = curl_slist_append(list, "Expect:");
  // libcurl uses the list without copying it, so it must live until the transfer ends; this owner
  // also frees it when an exception is thrown.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(list, curl_slist_free_all);
  HttpResponse response;
  CURL* c = curl.get();
  // The values follow the field order of Transfer; the body pointer leads straight into the
  // response returned below.
  Transfer transfer{c, &response.body, maxBody, Clock::now(), std::chrono::milliseconds(readTimeoutMs)};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
  // Keeps libcurl from using signals for its time-outs, which matters in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // Progress callbacks are off by default; without this line neither the silence check nor the
  // wait callback would run while nothing arrives.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  char detalhe[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalhe);
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    // The explicit size sends bodies containing zero bytes whole. libcurl does not copy the data,
    // so `body` must last until the transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  const CURLcode rc = curl_easy_perform(c);
  // Bytes of the request written to the connection: none means the peer never saw it.
  long requestBytes = 0;
  curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestBytes);
  const bool enviado = requestBytes > 0;
  // Tested before rc, because a callback's abort reaches rc only as a general write or abort
  // error.
  if (transfer.tooLarge)
    throw HttpError("Resposta maior que o limite de " + std::to_string(maxBody) + " bytes",
                    "resposta maior que " + std::to_string(maxBody) + " bytes de " + Endereco(url), enviado);
  if (transfer.timedOut)
    throw HttpError("Socket Error # Tempo de leitura esgotado: " + std::to_string(readTimeoutMs) +
                        " ms sem receber dados",
                    "tempo esgotado: " + std::to_string(readTimeoutMs) + " ms sem receber dados de " + Endereco(url),
                    enviado);
  if (rc != CURLE_OK) {
    const std::string text = curl_easy_strerror(rc);
    throw HttpError(ConnectionLevel(rc) ? "Socket Error # " + text : text, Causa(c, rc, url, detalhe), enviado);
  }
  // libcurl can report success although the blank line closing the headers never came.
  if (!transfer.headersComplete)
    throw HttpError("Socket Error # Resposta interrompida no meio dos cabeçalhos",
                    "resposta interrompida no meio dos cabeçalhos por " + Endereco(url), enviado);
  // HTTP error statuses such as 404 are returned, not thrown; the caller must look at the status.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace morva::http
