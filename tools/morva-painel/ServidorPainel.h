#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/db/ConnectionParams.h"
#include "tools/morva-painel/Portao.h"

namespace morva::painel {

struct OpcoesPainel {
  db::ConnectionParams banco;         // the host database (a read-only login is enough)
  std::string endereco = "127.0.0.1";  // where to listen
  int porta = 18090;                   // 0: any free port
  std::string token;                   // empty: no token asked (see ConfereToken)
  int empresa = 1;                     // the company shown when the address names none
  std::function<DateTime()> relogio = [] { return DateTime::Now(); };
  // Told of each answer once it is sent (path without the query, status): an access log, and
  // how a test acts between two requests of a browser.
  std::function<void(const std::string&, int)> aoResponder;
  // What a client may hold before it has sent a whole request (the token is read only then).
  LimitesPortao limites;
};

// Raises std::invalid_argument with the reason when a token guards too little: one of only
// blanks (spaces or tabs), or one shorter than 16 characters.
void ConfereToken(const std::string& token);

// The panel's web service: pages, JSON and CSV of a day and company, read from the host
// database through the project's database layer. The session is opened on first use and
// opened again after any failure, so a database restart costs only the requests made while
// it was down (answered 503).
class ServidorPainel {
 public:
  // Raises std::invalid_argument for a token ConfereToken refuses.
  explicit ServidorPainel(OpcoesPainel opcoes);
  ~ServidorPainel();
  ServidorPainel(const ServidorPainel&) = delete;
  ServidorPainel& operator=(const ServidorPainel&) = delete;

  // Binds and serves on a thread of its own; gives the port. Raises std::runtime_error when
  // the address cannot be bound (in use, not an address of this machine).
  int Inicia();
  // Stops listening and waits for the requests in flight.
  void Para();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "ADDR:PORT" (ADDR may be "[::1]" or empty for 127.0.0.1). Raises std::invalid_argument.
void LeEndereco(const std::string& texto, std::string& endereco, int& porta);

}  // namespace morva::painel
