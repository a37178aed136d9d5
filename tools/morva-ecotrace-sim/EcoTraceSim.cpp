#include "tools/morva-ecotrace-sim/EcoTraceSim.h"

#include <httplib.h>

#include <chrono>
#include <fstream>

namespace morva::sim {

using nlohmann::json;

Answer Answer::FromJson(const json& j) {
  Answer a;
  a.status = j.value("status", 200);
  if (j.contains("body")) a.body = j["body"].is_string() ? j["body"].get<std::string>() : j["body"].dump();
  a.delayMs = j.value("delayMs", 0);
  a.drop = j.value("drop", false);
  a.failFirst = j.value("failFirst", 0);
  a.failStatus = j.value("failStatus", 500);
  if (j.contains("failBody"))
    a.failBody = j["failBody"].is_string() ? j["failBody"].get<std::string>() : j["failBody"].dump();
  return a;
}

struct EcoTraceSim::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, Answer> answers;
  std::map<std::string, int> counts;
  Answer fallback;
  std::vector<json> requests;
};

namespace {

json Masked(json j) {
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (k == "password" || k == "senha")
        v = "***";
      else
        v = Masked(v);
    }
  }
  return j;
}

}  // namespace

EcoTraceSim::EcoTraceSim() : impl_(std::make_unique<Impl>()) {
  impl_->answers["/Ecotrace/Autenticacao"].body = "{\"token\":\"token-ecotrace\"}";
  impl_->answers["/auth/get-token"].body = "{\"token\":\"token-ia\"}";
  impl_->fallback.body = "{\"success\":true,\"msg\":\"Recebido\"}";
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Answer a;
    int count;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      const auto it = impl_->answers.find(req.path);
      a = it == impl_->answers.end() ? impl_->fallback : it->second;
      count = ++impl_->counts[req.path];
      json r = json::object();
      r["method"] = req.method;
      r["path"] = req.path;
      std::string query;
      const size_t q = req.target.find('?');
      if (q != std::string::npos) query = req.target.substr(q + 1);
      r["query"] = query;
      json headers = json::object();
      for (const auto& [k, v] : req.headers) headers[k] = v;
      r["headers"] = headers;
      r["body"] = req.body;
      impl_->requests.push_back(r);
      if (!logFile_.empty()) {
        json logged = r;
        try {
          logged["body"] = Masked(json::parse(req.body)).dump();
        } catch (...) {
        }
        std::ofstream(logFile_, std::ios::app) << logged.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
      }
    }
    if (a.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
    if (a.drop) {
      res.set_content_provider(0, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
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

void EcoTraceSim::Configure(const json& config) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (config.contains("default")) impl_->fallback = Answer::FromJson(config["default"]);
  if (config.contains("answers"))
    for (const auto& [path, a] : config["answers"].items()) impl_->answers[path] = Answer::FromJson(a);
}

void EcoTraceSim::SetAnswer(const std::string& path, const Answer& answer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->answers[path] = answer;
  impl_->counts[path] = 0;
}

int EcoTraceSim::Start(int port) {
  const int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                              : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("Não foi possível escutar em 127.0.0.1:" + std::to_string(port));
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  return bound;
}

void EcoTraceSim::Stop() {
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::vector<json> EcoTraceSim::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

void EcoTraceSim::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace morva::sim
