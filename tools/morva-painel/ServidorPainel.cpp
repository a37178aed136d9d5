/*
 * Answers the panel's pages, its JSON, CSV, labels and PDF report over HTTP. Portao hands over
 * each request as text, and ServidorHttp runs it through cpp-httplib's routes in memory and gives
 * back the answer as text. A handler ahead of the routes sets the security headers and checks the
 * token; comErros then reads the day and company and turns exceptions into error answers. Database
 * work goes through Impl::ComBanco, whose one mutex guards both the session and the cache of days.
 * The routes are set in the constructor, Inicia opens the gate, and Para, also called by the
 * destructor, stops it.
 */
#include "tools/morva-painel/ServidorPainel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "hostdb/HostRoutines.h"
#include "platform/barcode/ContextoGrafico.h"
#include "platform/core/TextoExibido.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/open/OpenConnection.h"
#include "tools/morva-painel/PainelDados.h"
#include "tools/morva-painel/PainelHtml.h"
#include "tools/morva-painel/Rastreio.h"
#include "tools/morva-painel/RastreioHtml.h"

namespace morva::painel {
namespace {

using nlohmann::json;

const char* const kCookie = "morva_painel";

// Equal texts compared in a time that does not depend on where they differ.
bool MesmoSegredo(const std::string& a, const std::string& b) {
  // Different lengths already count as a difference, so a text that only begins like the other
  // never matches: for "abc" and "ab", d starts at 1, and the OR below can only add bits.
  unsigned char d = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return d == 0;
}

// Walks the header piece by piece: in "a=1; morva_painel=xyz" the second piece loses its leading
// space and gives "xyz". The first match wins, and a cookie that is absent reads the same as an
// empty one.
std::string Cookie(const httplib::Request& req, const std::string& nome) {
  const std::string c = req.get_header_value("Cookie");
  size_t pos = 0;
  while (pos < c.size()) {
    size_t fim = c.find(';', pos);
    if (fim == std::string::npos) fim = c.size();
    std::string par = c.substr(pos, fim - pos);
    const size_t ini = par.find_first_not_of(' ');
    // A piece with nothing but spaces has no first character to cut from, and substr(npos) would
    // throw.
    par = ini == std::string::npos ? "" : par.substr(ini);
    // Comparing from the start of the piece, "=" included, keeps a longer name from matching. The
    // rest is returned whole, so a value may itself hold '='.
    if (par.rfind(nome + "=", 0) == 0) return par.substr(nome.size() + 1);
    pos = fim + 1;
  }
  return "";
}

// A parameter of the address as the person typed it, %XX decoded. A token keeps its '+' and
// '=' (a base64 token has both; the usual query decoding would change them); a search is read
// as a browser's form sends it, '+' a space.
std::string ParametroDoEndereco(const httplib::Request& req, const std::string& nome, bool maisEspaco) {
  // Works on the raw target because req.params has already been decoded, and there a '+' can no
  // longer be told from a space.
  const size_t q = req.target.find('?');
  if (q == std::string::npos) return "";
  const std::string consulta = req.target.substr(q + 1);
  const std::string prefixo = nome + "=";
  // The "<=" lets an empty last piece through, where substr at the very end gives an empty text;
  // pos then becomes size + 1 and the loop ends.
  for (size_t pos = 0; pos <= consulta.size();) {
    size_t fim = consulta.find('&', pos);
    if (fim == std::string::npos) fim = consulta.size();
    const std::string par = consulta.substr(pos, fim - pos);
    // "busca=12+34%2F5" gives "12 34/5" when maisEspaco is true and "12+34/5" when it is false.
    if (par.rfind(prefixo, 0) == 0) return httplib::detail::decode_url(par.substr(prefixo.size()), maisEspaco);
    pos = fim + 1;
  }
  return "";
}

// A request read whole by the gate, and the answer written to memory.
class PedidoEmMemoria : public httplib::Stream {
 public:
  PedidoEmMemoria(const std::string& pedido, const std::string& ip, int porta) : pedido_(pedido), ip_(ip), porta_(porta) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    // lido_ never passes the size of the text, so the subtraction cannot wrap. Once all is read n
    // is 0, which cpp-httplib takes as the end of the stream.
    const size_t n = std::min(size, pedido_.size() - lido_);
    std::memcpy(ptr, pedido_.data() + lido_, n);
    lido_ += n;
    return static_cast<ssize_t>(n);
  }
  // Takes everything at once, so the library never has a partial write to repeat.
  ssize_t write(const char* ptr, size_t size) override {
    resposta.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  // The client's address as the gate gave it, since there is no socket here to ask.
  void get_remote_ip_and_port(std::string& ip, int& porta) const override {
    ip = ip_;
    porta = porta_;
  }
  void get_local_ip_and_port(std::string& ip, int& porta) const override {
    ip.clear();
    porta = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

  std::string resposta;

 private:
  // A reference, not a copy: the request's text must outlive this object, as it does inside
  // Responde.
  const std::string& pedido_;
  size_t lido_ = 0;
  std::string ip_;
  int porta_;
};

// The routes, headers and answers of cpp-httplib, fed by the gate instead of its own socket:
// its reading waits on a client, so no client reaches it before its request is whole.
class ServidorHttp : public httplib::Server {
 public:
  // process_request is protected in httplib::Server, hence the derived class. The `true` asks for
  // the connection to be closed after this answer, because the stream holds one request only;
  // `fechada` is an output the library requires and nobody reads. Each call has its own stream, so
  // calls share just the routes and what these capture.
  std::string Responde(const std::string& pedido, const std::string& ip, int porta) {
    PedidoEmMemoria s(pedido, ip, porta);
    bool fechada = false;
    process_request(s, true, fechada, [](httplib::Request&) {});
    return s.resposta;
  }
};

// A record's or a lot's key from the address: digits only.
int64_t Chave(const httplib::Request& req, const char* nome) {
  // A missing parameter reads as an empty text and is refused like one; a minus sign is refused
  // too. Twelve digits at most keep the value far inside 64 bits, so stoll cannot overflow.
  const std::string t = req.get_param_value(nome);
  if (t.empty() || t.size() > 12 || t.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument(std::string("Endereço inválido: ") + nome + " deve ser um número inteiro");
  return std::stoll(t);
}

// What a refused text may show of itself on the page: its start, as text.
std::string Inicio(const std::string& texto) { return TextoExibido(texto, 100); }

// What LePedido takes from the address. diaEscolhido tells a day written in the address from
// today's date filled in by default, even when the two are equal.
struct Pedido {
  DateTime dia;
  bool diaEscolhido = false;
  int empresa = 1;
};

}  // namespace

// The routes keep a pointer to this object, so it lives on the heap and must not move while the
// server can answer.
struct ServidorPainel::Impl {
  OpcoesPainel o;
  ServidorHttp server;
  std::unique_ptr<Portao> portao;
  std::mutex mutex;  // the one session, and the cache
  std::unique_ptr<db::Connection> conexao;
  std::map<std::string, std::pair<std::string, json>> cache;  // (day.company) -> (version, day)

  // Runs f on the session, opening it when needed; a failure closes it, so that the next
  // request opens a new one (a restarted database).
  template <typename F>
  auto ComBanco(F f) {
    // The mutex is not recursive: f must not call ComBanco or DiaComVersao, or the request would
    // wait on itself. Slow work inside f holds back every other request that needs the database.
    std::lock_guard<std::mutex> lock(mutex);
    try {
      // Opened by the first request that needs it, so the panel can start while the database is
      // down.
      if (!conexao) conexao = db::OpenConnection(o.banco, false, hostdb::HostDialectForLoading());
      // The result is returned by value, before the lock goes; f must not hand out a pointer or
      // reference into the session.
      return f(*conexao);
    } catch (...) {
      conexao.reset();
      // Rethrown with its own type, so that comErros can still tell a refused text from a database
      // failure.
      throw;
    }
  }

  // The version is read before the day on purpose. If rows change between the two reads, a newer
  // day is stored under an older version and the next request simply reads it again; the other way
  // round, an old day would be kept under the new version.
  json DiaComVersao(const Pedido& p, std::string& versao) {
    return ComBanco([&](db::Connection& c) {
      PainelDados dados(c);
      versao = dados.Versao(p.dia, p.empresa);
      const std::string chave = p.dia.ToIsoDate() + "." + std::to_string(p.empresa);
      auto it = cache.find(chave);
      // Today is read again even when its version is the same, because Dia also receives the
      // current time. A past day comes from the cache as long as its version matches.
      if (it != cache.end() && it->second.first == versao && p.dia != o.relogio().DateOnly()) return it->second.second;
      json d = dados.Dia(p.dia, p.empresa, o.relogio());
      // Bounds the memory without tracking use: the map may reach 33 days, and the next day read
      // empties it and starts again with one.
      if (cache.size() > 32) cache.clear();
      cache[chave] = {versao, d};
      return d;
    });
  }

  // Starts from today and the configured company, then lets the address replace each. An empty
  // "dia" counts as absent, but an empty "empresa" is refused. A refusal is an invalid_argument,
  // which comErros answers with 400.
  Pedido LePedido(const httplib::Request& req) {
    Pedido p;
    p.dia = o.relogio().DateOnly();
    p.empresa = o.empresa;
    if (req.has_param("dia") && !req.get_param_value("dia").empty()) {
      const std::string t = req.get_param_value("dia");
      // The length is checked first, so a text with a time after the date is refused instead of
      // being cut to its day.
      const auto d = t.size() == 10 ? DateTime::ParseIso(t) : std::nullopt;
      if (!d) throw std::invalid_argument("Dia inválido (use AAAA-MM-DD)");
      p.dia = d->DateOnly();
      p.diaEscolhido = true;
    }
    if (req.has_param("empresa")) {
      const std::string t = req.get_param_value("empresa");
      // Nine digits reach 999999999 at most, which fits a 32-bit int, so stoi cannot throw
      // out_of_range.
      if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("Empresa inválida (um número inteiro)");
      p.empresa = std::stoi(t);
    }
    return p;
  }

  // True when the request may go on; otherwise the answer is set.
  bool Autoriza(const httplib::Request& req, httplib::Response& res) {
    // With no token configured every request goes on. Otherwise the token is looked for in the
    // Authorization header, then in the cookie, then in the address.
    if (o.token.empty()) return true;
    const std::string auth = req.get_header_value("Authorization");
    if (auth.rfind("Bearer ", 0) == 0 && MesmoSegredo(auth.substr(7), o.token)) return true;
    if (MesmoSegredo(Cookie(req, kCookie), o.token)) return true;
    // A right token in the address still returns false: the answer is a redirect, and the browser
    // comes back with the cookie. "/animal?token=T&busca=123" is sent to "/animal?busca=123".
    if (req.has_param("token") && MesmoSegredo(ParametroDoEndereco(req, "token", false), o.token)) {
      // The token leaves the address at once: kept in a cookie of this site only, and the
      // browser sent to the same address without it.
      // Back to a path of this site only ("//host" would leave it).
      std::string destino = req.path.rfind("//", 0) == 0 || req.path.empty() ? "/" : req.path;
      // Only the names the routes know are carried over, which is what drops the token. The values
      // in req.params are decoded, so they are encoded again; a new route parameter must be added
      // to this list or it is lost on the first visit.
      std::string consulta;
      for (const auto& [k, v] : req.params)
        if (k == "dia" || k == "empresa" || k == "busca" || k == "registro" || k == "id" || k == "data" || k == "tipo")
          consulta += (consulta.empty() ? "?" : "&") + k + "=" + httplib::detail::encode_query_param(v);
      // HttpOnly hides the cookie from scripts, and with no expiry set the browser keeps it for
      // its session only.
      res.set_header("Set-Cookie", std::string(kCookie) + "=" + o.token + "; Path=/; HttpOnly; SameSite=Strict");
      res.set_redirect(destino + consulta, 303);
      return false;
    }
    // The status is the same for all, but a program under /api/ gets JSON and a person gets a page
    // that explains how to enter.
    res.status = 401;
    if (req.path.rfind("/api/", 0) == 0)
      res.set_content(json{{"erro", "Acesso negado: token ausente ou errado"}}.dump(), "application/json");
    else
      res.set_content("<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Painel do abate"
                      "</title></head><body><h1>Acesso negado</h1><p>Este painel pede um token: abra o endereço "
                      "com ?token= seguido do token que o responsável pelo painel lhe deu.</p></body></html>\n",
                      "text/html; charset=utf-8");
    return false;
  }

  void Rotas() {
    // Runs before any route is chosen. The headers are set first, so the 405, the 401 and the
    // redirect carry them too; Handled ends the request here and Unhandled lets it go on to its
    // route.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("X-Frame-Options", "DENY");
      res.set_header("Referrer-Policy", "no-referrer");
      res.set_header("Cache-Control", "no-store");
      // Scripts and styles may come only from this site's own files, so an inline script or style
      // added to a page would be blocked by the browser.
      res.set_header("Content-Security-Policy",
                     "default-src 'none'; style-src 'self'; script-src 'self'; connect-src 'self'; img-src 'self'; "
                     "form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
      // HEAD passes because cpp-httplib answers it from the Get routes.
      if (req.method != "GET" && req.method != "HEAD") {
        res.status = 405;
        res.set_content("Método não permitido\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      return Autoriza(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                : httplib::Server::HandlerResponse::Handled;
    });
    // An address longer than the server reads (a search pasted whole): said on a page.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
      // An answer that already has a body, such as a route's own 404 page, is left as it is.
      if (res.status != 414 || !res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      res.set_content(PaginaAviso("Busca", "Pedido grande demais: a busca aceita até 100 caracteres (um brinco, um "
                                           "documento, uma etiqueta RFID ou uma data e sequência).", ""),
                      "text/html; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }));
    // Wraps a route's body with the reading of the day and company and with the error answers;
    // `pagina` picks HTML or JSON for these. The body is copied into the handler, which outlives
    // this method. LePedido runs for every wrapped route, so a bad "dia" is refused even by a
    // route that does not use it.
    auto comErros = [this](auto corpo, bool pagina) {
      return [this, corpo, pagina](const httplib::Request& req, httplib::Response& res) {
        try {
          corpo(LePedido(req), req, res);
        } catch (const std::invalid_argument& e) {
          res.status = 400;
          if (pagina)
            res.set_content(PaginaErro(e.what()), "text/html; charset=utf-8");
          else
            res.set_content(json{{"erro", e.what()}}.dump(), "application/json");
        } catch (const std::exception& e) {
          // The database's text goes to the service's log; the page says only what happened.
          std::cerr << "morva-painel: banco de dados indisponível: " << TextoExibido(e.what(), 300) << std::endl;
          const std::string msg = "Banco de dados indisponível no momento";
          res.status = 503;
          if (pagina)
            res.set_content(PaginaErro(msg), "text/html; charset=utf-8");
          else
            res.set_content(json{{"erro", msg}}.dump(), "application/json");
        }
      };
    };
    // The day and the companies are two separate turns on the session: DiaComVersao takes the lock
    // itself, so it cannot be called from inside ComBanco.
    server.Get("/", comErros([this](const Pedido& p, const httplib::Request&, httplib::Response& res) {
                 std::string versao;
                 const json d = DiaComVersao(p, versao);
                 const json empresas = ComBanco([](db::Connection& c) { return PainelDados(c).Empresas(); });
                 res.set_content(Pagina(d, empresas, p.diaEscolhido, versao), "text/html; charset=utf-8");
               }, true));
    // The same day and version as the full page, but without reading the list of companies.
    server.Get("/conteudo", comErros([this](const Pedido& p, const httplib::Request&, httplib::Response& res) {
                 std::string versao;
                 const json d = DiaComVersao(p, versao);
                 res.set_content(Conteudo(d, versao), "text/html; charset=utf-8");
               }, true));
    server.Get("/api/dia", comErros([this](const Pedido& p, const httplib::Request&, httplib::Response& res) {
                 std::string versao;
                 // A copy of its own, so adding "versao" does not touch the day kept in the cache.
                 json d = DiaComVersao(p, versao);
                 d["versao"] = versao;
                 // With `replace`, a byte that is not valid UTF-8 becomes the replacement
                 // character; the default would throw, and comErros would answer 503.
                 res.set_content(d.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
               }, false));
    // Reads the version alone, without building the day, so that a client can compare it with the
    // one it already holds.
    server.Get("/api/versao", comErros([this](const Pedido& p, const httplib::Request&, httplib::Response& res) {
                 const std::string v = ComBanco([&](db::Connection& c) { return PainelDados(c).Versao(p.dia, p.empresa); });
                 res.set_content(json{{"versao", v}}.dump(), "application/json");
               }, false));
    server.Get("/api/empresas", comErros([this](const Pedido&, const httplib::Request&, httplib::Response& res) {
                 const json e = ComBanco([](db::Connection& c) { return PainelDados(c).Empresas(); });
                 res.set_content(e.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
               }, false));
    server.Get("/registros.csv", comErros([this](const Pedido& p, const httplib::Request&, httplib::Response& res) {
                 const std::string csv =
                     ComBanco([&](db::Connection& c) { return PainelDados(c).Csv(p.dia, p.empresa); });
                 res.set_header("Content-Disposition", "attachment; filename=\"registros-" + p.dia.ToIsoDate() +
                                                           "-empresa-" + std::to_string(p.empresa) + ".csv\"");
                 // The byte-order mark makes a spreadsheet read the file as UTF-8 (its accents).
                 res.set_content("\xEF\xBB\xBF" + csv, "text/csv; charset=utf-8");
               }, false));
    // An animal: by its record's key, or by what a search finds (one: its page; several: the list).
    server.Get("/animal", comErros([this](const Pedido& p, const httplib::Request& req, httplib::Response& res) {
                 // Read outside the try because the handler below shows it again in the search
                 // box.
                 const std::string busca = ParametroDoEndereco(req, "busca", true);
                 // Catches a refused search or key before comErros does, to answer with a page
                 // that keeps the search box. A bad day or company is refused earlier, in
                 // LePedido, and gets the plain error page.
                 try {
                   int64_t id = 0;
                   json b;
                   // A key wins over a search when the address has both.
                   if (req.has_param("registro")) {
                     id = Chave(req, "registro");
                   } else {
                     b = ComBanco([&](db::Connection& c) { return Rastreio(c).Busca(busca, p.dia, p.empresa); });
                     // None or several: the list page answers both. Only a single find goes on to
                     // the animal's own page.
                     if (b["achados"].size() != 1) {
                       res.set_content(PaginaBusca(b), "text/html; charset=utf-8");
                       return;
                     }
                     id = b["achados"][0]["id"].get<int64_t>();
                   }
                   const json a = ComBanco([&](db::Connection& c) { return Rastreio(c).Animal(id); });
                   if (a.is_null()) {
                     res.status = 404;
                     res.set_content(PaginaAviso("Animal", "Nenhum registro de abate com a chave " + std::to_string(id) + ".", ""),
                                     "text/html; charset=utf-8");
                     return;
                   }
                   // b stays null when the animal came by its key, and then the page gets an empty
                   // search text.
                   res.set_content(PaginaAnimal(a, b.is_null() ? std::string() : b["busca"].get<std::string>()),
                                   "text/html; charset=utf-8");
                 } catch (const std::invalid_argument& e) {
                   res.status = 400;
                   res.set_content(PaginaAviso("Busca", e.what(), Inicio(busca)), "text/html; charset=utf-8");
                 }
               }, true));
    // Answers in one of three shapes: by key, the animal itself; by a search with one find, the
    // search result with "animal" added; by any other search, the search result alone.
    server.Get("/api/animal", comErros([this](const Pedido& p, const httplib::Request& req, httplib::Response& res) {
                 json out;
                 int64_t id = 0;
                 if (req.has_param("registro")) {
                   id = Chave(req, "registro");
                 } else {
                   out = ComBanco([&](db::Connection& c) {
                     return Rastreio(c).Busca(ParametroDoEndereco(req, "busca", true), p.dia, p.empresa);
                   });
                   if (out["achados"].size() == 1) id = out["achados"][0]["id"].get<int64_t>();
                 }
                 // After a search, an id of 0 means there was no single find, so no animal is
                 // read.
                 if (id) {
                   const json a = ComBanco([&](db::Connection& c) { return Rastreio(c).Animal(id); });
                   // The 404 is for a key that was asked for directly. If a search found a record
                   // that is gone by this second read, the search is still answered, with "animal"
                   // null.
                   if (a.is_null() && out.is_null()) {
                     res.status = 404;
                     res.set_content(json{{"erro", "Nenhum registro de abate com essa chave"}}.dump(), "application/json");
                     return;
                   }
                   if (out.is_null()) out = a;
                   else out["animal"] = a;
                 }
                 res.set_content(out.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
               }, false));
    server.Get("/lote", comErros([this](const Pedido&, const httplib::Request& req, httplib::Response& res) {
                 // A missing or malformed id throws here, before the database is touched, and
                 // comErros answers 400.
                 const int64_t id = Chave(req, "id");
                 const json l = ComBanco([&](db::Connection& c) { return Rastreio(c).Lote(id); });
                 if (l.is_null()) {
                   res.status = 404;
                   res.set_content(PaginaAviso("Lote", "Nenhum lote de abate com a chave " + std::to_string(id) + ".", ""),
                                   "text/html; charset=utf-8");
                   return;
                 }
                 res.set_content(PaginaLote(l), "text/html; charset=utf-8");
               }, true));
    server.Get("/api/lote", comErros([this](const Pedido&, const httplib::Request& req, httplib::Response& res) {
                 const int64_t id = Chave(req, "id");
                 const json l = ComBanco([&](db::Connection& c) { return Rastreio(c).Lote(id); });
                 if (l.is_null()) {
                   res.status = 404;
                   res.set_content(json{{"erro", "Nenhum lote de abate com essa chave"}}.dump(), "application/json");
                   return;
                 }
                 res.set_content(l.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
               }, false));
    // A label redrawn from its layout; the painting shares the session's lock, so one at a time.
    server.Get("/etiqueta.png", comErros([this](const Pedido&, const httplib::Request& req, httplib::Response& res) {
                 const int64_t id = Chave(req, "registro");
                 const std::string tipo = req.get_param_value("tipo");
                 // The kind must be one of these two names before it goes any further; a missing
                 // "tipo" reads as empty and is refused as well.
                 if (tipo != "identificacao" && tipo != "couro")
                   throw std::invalid_argument("tipo de etiqueta inválido (identificacao ou couro)");
                 const std::string png = ComBanco([&](db::Connection& c) { return Rastreio(c).Etiqueta(id, tipo); });
                 if (png.empty()) {
                   res.status = 404;
                   res.set_content("Sem etiqueta\n", "text/plain; charset=utf-8");
                   return;
                 }
                 res.set_content(png, "image/png");
               }, false));
    // The day's report as a PDF (?data=AAAA-MM-DD&empresa=N).
    server.Get("/relatorio", comErros([this](const Pedido& p, const httplib::Request& req, httplib::Response& res) {
                 // "data" takes the place of "dia" when present. Unlike "dia", an empty "data" is
                 // refused, since its length is not 10.
                 DateTime dia = p.dia;
                 if (req.has_param("data")) {
                   const std::string t = req.get_param_value("data");
                   const auto d = t.size() == 10 ? DateTime::ParseIso(t) : std::nullopt;
                   if (!d) throw std::invalid_argument("Data inválida (use AAAA-MM-DD)");
                   dia = d->DateOnly();
                 }
                 // The day is read again here instead of coming from the cache, and the PDF is
                 // painted under the same lock as the reading.
                 const std::string pdf = ComBanco([&](db::Connection& c) { return RelatorioPdf(c, dia, p.empresa, o.relogio()); });
                 // "inline" lets the browser open the PDF in place, whereas the CSV is sent as an
                 // attachment to be saved.
                 res.set_header("Content-Disposition", "inline; filename=\"relatorio-" + dia.ToIsoDate() + "-empresa-" +
                                                           std::to_string(p.empresa) + ".pdf\"");
                 res.set_content(pdf, "application/pdf");
               }, true));
    // The style and the script read no parameters, so they go without comErros; the token check
    // ahead of the routes still applies to them.
    server.Get("/painel.css", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kEstilo, "text/css; charset=utf-8");
    });
    server.Get("/painel.js", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kScript, "text/javascript; charset=utf-8");
    });
  }
};

// The blank test comes first because sixteen spaces would pass the length test. An empty token is
// refused here too, so the constructor, for which empty means no token, calls this only when there
// is one.
void ConfereToken(const std::string& token) {
  if (token.find_first_not_of(" \t") == std::string::npos)
    throw std::invalid_argument("o token do painel está em branco (só espaços): escreva um token de verdade, de "
                                "pelo menos 16 caracteres, na primeira linha do arquivo");
  if (token.size() < 16) throw std::invalid_argument("o token do painel deve ter pelo menos 16 caracteres");
}

ServidorPainel::ServidorPainel(OpcoesPainel opcoes) : impl_(std::make_unique<Impl>()) {
  if (!opcoes.token.empty()) ConfereToken(opcoes.token);
  // The labels and the report are painted by Qt: its application is made here, on the
  // caller's thread, never on a request's.
  barcode::GaranteContextoGrafico();
  // From here on `opcoes` is moved from, so the lines below read impl_->o.
  impl_->o = std::move(opcoes);
  impl_->server.set_payload_max_length(64 * 1024);
  impl_->Rotas();
  // The callback gets the path without its query, so neither a token nor a search text in the
  // address reaches it.
  if (impl_->o.aoResponder)
    impl_->server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      impl_->o.aoResponder(req.path, res.status);
    });
}

// The gate is stopped before impl_ goes, because its callback uses the server, the session and the
// mutex, and members declared after the gate are destroyed ahead of it.
ServidorPainel::~ServidorPainel() { Para(); }

// The gate is made here and not in the constructor, so before this call Para has nothing to do.
// The callback keeps `this`, so the object must stay where it is while the gate runs. Returns
// whatever Portao::Inicia returns.
int ServidorPainel::Inicia() {
  impl_->portao = std::make_unique<Portao>(impl_->o.limites, [this](const std::string& pedido, const std::string& ip,
                                                                     int porta) {
    return impl_->server.Responde(pedido, ip, porta);
  });
  return impl_->portao->Inicia(impl_->o.endereco, impl_->o.porta);
}

// The gate is kept after stopping, so calling this and then destroying the object stops it twice;
// Portao::Para has to accept that.
void ServidorPainel::Para() {
  if (impl_->portao) impl_->portao->Para();
}

// Splits at the last colon, so an address that has colons of its own still works: "[a:b]:8080"
// gives "a:b" and 8080. The two outputs are written only after every check, so a refused text
// leaves them unchanged.
void LeEndereco(const std::string& texto, std::string& endereco, int& porta) {
  const size_t dois = texto.rfind(':');
  if (dois == std::string::npos) throw std::invalid_argument("--listen espera ENDEREÇO:PORTA: " + texto);
  std::string a = texto.substr(0, dois);
  const std::string p = texto.substr(dois + 1);
  if (a.size() >= 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
  // ":8080" has no address and means this machine only, not every network interface.
  if (a.empty()) a = "127.0.0.1";
  // The tests run left to right: by the time stoi is reached the text has one to five digits, so
  // it can neither fail nor overflow. 65535 passes, 65536 does not, and 0 is accepted.
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos || std::stoi(p) > 65535)
    throw std::invalid_argument("--listen: porta inválida: " + p);
  endereco = a;
  porta = std::stoi(p);
}

}  // namespace morva::painel
