#include "tools/morva-ecotrace-sim/EcoTraceSim.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "tools/morva-ecotrace-sim/Masking.h"

namespace morva::sim {

using nlohmann::json;

// Each member missing from j keeps the value already copied from base: over status 201 and body
// "x", {"failFirst":2} changes the failure count alone. A body given as a JSON string is used as
// it stands, while an object or number is dumped to its JSON text.
Answer Answer::FromJson(const json& j, Answer base) {
  Answer a = std::move(base);
  auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  a.status = j.value("status", a.status);
  if (j.contains("body")) a.body = text(j["body"]);
  a.delayMs = j.value("delayMs", a.delayMs);
  a.drop = j.value("drop", a.drop);
  a.failFirst = j.value("failFirst", a.failFirst);
  a.failStatus = j.value("failStatus", a.failStatus);
  if (j.contains("failBody")) a.failBody = text(j["failBody"]);
  return a;
}

Answer Answer::FromJson(const json& j) { return FromJson(j, Answer{}); }

// mutex guards answers, counts, fallback, requests and historyLimit; logMutex guards the log
// settings and the writing and rotation of the file. The handler runs on several pool threads at
// once, so these fields need their lock even for reading.
struct EcoTraceSim::Impl {
  // Held by pointer to the base class, since it may be an SSLServer. It must stay declared before
  // server, which is initialised by dereferencing it.
  std::unique_ptr<httplib::Server> owned;
  httplib::Server& server;
  explicit Impl(std::unique_ptr<httplib::Server> s) : owned(std::move(s)), server(*owned) {}
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, Answer> answers;
  std::map<std::string, int> counts;
  Answer fallback;
  std::deque<json> requests;
  size_t historyLimit = kDefaultHistoryLimit;
  std::mutex logMutex;
  std::string logFile;
  size_t logMaxBytes = kDefaultLogMaxBytes;
  int logKeep = kDefaultLogKeep;
  int readTimeoutMs = 2000;
  std::atomic<bool> finished{false};  // the listening loop has returned

  // Call with mutex held. A path named for the first time gets a copy of the present fallback, so
  // a later change of the fallback does not reach it.
  Answer& AnswerFor(const std::string& path) {
    const auto it = answers.find(path);
    return it == answers.end() ? answers.emplace(path, fallback).first->second : it->second;
  }
  void Log(const httplib::Request& req, const std::string& query);
};

namespace {

// How many connections are served at once: a few slow clients leave room for the others.
constexpr size_t kThreads = 32;

// Three bytes give four digits; a tail of one or two bytes is padded with "=". For example "Ma" is
// 0x4D61, split as 19, 22 and 4, which gives "TWE=".
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kDigits[(v >> s) & 63]);
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(two ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// The port in host byte order, or 0 for a family without ports, such as a Unix socket.
uint16_t Port(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

// Shuts the connection between the two ports down at once, so that the client gets no byte
// of an answer: the server library writes at least a status line whatever the handler does.
void CloseConnection(int localPort, int remotePort) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    // The entries "." and ".." convert to 0 and are skipped along with the standard streams; the
    // descriptor of this directory listing is skipped too.
    if (fd <= 2 || fd == dirfd(dir)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
      continue;
    // The local port is shared by the service's connections, so the client's port is what tells
    // them apart. A client in this same process holds the two ports the other way round, so its
    // own end does not match.
    if (Port(local) == localPort && Port(peer) == remotePort) {
      // The descriptor is shut down but not closed: the server library still owns it, and closing
      // it here would let its number be reused before the library closes it again.
      shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  closedir(dir);
}

}  // namespace

// Builds one masked JSON line and appends it to the log. The text is made before logMutex is
// taken; the size check, rotation and write then happen under that lock, so lines from different
// threads do not mix.
void EcoTraceSim::Impl::Log(const httplib::Request& req, const std::string& query) {
  json line = json::object();
  line["method"] = req.method;
  line["path"] = req.path;
  line["query"] = MaskQuerySecrets(query);
  json headers = json::object();
  for (const auto& [k, v] : req.headers) headers[k] = IsSecretName(k) ? "***" : v;
  line["headers"] = headers;
  const std::string body = MaskJsonSecrets(req.body);
  line["body"] = body;
  std::string text;
  try {
    text = line.dump();
  } catch (const json::type_error&) {
    // Not UTF-8: the bytes go in base64, still exactly as received.
    line.erase("body");
    line["bodyBase64"] = Base64(body);
    // The bad bytes may also be in the path, query or headers, so this second dump puts a
    // replacement character for them instead of throwing again.
    text = line.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  std::lock_guard<std::mutex> lock(logMutex);
  if (logFile.empty()) return;
  // Request bodies may hold what the service was sent: the log is its owner's alone, also
  // when it was there before with another mode.
  int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  text += "\n";
  // Past its size the log becomes LOG.1 (LOG.1 becomes LOG.2 ..., the oldest dropped) and a new
  // one is begun; a line is never split between two files. Renames replace names, never follow
  // a link planted there.
  if (S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<size_t>(st.st_size) + text.size() > logMaxBytes) {
    ::close(fd);
    // With logKeep 3, LOG.3 is deleted, then LOG.2 becomes LOG.3, LOG.1 becomes LOG.2 and LOG
    // becomes LOG.1. With logKeep 0 the full log is simply deleted.
    const std::string antigo = logFile + "." + std::to_string(logKeep);
    ::unlink(antigo.c_str());
    // Goes from the highest number down: upwards, each rename would overwrite the next file before
    // it had moved.
    for (int n = logKeep - 1; n >= 1; --n)
      ::rename((logFile + "." + std::to_string(n)).c_str(), (logFile + "." + std::to_string(n + 1)).c_str());
    if (logKeep >= 1)
      ::rename(logFile.c_str(), (logFile + ".1").c_str());
    else
      ::unlink(logFile.c_str());
    fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
  }
  // A write may take only part of the text, so it goes on from where it stopped. An interrupted
  // call is repeated; any other failure ends the loop.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

namespace {
// No certificate means plain HTTP. SSLServer reports a failed load through is_valid rather than by
// throwing, hence the check.
std::unique_ptr<httplib::Server> NovoServidor(const EcoTraceSim::Tls& tls) {
  if (tls.certificado.empty()) return std::make_unique<httplib::Server>();
  auto s = std::make_unique<httplib::SSLServer>(tls.certificado.c_str(), tls.chave.c_str());
  if (!s->is_valid())
    throw std::runtime_error("certificado ou chave TLS inválidos: " + tls.certificado + ", " + tls.chave);
  return s;
}
}  // namespace

EcoTraceSim::EcoTraceSim() : EcoTraceSim(Tls{}) {}

EcoTraceSim::EcoTraceSim(const Tls& tls) : impl_(std::make_unique<Impl>(NovoServidor(tls))) {
  impl_->answers["/Ecotrace/Autenticacao"].body = "{\"token\":\"token-ecotrace\"}";
  impl_->answers["/auth/get-token"].body = "{\"token\":\"token-ia\"}";
  impl_->fallback.body = "{\"success\":true,\"msg\":\"Recebido\"}";
  // The server library takes ownership of the pool returned here and deletes it.
  impl_->server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  impl_->server.set_payload_max_length(kMaxBody);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Answer a;
    int count;
    std::string query;
    // The query is cut from the raw target, so its percent escapes stay as sent: "/a?x=%20" gives
    // "x=%20".
    const size_t q = req.target.find('?');
    if (q != std::string::npos) query = req.target.substr(q + 1);
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      const auto it = impl_->answers.find(req.path);
      // A copy, so that a Configure or SetAnswer during the delay does not alter a reply already
      // under way.
      a = it == impl_->answers.end() ? impl_->fallback : it->second;
      // The count includes this request: with failFirst 2, requests 1 and 2 fail and the third
      // gets the normal answer.
      count = ++impl_->counts[req.path];
      json r = json::object();
      r["method"] = req.method;
      r["path"] = req.path;
      r["query"] = query;
      json headers = json::object();
      for (const auto& [k, v] : req.headers) headers[k] = v;
      r["headers"] = headers;
      r["body"] = req.body;
      impl_->requests.push_back(std::move(r));
      while (impl_->requests.size() > impl_->historyLimit) impl_->requests.pop_front();
    }
    impl_->Log(req, query);
    // The wait occupies one of the kThreads pool threads, and it comes before a drop as well.
    if (a.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
    if (a.drop) {
      CloseConnection(req.local_port, req.remote_port);
      return;
    }
    const bool fail = count <= a.failFirst;
    res.status = fail ? a.failStatus : a.status;
    res.set_content(fail ? a.failBody : a.body, "application/json");
  };
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  impl_->server.Put(".*", handler);
}

EcoTraceSim::~EcoTraceSim() { Stop(); }

// The default is merged first, so a path named for the first time in the same configuration starts
// from the new default. An exception part way leaves the earlier members applied.
void EcoTraceSim::Configure(const json& config) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (config.contains("default")) impl_->fallback = Answer::FromJson(config["default"], impl_->fallback);
  if (config.contains("answers"))
    for (const auto& [path, a] : config["answers"].items()) {
      Answer& current = impl_->AnswerFor(path);
      current = Answer::FromJson(a, current);
    }
}

// Replaces the whole answer and restarts the count, so failFirst applies afresh; Configure leaves
// the count alone.
void EcoTraceSim::SetAnswer(const std::string& path, const Answer& answer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->answers[path] = answer;
  impl_->counts[path] = 0;
}

void EcoTraceSim::SetLogFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(impl_->logMutex);
  impl_->logFile = path;
}

void EcoTraceSim::SetLogRotation(size_t maxBytes, int keep) {
  std::lock_guard<std::mutex> lock(impl_->logMutex);
  // An empty log is not rotated, so even a limit of 1 byte works: each line then gets a file of
  // its own.
  impl_->logMaxBytes = std::max<size_t>(maxBytes, 1);
  impl_->logKeep = std::max(keep, 0);
}

void EcoTraceSim::SetHistoryLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->historyLimit = limit;
  while (impl_->requests.size() > limit) impl_->requests.pop_front();
}

void EcoTraceSim::SetReadTimeoutMs(int ms) { impl_->readTimeoutMs = ms; }

namespace {

// What the system says about binding the port the way Start binds it.
std::string WhyBindFails(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  // Saved at once, since close may overwrite errno.
  const int err = errno;
  close(fd);
  if (bound) return "a porta não pôde ser aberta";
  if (err == EADDRINUSE) return "a porta já está em uso por outro processo";
  return std::strerror(err);
}

}  // namespace

int EcoTraceSim::Start(int port) {
  const auto timeout = std::chrono::milliseconds(impl_->readTimeoutMs);
  impl_->server.set_read_timeout(timeout);
  impl_->server.set_write_timeout(timeout);
  // Whole seconds, at least one: 2000 ms gives 2, and 500 ms would give 0 and is raised to 1.
  impl_->server.set_keep_alive_timeout(std::max<time_t>(1, impl_->readTimeoutMs / 1000));
  // SO_REUSEADDR alone: a restart right after a stop binds again, but a port another process
  // listens on is refused (SO_REUSEPORT, cpp-httplib's default, would share it silently).
  impl_->server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                              : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0)
    throw std::runtime_error("Não foi possível escutar em 127.0.0.1:" + std::to_string(port) + ": " +
                             WhyBindFails(port));
  // Cleared before the thread starts; a true left from an earlier run would end the wait below too
  // soon.
  impl_->finished = false;
  impl_->thread = std::thread([this] {
    impl_->server.listen_after_bind();
    impl_->finished = true;
  });
  // Until the loop runs, a stop would find nothing to stop and the loop would never end.
  while (!impl_->server.is_running() && !impl_->finished) std::this_thread::yield();
  return bound;
}

void EcoTraceSim::Stop() {
  impl_->server.stop();
  // Not joinable when Start never ran or Stop was already called, which lets the destructor call
  // Stop again.
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::vector<json> EcoTraceSim::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return {impl_->requests.begin(), impl_->requests.end()};
}

void EcoTraceSim::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Empties the history only; the counts behind failFirst go on.
  impl_->requests.clear();
}

}  // namespace morva::sim
