/*
 * Chooses a database backend from the form of the server string alone, and produces a copy of that
 * string in which password values are masked. BackendOf runs the masking first: it yields both the
 * text that error messages quote and the flag that makes a URI with a password be refused. In a
 * URI the user information is masked before the query; other strings are scanned whole for
 * password settings.
 */
#include "platform/db/ConnectionParams.h"

#include <cctype>
#include <utility>

#include "platform/core/MorvaError.h"

namespace morva::db {
namespace {

constexpr const char* kMasked = "***";

bool IsUri(const std::string& s) { return s.rfind("postgresql://", 0) == 0 || s.rfind("postgres://", 0) == 0; }

bool StartsNoCase(const std::string& s, size_t at, const char* word) {
  for (size_t i = 0; word[i]; ++i)
    if (at + i >= s.size() || std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
  return true;
}

// Where the password of a URI's user information lies ("user:PW@"), as libpq reads it: the
// credentials end at the first "@" before the first "/". npos when there is none.
std::pair<size_t, size_t> UserInfoPassword(const std::string& uri) {
  // Needs a string that IsUri accepted: without "://", find gives npos and the sum wraps to 2.
  const size_t start = uri.find("://") + 3;
  const size_t slash = uri.find('/', start);
  const size_t at = uri.find('@', start);
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return {std::string::npos, 0};
  const size_t colon = uri.find(':', start);
  if (colon == std::string::npos || colon > at) return {std::string::npos, 0};
  return {colon + 1, at - colon - 1};
}

// Replaces the values of "password=" settings (any letter case) in `text`, from `from` on;
// `separators` end a value. Counts what it replaced in `found`.
std::string MaskPasswordSettings(std::string text, size_t from, const char* separators, bool* found) {
  for (size_t i = from; i < text.size(); ++i) {
    const bool wordStart = i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
    if (!wordStart || !StartsNoCase(text, i, "password")) continue;
    size_t eq = i + 8;
    while (eq < text.size() && text[eq] == ' ') ++eq;
    if (eq >= text.size() || text[eq] != '=') continue;
    size_t v = eq + 1;
    while (v < text.size() && text[v] == ' ') ++v;
    const size_t end = text.find_first_of(separators, v);
    const size_t len = (end == std::string::npos ? text.size() : end) - v;
    // An empty value holds no password: nothing is masked and `found` stays as it was.
    if (len == 0) continue;
    text.replace(v, len, kMasked);
    if (found) *found = true;
    // The mask has three characters, so this lands on its last one and ++i resumes just after it;
    // a change to kMasked must change this step.
    i = v + 2;
  }
  return text;
}

std::string Masked(const std::string& server, bool* found) {
  if (found) *found = false;
  if (!IsUri(server)) return MaskPasswordSettings(server, 0, " \t", found);
  std::string out = server;
  const auto [pos, len] = UserInfoPassword(out);
  if (pos != std::string::npos && len > 0) {
    out.replace(pos, len, kMasked);
    if (found) *found = true;
  }
  // Searched after the mask went in: a "?" inside the password is gone by then, and the position
  // fits the changed text.
  const size_t query = out.find('?');
  if (query == std::string::npos) return out;
  bool inQuery = false;
  out = MaskPasswordSettings(out, query + 1, "&#", &inQuery);
  if (found) *found = *found || inQuery;
  return out;
}

}  // namespace

std::string ServerForDisplay(const std::string& server) { return Masked(server, nullptr); }

Backend BackendOf(const std::string& server, std::string* target) {
  bool hasPassword = false;
  const std::string shown = Masked(server, &hasPassword);
  auto starts = [&](const char* p) { return server.rfind(p, 0) == 0; };
  if (starts("sqlite:")) {
    if (target) *target = server.substr(7);
    // A bare "sqlite:" with no path falls out of the chain to the final error.
    if (server.size() > 7) return Backend::Sqlite;
  } else if (server.size() > 3 && server.compare(server.size() - 3, 3, ".db") == 0 && !IsUri(server)) {
    if (target) *target = server;
    return Backend::Sqlite;
  } else if (IsUri(server)) {
    if (hasPassword)
      throw MorvaError("O endereço do servidor não leva senha (\"" + shown +
                       "\"): a senha vai na linha PASSWORD= do texto de conexão, ou nas ferramentas em "
                       "--password-file ARQUIVO ou na variável MORVA_DB_PASSWORD");
    if (target) *target = server;
    return Backend::Postgres;
  }
  throw MorvaError("Servidor de banco de dados não suportado: \"" + shown +
                   "\". Use sqlite:CAMINHO, um caminho terminado em .db ou "
                   "postgresql://[usuario@]servidor[:porta]/banco");
}

}  // namespace morva::db
