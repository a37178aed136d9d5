/*
 * Sends slaughter, weight and barcode messages to the EcoTrace service and records the exchanges
 * in the integration log. An operation opens a Chamada, builds its text from a data set and in
 * most cases hands it to TresTentativas, which obtains a token, sends through EnviaPasso and logs
 * the outcome. A binding must come first, from SetSQLConexao or SetDataBaseNameLog, and it also
 * decides how log rows are filled. Login tokens are shared by all clients of the process under a
 * mutex, while the fields describing the last call belong to one client.
 */
#include "integration/TFMXEcoTrace.h"

#include "integration/DeDadosParaJSON.h"
#include "integration/JsonTexto.h"
#include "integration/MapasJSON.h"
#include "integration/TFMXAutenticacao.h"
#include "integration/TFMXUtils.h"
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/core/TextoExibido.h"
#include "platform/core/Utf8.h"
#include "platform/db/Connection.h"
#include "platform/http/HttpClient.h"

namespace morva {
namespace {

const char* kSocket = "Socket Error - Servidor não Localizado";

// The replacement text of a failure that reached no answer, with its cause when the HTTP layer
// gives one: "Socket Error - Servidor não Localizado (conexão recusada em 127.0.0.1:18087)".
std::string MapeiaFalha(const std::exception& e) {
  const std::string texto = e.what();
  // Only a text containing "SOCKET ERROR", in any ASCII case, is replaced; other failures keep
  // their own message.
  if (UpperAscii(texto).find("SOCKET ERROR") == std::string::npos) return texto;
  const auto* http = dynamic_cast<const http::HttpError*>(&e);
  return http && !http->Causa().empty() ? std::string(kSocket) + " (" + http->Causa() + ")" : kSocket;
}

// Kept tokens (see TFMXEcoTrace::EsqueceTokens).
struct TokenGuardado {
  std::string token;
  // Empty when neither the token nor the login answer told a lifetime; such a token stays in use
  // until it is refused with 401 or forgotten.
  std::optional<std::chrono::system_clock::time_point> expira;
};
// Guards the token map. It is not recursive, so a function holding it must not call another one
// that locks it.
std::mutex tokensMutex;
// The caller must hold tokensMutex for as long as it uses the returned reference.
std::map<std::string, TokenGuardado>& Tokens() {
  static std::map<std::string, TokenGuardado> tokens;
  return tokens;
}

// Decodes both Base64 alphabets and stops at the first other character, padding included. "TWE"
// gives the values 19, 22 and 4: after the second, val is 1238 and bits 4, so 1238 >> 4 = 77
// yields "M"; after the third, the low byte of 79236 >> 2 is 97, "a".
std::string Base64Url(const std::string& in) {
  std::string out;
  // bits starts at -8 so that it reaches zero or more exactly when val holds a whole byte not yet
  // written.
  int val = 0, bits = -8;
  for (unsigned char ch : in) {
    int d;
    if (ch >= 'A' && ch <= 'Z') d = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') d = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') d = ch - '0' + 52;
    else if (ch == '-' || ch == '+') d = 62;
    else if (ch == '_' || ch == '/') d = 63;
    else break;
    val = (val << 6) | d;
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((val >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

// When the token stops being good: the "exp" of a JWT, else the answer's lifetime in seconds;
// a margin of 30 s keeps a request from carrying a token that expires on the way.
std::optional<std::chrono::system_clock::time_point> Expiracao(const std::string& token, const std::string& body) {
  using namespace std::chrono;
  const auto margem = seconds(30);
  try {
    // A JWT's payload lies between its first two dots. When there is no first dot the second
    // search starts at npos and finds nothing either.
    const size_t a = token.find('.'), b = token.find('.', a == std::string::npos ? a : a + 1);
    if (a != std::string::npos && b != std::string::npos) {
      // A token that merely looks like a JWT makes the reading raise; the empty catch then lets
      // the login answer decide.
      const Json payload = LeJSON(Base64Url(token.substr(a + 1, b - a - 1)));
      if (payload.is_object() && payload.contains("exp") && payload["exp"].is_number())
        return system_clock::time_point(seconds(payload["exp"].get<int64_t>())) - margem;
    }
  } catch (const std::exception&) {
  }
  try {
    const Json obj = LeJSON(body);
    // A lifetime of 300 makes the token good for 270 seconds. One of 30 or less is stored as
    // already expired, so the next request logs in again.
    for (const char* m : {"expires_in", "expiresIn"})
      if (obj.is_object() && obj.contains(m) && obj[m].is_number())
        return system_clock::now() + seconds(obj[m].get<int64_t>()) - margem;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

void GuardaToken(const std::string& chave, const std::string& token, const std::string& body) {
  // A login answer without a token must not be kept, or later attempts would send the empty text
  // instead of logging in.
  if (token.empty()) return;
  std::lock_guard<std::mutex> lock(tokensMutex);
  // Replaces an earlier token of the same login. Expiracao runs while the lock is held, so it must
  // stay away from the token functions.
  Tokens()[chave] = TokenGuardado{token, Expiracao(token, body)};
}

void EsqueceToken(const std::string& chave) {
  std::lock_guard<std::mutex> lock(tokensMutex);
  Tokens().erase(chave);
}

// Returns a copy made under the lock, so another thread may renew or erase the entry while the
// caller is still using its token.
std::optional<std::string> TokenValido(const std::string& chave) {
  std::lock_guard<std::mutex> lock(tokensMutex);
  const auto it = Tokens().find(chave);
  if (it == Tokens().end()) return std::nullopt;
  if (it->second.expira && std::chrono::system_clock::now() >= *it->second.expira) {
    // Expired entries are removed when they are asked for; nothing sweeps the map otherwise.
    Tokens().erase(it);
    return std::nullopt;
  }
  return it->second.token;
}

// The base URL and a resource path joined by exactly one slash.
std::string Junta(const std::string& base, const std::string& caminho) {
  // The path has to bring its own slash, since none is added: "base//" and "/auth/get-token" give
  // "base/auth/get-token".
  std::string b = base;
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b + caminho;
}

bool Sucesso(long status) { return status >= 200 && status <= 299; }

// The text of the first of the members the answer has, when it is a JSON object.
std::optional<std::string> MembroDeFalha(const std::string& body, std::initializer_list<const char*> members) {
  // The order of the names is their priority. An answer that is not JSON, or has none of them,
  // gives no value, and the callers then fall back on the raw body.
  try {
    const Json obj = LeJSON(body);
    if (!obj.is_object()) return std::nullopt;
    for (const char* m : members) {
      if (obj.contains(m)) return TextoJSON(obj[m]).ToText();
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// An empty body means an empty token, but a body that is not JSON lets the reader's exception out,
// and the callers treat that as a failed login.
std::string Token(const std::string& body) {
  if (body.empty()) return "";
  return TextoMembroJSON(LeJSON(body), "token").ToText();
}

}  // namespace

// A new client has no database binding yet, so Recursos raises until one of the two setters is
// called.
TFMXEcoTrace::TFMXEcoTrace(const std::string&, int) : FRestClient(std::make_unique<http::HttpClient>()) {}

// Defined here, where the held types are complete, as unique_ptr needs them to be for deletion.
TFMXEcoTrace::~TFMXEcoTrace() = default;

// The false "success" is what makes MotivoRecusa give a reason, and so what makes GravaLog file
// the row as "Falha na Execução".
std::string TFMXEcoTrace::MontaRetornoFalha(const std::string& falha) {
  return "{\"msg\":\"" + falha + "\",\"success\":false}";
}

// Affects every client in the process, not just this one; each must log in again at its next
// request.
void TFMXEcoTrace::EsqueceTokens() {
  std::lock_guard<std::mutex> lock(tokensMutex);
  Tokens().clear();
}

// Returns an empty text for an accepted answer and otherwise the reason for the refusal. The
// checks go from raw bytes to members, each one relying on those before it: text is quoted in a
// reason only after it has proved to be UTF-8.
std::string TFMXEcoTrace::MotivoRecusa(const std::string& resposta) {
  if (Trim(resposta).empty()) return "resposta vazia";
  if (!utf8::IsValid(resposta)) return "resposta com texto inválido (não é UTF-8)";
  Json obj;
  try {
    obj = LeJSON(resposta);
  } catch (const std::exception& e) {
    // The nesting limit is recognised by a word in the reader's message, so rewording that message
    // would turn this case into the general "não é JSON".
    if (std::string(e.what()).find("aninhamento") != std::string::npos)
      return "resposta com JSON aninhado além de " + std::to_string(kProfundidadeMaximaJSON) + " níveis";
    return "resposta não é JSON: " + TextoExibido(resposta, 80);
  }
  if (!obj.is_object()) return "resposta não é um objeto JSON: " + TextoExibido(resposta, 80);
  if (!obj.contains("success")) return "resposta sem \"success\": " + TextoExibido(resposta, 80);
  const Json& sucesso = obj["success"];
  // The text must be exactly "true"; "TRUE" and the number 1 count as refusals.
  if ((sucesso.is_boolean() && sucesso.get<bool>()) || (sucesso.is_string() && sucesso.get<std::string>() == "true"))
    return "";
  // The service's own explanation comes first; a null or blank one gives way to the quoted answer.
  if (obj.contains("msg")) {
    const Value msg = TextoJSON(obj["msg"]);
    if (!msg.IsNull() && !Trim(msg.ToText()).empty()) return TextoExibido(msg.ToText(), 200);
  }
  return "resposta sem \"success\" verdadeiro: " + TextoExibido(resposta, 80);
}

void TFMXEcoTrace::SetSQLConexao(db::Connection* connection) {
  // Setting the same connection again keeps the resources object and the last resource id it
  // holds. A null connection given during the named binding also ends here, leaving that binding
  // in place.
  if (connection == FSQLConnection && FRecursoAPI) return;
  FDataBaseNameLog.clear();
  FSQLConnection = connection;
  FIsDBX = true;
  FRecursoAPI.reset();
  // IdApiIntegracao is read at this moment, so it must be set before the binding; changing it
  // later does not rebuild the resources object. The connection is borrowed and has to outlive its
  // use here.
  if (connection) FRecursoAPI = std::make_unique<TFMXRecursosAPI>(*connection, "ECOTRACE", IdApiIntegracao);
}

void TFMXEcoTrace::SetDataBaseNameLog(const std::string& name) {
  // The second condition lets the same name be tried again after an attempt whose resources object
  // could not be built.
  if (name == FDataBaseNameLog && FRecursoAPI) return;
  FDataBaseNameLog = name;
  FRecursoAPI.reset();
  FRecursoAPI = std::make_unique<TFMXRecursosAPI>(name, "ECOTRACE", IdApiIntegracao);
  FSQLConnection = nullptr;
  FIsDBX = false;
}

TFMXRecursosAPI& TFMXEcoTrace::Recursos() {
  if (!FRecursoAPI) throw MorvaError("Cliente EcoTrace sem ligação com o banco (SQLConexao ou DataBaseNameLog)");
  return *FRecursoAPI;
}

// The connection binding uses the caller's connection, which must be set; the named one uses that
// of its resources object and raises when there is none.
db::Connection& TFMXEcoTrace::Conexao() { return FIsDBX ? *FSQLConnection : Recursos().Connection(); }

namespace {
// Reads the configuration from the database at each call, so a changed URL or password takes
// effect at the next request. An idApi of 0 selects the entry by the name "ECOTRACE".
std::unique_ptr<TFMXAutenticacao> Configuracao(TFMXEcoTrace& c, db::Connection* conn, const std::string& dbName,
                                               int empresa, int idApi) {
  if (c.IsDBX()) return std::make_unique<TFMXAutenticacao>(*conn, empresa, "ECOTRACE", idApi);
  return std::make_unique<TFMXAutenticacao>(dbName, empresa, "ECOTRACE", idApi);
}

// The password travels only in authentication bodies like this one.
std::string CorpoAutenticacao(TFMXAutenticacao& cfg) {
  Json body = Json::object();
  body["cnpj"] = cfg.CNPJ();
  body["email"] = cfg.EMAIL();
  body["password"] = cfg.SENHA();
  return EscreveJSON(body);
}
}  // namespace

// Identifies a login by everything that decides which token it receives. The prefix separates the
// two kinds of login, whose tokens go to different services. std::hash is stable only within one
// run, which is enough because the key stays in memory.
std::string TFMXEcoTrace::ChaveToken(bool rest) {
  const auto cfg = Configuracao(*this, FSQLConnection, FDataBaseNameLog, CodigoEmpresaAutenticacao,
                                rest ? IdApiIntegracao : 0);
  // The password's hash, not the password: a changed password is a new login.
  return std::string(rest ? "rest|" : "plain|") + std::to_string(CodigoEmpresaAutenticacao) + "|" + FDataBaseNameLog +
         "|" + cfg->BASEURL() + "|" + cfg->EMAIL() + "|" + std::to_string(std::hash<std::string>{}(cfg->SENHA()));
}

// Tells through guardado whether the token came from the store, since TresTentativas renews only
// such a token at once. A fresh login raises on failure.
std::string TFMXEcoTrace::TokenDaTentativa(bool rest, bool* guardado) {
  *guardado = false;
  if (const auto t = TokenValido(ChaveToken(rest))) {
    *guardado = true;
    return *t;
  }
  return rest ? AutenticacaoExceptionEcoTraceMETODO_IA() : AutenticacaoExceptionEcoTraceMETODO();
}

// Makes a single login and raises when it fails, so that the caller's loop counts it as a failed
// attempt. A token obtained is stored for later calls.
std::string TFMXEcoTrace::AutenticacaoExceptionEcoTraceMETODO() {
  FRestClient->headers = {{"Cache-Control", "no-cache"}, {"Content-Type", "application/json"}};
  const auto cfg = Configuracao(*this, FSQLConnection, FDataBaseNameLog, CodigoEmpresaAutenticacao, 0);
  http::HttpResponse r;
  try {
    r = FRestClient->Request("POST", Junta(cfg->BASEURL(), "/Ecotrace/Autenticacao"), CorpoAutenticacao(*cfg));
  } catch (const http::HttpError& e) {
    throw MorvaError(std::string("Autenticação falhou: ") + MapeiaFalha(e));
  }
  if (!Sucesso(r.status)) {
    if (auto f = MembroDeFalha(r.body, {"error", "message"})) throw MorvaError(*f);
    throw MorvaError("Autenticação falhou: " + r.body);
  }
  const std::string token = Token(r.body);
  // The key is computed from a new reading of the configuration, the same way TokenDaTentativa
  // computes it when searching.
  GuardaToken(ChaveToken(false), token, r.body);
  return token;
}

// Also notes the kind and verb in the client, where GravaLogIntegracao finds them afterwards.
// Identificador is copied now, so changing it during the call does not alter that call's log rows.
TFMXEcoTrace::Chamada TFMXEcoTrace::NovaChamada(TIntegracao kind, const std::string& verbo) {
  FIntegracao = kind;
  FVerbo = verbo;
  return Chamada{kind, verbo, "", Identificador, ""};
}

// Uses the last operation's kind for the log rows and leaves the client's record of that operation
// as it was.
std::string TFMXEcoTrace::AutenticacaoEcoTraceMETODO() {
  return Autentica(Chamada{FIntegracao, "POST", "", Identificador, ""});
}

// Tries the login up to three times and reports failure as an empty text rather than an exception.
// It neither looks for a stored token nor stores the new one.
std::string TFMXEcoTrace::Autentica(const Chamada& chamada) {
  try {
    FRestClient->headers = {{"Cache-Control", "no-cache"}, {"Content-Type", "application/json"}};
    const auto cfg = Configuracao(*this, FSQLConnection, FDataBaseNameLog, CodigoEmpresaAutenticacao, 0);
    const std::string texto = CorpoAutenticacao(*cfg);
    for (int n = 0; n < 3; ++n) {
      std::string falha;
      try {
        const http::HttpResponse r =
            FRestClient->Request("POST", Junta(cfg->BASEURL(), "/Ecotrace/Autenticacao"), texto);
        // A 2xx answer ends the attempts even when it holds no token. An answer that cannot be
        // read raises and counts as a failed attempt.
        if (Sucesso(r.status)) return Token(r.body);
        falha = MembroDeFalha(r.body, {"error", "message"}).value_or(r.body);
      } catch (const std::exception& e) {
        falha = MapeiaFalha(e);
      }
      // A fixed sentence is logged as the sent text, because the real body contains the password.
      GravaLog(chamada, "Não foi possível autenticar o serviço. Verifique as credenciais cadastradas. ",
               "{\"msg\": \"" + falha + "\", \"success\": false}");
    }
  } catch (const std::exception&) {
  }
  return "";
}

// Logs in to the service reached with a bearer token, using the configuration chosen by
// IdApiIntegracao. It has its own HTTP client, so the headers and time limits of FRestClient do
// not apply, and it accepts no status but 200.
std::string TFMXEcoTrace::AutenticacaoExceptionEcoTraceMETODO_IA() {
  const auto cfg = Configuracao(*this, FSQLConnection, FDataBaseNameLog, CodigoEmpresaAutenticacao, IdApiIntegracao);
  Json body = Json::object();
  body["email"] = cfg->EMAIL();
  body["password"] = cfg->SENHA();
  http::HttpClient rest;
  rest.headers = {{"Content-Type", "application/json"}};
  http::HttpResponse r;
  try {
    r = rest.Request("POST", Junta(cfg->BASEURL(), "/auth/get-token"), EscreveJSON(body));
  } catch (const http::HttpError& e) {
    throw MorvaError(std::string("Autenticação falhou: ") + MapeiaFalha(e));
  }
  if (r.status != 200) {
    const std::string codigo = "Autenticação falhou. Código: " + std::to_string(r.status) + " Mensagem: ";
    if (r.body.empty()) throw MorvaError(codigo + " Erro desconhecido");
    throw MorvaError(codigo + TextoMembroJSON(LeJSON(r.body), "message").ToText());
  }
  const std::string token = Token(r.body);
  GuardaToken(ChaveToken(true), token, r.body);
  return token;
}

// Returns only for a 2xx answer and raises otherwise. The resource is used as the complete URL,
// unlike in ExecutaServicoREST, which puts the base URL before it. For a GET, texto is the query
// string; for other verbs it is the body.
void TFMXEcoTrace::ExecutaServico(Chamada& chamada, const std::string& token, const std::string& texto) {
  FRestClient->headers = {{"Cache-Control", "no-cache"}, {"Content-type", "application/json"}, {"x-access-token", token}};
  std::string falha;
  try {
    const http::HttpResponse r = chamada.verbo == "GET"
                                     ? FRestClient->Request("GET", chamada.servico + "?" + texto)
                                     : FRestClient->Request(chamada.verbo, chamada.servico, texto);
    // Stored before the status is judged, because TresTentativas looks for 401 here after the
    // exception.
    chamada.status = r.status;
    if (Sucesso(r.status)) {
      chamada.resposta = FMSGRetorno = r.body;
      return;
    }
    falha = MembroDeFalha(r.body, {"error", "message", "code"}).value_or(r.body);
  } catch (const http::HttpError& e) {
    falha = MapeiaFalha(e);
    // Keeps what the HTTP layer knows about whether the request had already gone out, which
    // matters to a caller deciding whether to send again.
    chamada.talvezRecebido = e.Enviado();
  }
  if (chamada.integracao == TIntegracao::tiEscalaAbate)
    throw MorvaError("Não foi possível fechar a Escala de Abate porque houve falha na comunicação! Por favor, "
                     "contacte o Setor de TI!\r" + falha);
  throw MorvaError(falha);
}

// Always a GET, whatever verb the call carries, with texto as the query string; only status 200 is
// a success.
void TFMXEcoTrace::ExecutaServicoREST(Chamada& chamada, const std::string& token, const std::string& texto) {
  const auto cfg = Configuracao(*this, FSQLConnection, FDataBaseNameLog, CodigoEmpresaAutenticacao, IdApiIntegracao);
  http::HttpClient rest;
  rest.headers = {{"Authorization", "Bearer " + token}};
  http::HttpResponse r;
  try {
    r = rest.Request("GET", Junta(cfg->BASEURL(), chamada.servico) + "?" + texto);
  } catch (const http::HttpError& e) {
    throw MorvaError(MapeiaFalha(e));
  }
  chamada.status = r.status;
  if (r.status == 200) {
    chamada.resposta = FMSGRetorno = r.body;
    return;
  }
  const std::string prefixo = "O Serviço (" + chamada.servico + ") falhou. Código: " + std::to_string(r.status) + " Mensagem: ";
  if (r.body.empty()) throw MorvaError(prefixo + "Erro desconhecido");
  throw MorvaError(prefixo + TextoMembroJSON(LeJSON(r.body), "message").ToText());
}

void TFMXEcoTrace::EnviaPasso(Chamada& chamada, const std::string& recurso, bool rest, const std::string& token,
                              const std::string& texto) {
  // Clears what an earlier attempt left. An old 401 would otherwise make a failure without any
  // answer look like a refused token.
  chamada.status = 0;
  chamada.talvezRecebido = false;
  // Looked up at each attempt and noted in FServico too, for a log row written after the call.
  chamada.servico = FServico = Recursos().ObtemRecurso(recurso);
  if (rest)
    ExecutaServicoREST(chamada, token, texto);
  else
    ExecutaServico(chamada, token, texto);
}

// Runs one operation until the service answers with success or the attempts are used up, writing a
// log row for each attempt that ends here. The result tells whether an answer came, not whether it
// was favourable: a refusal inside a 2xx answer also returns true and is not repeated. On false,
// falha receives the last failure's text; it may be null.
bool TFMXEcoTrace::TresTentativas(Chamada& chamada, const std::string& recurso, bool rest, const std::string& texto,
                                  std::string* falha, int tentativas) {
  std::string ultima;
  for (int n = 0; n < tentativas; ++n) {
    try {
      bool guardado = false;
      std::string token = TokenDaTentativa(rest, &guardado);
      try {
        EnviaPasso(chamada, recurso, rest, token, texto);
      } catch (const std::exception&) {
        // Other failures keep the token, so the next attempt sends again without a new login.
        if (chamada.status != 401) throw;
        // Done for a fresh token as well, so that the next attempt cannot pick the refused one
        // from the store.
        EsqueceToken(ChaveToken(rest));
        // A token kept from before that the service no longer takes is renewed at once, in
        // the place of the next attempt: an operation never makes more than six exchanges.
        // (With one attempt only, the renewal still gets its one try.)
        if (!guardado || (n == tentativas - 1 && tentativas > 1)) throw;
        // With three attempts, a stored token refused at n = 0 makes the renewal n = 1 and leaves
        // only n = 2. If the renewal succeeds, the refused exchange gets no row of its own.
        ++n;
        token = TokenDaTentativa(rest, &guardado);
        EnviaPasso(chamada, recurso, rest, token, texto);
      }
      // Only this copy may be replaced for the log; chamada.resposta stays as received, since the
      // correlation methods judge it again afterwards.
      std::string resposta = chamada.resposta;
      if (chamada.relataRecusa) {
        // A refusal is always logged, also when its answer could not be (empty, not UTF-8).
        const std::string motivo = MotivoRecusa(resposta);
        // GravaLog skips a blank answer, so without the substitute text such a refusal would leave
        // no row.
        if (!motivo.empty() && (Trim(resposta).empty() || !utf8::IsValid(resposta)))
          resposta = MontaRetornoFalha("EcoTrace recusou o correlacionamento: " + motivo);
      }
      GravaLog(chamada, texto, resposta);
      return true;
    } catch (const std::exception& e) {
      ultima = e.what();
      GravaLog(chamada, texto, MontaRetornoFalha(ultima));
    }
  }
  if (falha) *falha = ultima;
  return false;
}

// Has three outcomes: false when no message could be built, an exception when the sending failed,
// and true when the service answered. In the last case FRecusa is empty for an accepted
// correlation or holds the reason for the refusal.
bool TFMXEcoTrace::EnviaCorrelacionamentoAbateEcotraceMETODO(DataSet* ds) {
  const char* kProblema = "Problema com a geração do JSON em EnviaCorrelacionamentoAbateMETODO";
  Chamada chamada = NovaChamada(TIntegracao::tiCorrelacionamento);
  chamada.relataRecusa = true;
  FRecusa.clear();
  std::string mensagem;
  try {
    // Selects the resource before anything can fail, as GravaLog takes the row's resource id from
    // this object.
    Recursos().EnviaCorrelacionamentoAbate();
    mensagem = GeraJSONRegistro(ds, MapaCorrelacionamento());
  } catch (const std::exception& e) {
    GravaLog(chamada, kProblema, "{\"msg\":\"" + std::string(e.what()) + "\",\"success\":\"false\"}");
    return false;
  }
  if (mensagem.empty()) {
    GravaLog(chamada, kProblema, "{\"msg\":\"Não foi possível gerar o JSON em EnviaCorrelacionamentoAbateMETODO.\","
                                  "\"success\":\"false\"}");
    return false;
  }
  std::string falha;
  if (!TresTentativas(chamada, "EnviaCorrelacionamentoAbate", false, mensagem, &falha))
    throw MorvaError(falha);
  FRecusa = MotivoRecusa(chamada.resposta);
  return true;
}

// One value for the connection, the reading and the whole exchange. Calls made with a bearer token
// create their own HTTP clients and are not limited by it.
void TFMXEcoTrace::SetTempoLimiteMs(long ms) {
  FRestClient->connectTimeoutMs = FRestClient->readTimeoutMs = FRestClient->totalTimeoutMs = ms;
}

// Sends a message that is already built, with one attempt instead of three, and raises when no
// successful answer comes. The caller can then use FTalvezRecebido to tell a request that may have
// arrived from one that did not.
bool TFMXEcoTrace::EnviaMensagemCorrelacionamento(const std::string& mensagem) {
  Chamada chamada = NovaChamada(TIntegracao::tiCorrelacionamento);
  chamada.relataRecusa = true;
  FRecusa.clear();
  FTalvezRecebido = false;
  std::string falha;
  Recursos().EnviaCorrelacionamentoAbate();
  const bool respondeu = TresTentativas(chamada, "EnviaCorrelacionamentoAbate", false, mensagem, &falha, 1);
  // Must be set before the exception below, so that whoever catches it can read the flag.
  FTalvezRecebido = !respondeu && chamada.talvezRecebido;
  if (!respondeu) throw MorvaError(falha);
  FRecusa = MotivoRecusa(chamada.resposta);
  return true;
}

// Writes a correlation row without sending anything, and lets no exception reach the caller. If
// the resource cannot be selected, the row is still attempted.
void TFMXEcoTrace::GravaLogCorrelacionamento(const std::string& enviado, const std::string& resposta) {
  try {
    const Chamada chamada = NovaChamada(TIntegracao::tiCorrelacionamento);
    try {
      Recursos().EnviaCorrelacionamentoAbate();  // the row names the correlation's resource
    } catch (const std::exception&) {
    }
    GravaLog(chamada, enviado, resposta);
  } catch (...) {
  }
}

// Sends one message per row and returns true if at least one was answered; failures of single rows
// are found only in the log.
bool TFMXEcoTrace::EnviaClassificaoAbateEcotraceMETODO(DataSet* ds) {
  Chamada chamada = NovaChamada(TIntegracao::tiClassificacaoAbate);
  Recursos().EnviaClassificacaoAbate();
  if (!ds) return false;
  bool enviou = false;
  // Starts at the current row, without First, so the caller must have positioned the data set.
  for (; !ds->Eof(); ds->Next()) {
    const std::string mensagem = GeraJSONRegistro(ds, MapaClassificacaoAbate());
    if (mensagem.empty()) {
      Recursos().EnviaClassificacaoAbate();
      GravaLog(chamada, "Problema com a geração do JSON em EnviaClassificacaoAbateMETODO",
               "{\"msg\":\"Não foi possível gerar o JSON em EnviaClassificacaoAbateMETODO.\",\"success\":false}");
      continue;
    }
    if (TresTentativas(chamada, "EnviaClassificacaoAbate", false, mensagem, nullptr))
      enviou = true;
  }
  return enviou;
}

// Builds the query and, as a side effect, the three texts that identify the carcass side in the
// log. Sequence 12, side 1 and lot 7 give "Sequência: 12 Banda: 1 Lote: 7".
std::string TFMXEcoTrace::QueryStringCodigoBarras(Chamada& chamada, const std::string& mensagem) {
  const Json obj = LeJSON(mensagem);
  auto texto = [&](const char* m) {
    const Value v = TextoMembroJSON(obj, m);
    // A null value travels as the word "null", so the parameter is present in either case.
    return v.IsNull() ? std::string("null") : v.ToText();
  };
  const std::string dt = texto("in_dt_abate"), seq = texto("in_nr_sequencial"), lote = texto("in_nr_lote_abate"),
                    lado = texto("in_nr_lado");
  FSeqCodBarras = "Sequência: " + seq;
  FLoteCodBarras = " Lote: " + lote;
  FBandaCodBarras = " Banda: " + lado;
  // The named binding's log rows name the carcass side they asked for.
  if (!FIsDBX) chamada.identificador = FSeqCodBarras + FBandaCodBarras + FLoteCodBarras;
  return "in_dt_abate=" + dt + "&in_nr_sequencial=" + seq + "&in_nr_lote_abate=" + lote + "&in_nr_lado=" + lado;
}

// Requests a barcode for each row and stores it. It has its own loop of three attempts because an
// attempt counts as successful only once the answer is stored: a failed insert leads to a new
// request. Returns true if at least one row got that far.
bool TFMXEcoTrace::SolicitaCodigoBarrasEcotraceMETODO(DataSet* ds) {
  Chamada chamada = NovaChamada(TIntegracao::tiCodigoDeBarra, "GET");
  bool respondeu = false;
  try {
    if (!ds) return false;
    for (ds->First(); !ds->Eof(); ds->Next()) {
      Recursos().SolicitaCodigoBarras();
      const std::string mensagem = GeraJSONRegistro(ds, MapaCodigoBarras());
      if (mensagem.empty()) {
        GravaLog(chamada, "Problema com a geração do JSON em SolicitaCodigoBarrasMETODO",
                           "{\"msg\":\"Não foi possível gerar o JSON em SolicitaCodigoBarrasMETODO.\",\"success\":false\"}");
        continue;
      }
      for (int n = 0; n < 3; ++n) {
        // Declared outside the try so that the catch can tell how far the attempt went: resposta
        // is filled once an answer arrived, and query once a token was obtained.
        std::string resposta, query;
        try {
          bool guardado = false;
          const std::string token = TokenDaTentativa(false, &guardado);
          query = QueryStringCodigoBarras(chamada, mensagem);
          EnviaPasso(chamada, "SolicitaCodigoBarras", false, token, query);
          resposta = chamada.resposta;
          // Comes before the success row, so an answer that cannot be stored is logged as a
          // failure only.
          GravaCarcacaPesagem(resposta, ds->FieldValue("ID_CARCACA_PESAGEM").ToInt64());
          query = QueryStringCodigoBarras(chamada, mensagem);
          GravaLog(chamada, query, resposta);
          respondeu = true;
          break;
        } catch (const std::exception& e) {
          if (chamada.status == 401) EsqueceToken(ChaveToken(false));  // the next attempt logs in again
          // When an answer arrived but could not be stored, the answer itself is logged in the
          // place of the sent text, which preserves it.
          GravaLog(chamada, resposta.empty() ? query : resposta, MontaRetornoFalha(e.what()));
        }
      }
    }
  } catch (const std::exception& e) {
    // An exception outside the attempts, such as one from building a message, ends the walk; rows
    // already answered still count in the result.
    GravaLog(chamada, "Ocorreu uma exceção na rotina de \"SolicitaCodigoBarrasEcotraceMETODO\". ",
             MontaRetornoFalha(e.what()));
  }
  return respondeu;
}

// Both weight updates report a message they cannot build under the rescue weight's name.
bool TFMXEcoTrace::EnviaPeso(DataSet* ds, const TMapaJSON& mapa, TIntegracao kind, const std::string& recurso) {
  // Works on the data set's current row without moving it. The callers select the resource first,
  // so that even the row about an unbuilt message carries its id.
  Chamada chamada = NovaChamada(kind);
  const std::string m = GeraJSONRegistro(ds, mapa);
  if (m.empty()) {
    GravaLog(chamada, "Problema com a geração do JSON em AtualizaPesoResgateMETODO",
             "{\"msg\":\"Não foi possível gerar o JSON em AtualizaPesoResgateMETODO.\",\"success\":false}");
    return false;
  }
  return TresTentativas(chamada, recurso, false, m, nullptr);
}

bool TFMXEcoTrace::AtualizaPesoResgateEcotraceMETODO(DataSet* ds) {
  Recursos().AtualizaPesoResgate();
  return EnviaPeso(ds, MapaPesoResgate(), TIntegracao::tiPesoResgate, "AtualizaPesoResgate");
}

bool TFMXEcoTrace::AtualizaPesoEcotraceMETODO(DataSet* ds) {
  Recursos().AtualizaPeso();
  return EnviaPeso(ds, MapaAtualizaPeso(), TIntegracao::tiAtualizaPeso, "AtualizaPeso");
}

bool TFMXEcoTrace::CancelaPesoEcotraceMETODO(DataSet* ds) {
  Chamada chamada = NovaChamada(TIntegracao::tiCancelaPeso);
  Recursos().CancelaPeso();
  // Only the last row is sent, wherever the data set stood before.
  if (ds) ds->Last();
  const std::string m = GeraJSONRegistro(ds, MapaCancelaPeso());
  if (m.empty()) {
    GravaLog(chamada, "Problema com a geração do JSON em CancelaPesoMETODO",
             "{\"msg\":\"Não foi possível gerar o JSON em CancelaPesoMETODO.\",\"success\":false}");
    return false;
  }
  return TresTentativas(chamada, "CancelaPeso", false, m, nullptr);
}

// Sends the whole schedule as one JSON array, each row carrying its list of invoices. Failures are
// logged by TresTentativas and reported here as false, so the longer text raised for this kind
// ends up in the log, not with the caller.
bool TFMXEcoTrace::EscalaAbateEcotraceMETODO(DataSet* ds, DataSet* notas) {
  Chamada chamada = NovaChamada(TIntegracao::tiEscalaAbate);
  Recursos().EscalaAbate();
  std::string texto;
  bool algum = false;
  if (ds) {
    for (ds->First(); !ds->Eof(); ds->Next()) {
      if (!texto.empty()) texto += ",";
      // Generated again after each move of ds; without a notas data set each row carries an empty
      // list.
      const std::string lista = notas ? GeraJSONLista(notas, MapaNotaFiscal()) : "[]";
      texto += GeraJSONRegistro(ds, MapaEscalaAbate(), lista, true);
      algum = true;
    }
  }
  texto = Trim(texto);
  // A last row that generated no text leaves a comma behind, which would make the array invalid.
  if (!texto.empty() && texto.back() == ',') texto.pop_back();
  // With at least one row the text is never shorter than "[]", so the failure below is for a null
  // or empty data set.
  const std::string mensagem = algum ? "[" + TFMXUtils::ReplaceHexToString(texto) + "]" : "";
  if (mensagem.empty()) {
    GravaLog(chamada, "Problema com a geração do JSON em EscalaAbateEcotraceMETODO",
             "{\"msg\":\"Não foi possível gerar o JSON em EscalaAbateEcotraceMETODO.\",\"success\":false}");
    return false;
  }
  return TresTentativas(chamada, "EscalaAbate", false, mensagem, nullptr);
}

// Sends an empty body once, with a token from Autentica instead of the stored one. A failed
// sending raises to the caller, and this method logs neither that nor a success;
// GravaLogIntegracao can write the row from the fields the call leaves.
bool TFMXEcoTrace::CancelaPesoMortoEcotraceMETODO() {
  Chamada chamada = NovaChamada(TIntegracao::tiCancelaPesoMorto);
  const std::string token = Autentica(chamada);
  if (token.empty()) {
    // This call's answer, never an earlier call's: there is none, so no row beyond the
    // authentication's own.
    GravaLog(chamada, "Problema com a geração do Token", chamada.resposta);
    return false;
  }
  EnviaPasso(chamada, "CancelaPesoMorto", false, token, "");
  return true;
}

bool TFMXEcoTrace::ConsultaSequencialMETODO_IA(const DateTime& data, const std::string& sequencia, int banda,
                                               std::string& retorno) {
  // Cleared first, so that a false result never leaves the text of an earlier query in it.
  retorno.clear();
  Chamada chamada = NovaChamada(TIntegracao::tiConsultaSequencialIA);
  Recursos().ConsultaSequencialIA();
  const std::string query = "sequenceNr=" + sequencia + "&sideNr=" + std::to_string(banda) +
                            "&slaughterDt=" + data.Format("yyyy-mm-dd");
  if (!TresTentativas(chamada, "ConsultaSequencial", true, query, nullptr)) return false;
  // The answer is handed over as received; its "success" is not examined here.
  retorno = chamada.resposta;
  return true;
}

// Rebuilds the last call from the client's fields, for a row the caller wants to write itself.
// FMSGRetorno holds the last successful answer.
void TFMXEcoTrace::GravaLogIntegracao(const std::string& enviado, const std::string& resposta) {
  Chamada ultima{FIntegracao, FVerbo, FServico, Identificador, FMSGRetorno};
  if (!FIsDBX && FIntegracao == TIntegracao::tiCodigoDeBarra)
    ultima.identificador = FSeqCodBarras + FBandaCodBarras + FLoteCodBarras;
  GravaLog(ultima, enviado, resposta);
}

// Turns one exchange into a log row. For {"success":false,"msg":"x"} the whole object goes to
// json_retorno, "x" to mensagem_retorno and "Falha na Execução" to situacao. An answer that is not
// a JSON object goes entirely to mensagem_retorno.
void TFMXEcoTrace::GravaLog(const Chamada& chamada, const std::string& enviado, const std::string& resposta) {
  if (Trim(resposta).empty()) return;
  try {
    db::Params p;
    // Without a binding the id is 0; otherwise it is that of the last resource used, which is why
    // operations select theirs before logging.
    const int recurso = FRecursoAPI ? FRecursoAPI->ULTIMOIDINTEGRACAO() : 0;
    p.Set("id_integracao_recurso", Value(recurso));
    p.Set("chave", Value(recurso));
    p.Set("datahora", Value(relogio().Format("dd/mm/yyyy  hh:mm:ss")));
    p.Set("json_envio", Value(TextoGuardavel(enviado)));
    std::string mensagem, jsonRetorno;
    bool objeto = false;
    Json obj;
    // A failed reading is expected here: objeto stays false and the answer is treated as plain
    // text.
    try {
      obj = LeJSON(resposta);
      objeto = obj.is_object();
    } catch (const std::exception&) {
    }
    if (objeto) {
      jsonRetorno = resposta;
      if (obj.contains("msg")) {
        mensagem = TextoJSON(obj["msg"]).ToText();
      } else if (FIsDBX) {
        mensagem = resposta;
      } else if (obj.contains("error")) {
        mensagem = TextoJSON(obj["error"]).ToText();
      } else {
        return;  // the named binding writes no row without "msg" or "error"
      }
    } else {
      mensagem = resposta;
    }
    // The one reading of an answer, the screen's and the sender's: only "success" true (or
    // "true") is an execution; {"success":1} is no more one than {"success":false}.
    const std::string situacao = MotivoRecusa(resposta).empty() ? "Executada" : "Falha na Execução";
    const TIntegracao kind = chamada.integracao;
    if (!FIsDBX && kind == TIntegracao::tiCodigoDeBarra && situacao == "Executada")
      mensagem = "Código Solicitado com Sucesso";
    // The named binding fills both columns for every kind, the connection binding only for these
    // four; the other kinds store null.
    const bool setsBoth = !FIsDBX || kind == TIntegracao::tiCorrelacionamento ||
                          kind == TIntegracao::tiClassificacaoAbate || kind == TIntegracao::tiPesoResgate ||
                          kind == TIntegracao::tiConsultaSequencialIA;
    p.Set("situacao", setsBoth ? Value(situacao) : Value::Null());
    p.Set("identificador", setsBoth ? Value(TextoGuardavel(chamada.identificador)) : Value::Null());
    // The service's answer may hold bytes that are no UTF-8, or a NUL (raw or as \u0000 in a
    // member): the host's text columns take neither, and the log must keep the row.
    p.Set("json_retorno", Value(TextoGuardavel(jsonRetorno)));
    p.Set("mensagem_retorno", Value(TextoGuardavel(mensagem)));
    Conexao().Execute("begin morva_mat.pkg_integracao_log.inserir_log_ecotrace(:id_integracao_recurso, :datahora, "
                      ":identificador, :chave, :situacao, :json_envio, :json_retorno, :mensagem_retorno); end;",
                      p);
  } catch (...) {
    // The log must never stop an operation.
  }
}

// Stores the barcode answer for one weighed carcass, in the named binding only. Exceptions go up
// to the attempt loop, which then repeats the request.
void TFMXEcoTrace::GravaCarcacaPesagem(const std::string& resposta, int64_t idCarcacaPesagem) {
  if (FDataBaseNameLog.empty()) return;
  const Json externo = LeJSON(resposta);
  // The answer is JSON twice over: its "msg" is a text that must itself be parsed to reach the
  // carcass data.
  const Json peso = LeJSON(TextoMembroJSON(externo, "msg").ToText());
  // Numbers travel as their text; a fractional one without the quotes of its JSON text form,
  // or no NUMBER column could take it.
  auto texto = [&](const char* m) {
    Value v = TextoMembroJSON(peso, m);
    std::string t = v.ToText();
    if (!v.IsNull() && t.size() >= 2 && t.front() == '"' && t.back() == '"') v = Value(t.substr(1, t.size() - 2));
    return v;
  };
  std::string data = texto("dt_abate").ToText();
  // Drops the time from the "T" on; without a "T", find gives npos and the whole text stays.
  data = data.substr(0, data.find('T'));
  for (char& ch : data)
    if (ch == '-') ch = '/';
  // Turns YYYY/MM/DD into the DD/MM/YYYY that TO_DATE expects below: the day is at position 8, the
  // month at 5 and the year at 0. A shorter text passes unchanged.
  if (data.size() >= 10) data = data.substr(8, 2) + "/" + data.substr(5, 2) + "/" + data.substr(0, 4);
  db::Params p;
  p.Set("ID_CARCACA_PESAGEM", Value(idCarcacaPesagem));
  p.Set("CODIGO_BARRA", texto("cod_barra"));
  p.Set("DATA_ABATE", Value(data));
  p.Set("SEQUENCIAL", texto("nr_sequencial"));
  p.Set("NUMERO_LOTE_ABATE", texto("nr_lote_abate"));
  p.Set("TIPO_SELO", texto("tipo_selo"));
  p.Set("PESO_VIVO", texto("pesoVivo"));
  // Only this weight has a default: when the member is absent, 0 is stored.
  p.Set("PESO_CARCACA", peso.contains("pesoCarcaca") ? texto("pesoCarcaca") : Value(0));
  p.Set("PESO_PAGADORIA", texto("pesoPagadoria"));
  p.Set("NUMERO_LADO", texto("nr_lado"));
  Conexao().Execute(
      "BEGIN INSERT INTO MORVA_PEC.CARCACA_PESAGEM_ECOTRACE (ID_CARCACA_PESAGEM, CODIGO_BARRA, DATA_ABATE, SEQUENCIAL, "
      "NUMERO_LOTE_ABATE, TIPO_SELO, PESO_VIVO, PESO_CARCACA, PESO_PAGADORIA, NUMERO_LADO) VALUES "
      "(:ID_CARCACA_PESAGEM, :CODIGO_BARRA, TO_DATE(:DATA_ABATE, 'DD/MM/YYYY'), :SEQUENCIAL, :NUMERO_LOTE_ABATE, "
      ":TIPO_SELO, :PESO_VIVO, :PESO_CARCACA, :PESO_PAGADORIA, :NUMERO_LADO); END;",
      p);
}

}  // namespace morva
