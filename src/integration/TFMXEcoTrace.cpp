#include "integration/TFMXEcoTrace.h"

#include "integration/DeDadosParaJSON.h"
#include "integration/JsonTexto.h"
#include "integration/MapasJSON.h"
#include "integration/TFMXAutenticacao.h"
#include "integration/TFMXUtils.h"
#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"
#include "platform/db/Connection.h"
#include "platform/http/HttpClient.h"

namespace morva {
namespace {

const char* kSocket = "Socket Error - Servidor não Localizado";

std::string MapeiaFalha(const std::string& texto) {
  return UpperAscii(texto).find("SOCKET ERROR") != std::string::npos ? kSocket : texto;
}

bool Sucesso(long status) { return status >= 200 && status <= 299; }

// The text of the first of the members the answer has, when it is a JSON object.
std::optional<std::string> MembroDeFalha(const std::string& body, std::initializer_list<const char*> members) {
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

std::string Token(const std::string& body) {
  if (body.empty()) return "";
  return TextoMembroJSON(LeJSON(body), "token").ToText();
}

}  // namespace

TFMXEcoTrace::TFMXEcoTrace(const std::string&, int) : FRestClient(std::make_unique<http::HttpClient>()) {}

TFMXEcoTrace::~TFMXEcoTrace() = default;

std::string TFMXEcoTrace::MontaRetornoFalha(const std::string& falha) {
  return "{\"msg\":\"" + falha + "\",\"success\":false}";
}

void TFMXEcoTrace::SetSQLConexao(db::Connection* connection) {
  if (connection == FSQLConnection && FRecursoAPI) return;
  FDataBaseNameLog.clear();
  FSQLConnection = connection;
  FIsDBX = true;
  FRecursoAPI.reset();
  if (connection) FRecursoAPI = std::make_unique<TFMXRecursosAPI>(*connection, "ECOTRACE", IdApiIntegracao);
}

void TFMXEcoTrace::SetDataBaseNameLog(const std::string& name) {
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

db::Connection& TFMXEcoTrace::Conexao() { return FIsDBX ? *FSQLConnection : Recursos().Connection(); }

namespace {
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

std::string TFMXEcoTrace::AutenticacaoExceptionEcoTraceMETODO() {
  FRestClient->headers = {{"Cache-Control", "no-cache"}, {"Content-Type", "application/json"}};
  const auto cfg = Configuracao(*this, FSQLConnection, FDataBaseNameLog, CodigoEmpresaAutenticacao, 0);
  http::HttpResponse r;
  try {
    r = FRestClient->Request("POST", cfg->BASEURL() + "/Ecotrace/Autenticacao", CorpoAutenticacao(*cfg));
  } catch (const http::HttpError& e) {
    throw MorvaError(std::string("Autenticação falhou: ") + MapeiaFalha(e.what()));
  }
  if (!Sucesso(r.status)) {
    if (auto f = MembroDeFalha(r.body, {"error", "message"})) throw MorvaError(*f);
    throw MorvaError("Autenticação falhou: " + r.body);
  }
  return Token(r.body);
}

TFMXEcoTrace::Chamada TFMXEcoTrace::NovaChamada(TIntegracao kind, const std::string& verbo) {
  FIntegracao = kind;
  FVerbo = verbo;
  return Chamada{kind, verbo, "", Identificador, ""};
}

std::string TFMXEcoTrace::AutenticacaoEcoTraceMETODO() {
  return Autentica(Chamada{FIntegracao, "POST", "", Identificador, ""});
}

std::string TFMXEcoTrace::Autentica(const Chamada& chamada) {
  try {
    FRestClient->headers = {{"Cache-Control", "no-cache"}, {"Content-Type", "application/json"}};
    const auto cfg = Configuracao(*this, FSQLConnection, FDataBaseNameLog, CodigoEmpresaAutenticacao, 0);
    const std::string texto = CorpoAutenticacao(*cfg);
    for (int n = 0; n < 3; ++n) {
      std::string falha;
      try {
        const http::HttpResponse r = FRestClient->Request("POST", cfg->BASEURL() + "/Ecotrace/Autenticacao", texto);
        if (Sucesso(r.status)) return Token(r.body);
        falha = MembroDeFalha(r.body, {"error", "message"}).value_or(r.body);
      } catch (const std::exception& e) {
        falha = MapeiaFalha(e.what());
      }
      GravaLog(chamada, "Não foi possível autenticar o serviço. Verifique as credenciais cadastradas. ",
               "{\"msg\": \"" + falha + "\", \"success\": false}");
    }
  } catch (const std::exception&) {
  }
  return "";
}

std::string TFMXEcoTrace::AutenticacaoExceptionEcoTraceMETODO_IA() {
  const auto cfg = Configuracao(*this, FSQLConnection, FDataBaseNameLog, CodigoEmpresaAutenticacao, IdApiIntegracao);
  Json body = Json::object();
  body["email"] = cfg->EMAIL();
  body["password"] = cfg->SENHA();
  http::HttpClient rest;
  rest.headers = {{"Content-Type", "application/json"}};
  http::HttpResponse r;
  try {
    r = rest.Request("POST", cfg->BASEURL() + "/auth/get-token", EscreveJSON(body));
  } catch (const http::HttpError& e) {
    throw MorvaError(std::string("Autenticação falhou: ") + MapeiaFalha(e.what()));
  }
  if (r.status != 200) {
    const std::string codigo = "Autenticação falhou. Código: " + std::to_string(r.status) + " Mensagem: ";
    if (r.body.empty()) throw MorvaError(codigo + " Erro desconhecido");
    throw MorvaError(codigo + TextoMembroJSON(LeJSON(r.body), "message").ToText());
  }
  return Token(r.body);
}

void TFMXEcoTrace::ExecutaServico(Chamada& chamada, const std::string& token, const std::string& texto) {
  FRestClient->headers = {{"Cache-Control", "no-cache"}, {"Content-type", "application/json"}, {"x-access-token", token}};
  std::string falha;
  try {
    const http::HttpResponse r = chamada.verbo == "GET"
                                     ? FRestClient->Request("GET", chamada.servico + "?" + texto)
                                     : FRestClient->Request(chamada.verbo, chamada.servico, texto);
    if (Sucesso(r.status)) {
      chamada.resposta = FMSGRetorno = r.body;
      return;
    }
    falha = MembroDeFalha(r.body, {"error", "message", "code"}).value_or(r.body);
  } catch (const http::HttpError& e) {
    falha = MapeiaFalha(e.what());
  }
  if (chamada.integracao == TIntegracao::tiEscalaAbate)
    throw MorvaError("Não foi possível fechar a Escala de Abate porque houve falha na comunicação! Por favor, "
                     "contacte o Setor de TI!\r" + falha);
  throw MorvaError(falha);
}

void TFMXEcoTrace::ExecutaServicoREST(Chamada& chamada, const std::string& token, const std::string& texto) {
  const auto cfg = Configuracao(*this, FSQLConnection, FDataBaseNameLog, CodigoEmpresaAutenticacao, IdApiIntegracao);
  http::HttpClient rest;
  rest.headers = {{"Authorization", "Bearer " + token}};
  http::HttpResponse r;
  try {
    r = rest.Request("GET", cfg->BASEURL() + chamada.servico + "?" + texto);
  } catch (const http::HttpError& e) {
    throw MorvaError(MapeiaFalha(e.what()));
  }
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
  chamada.servico = FServico = Recursos().ObtemRecurso(recurso);
  if (rest)
    ExecutaServicoREST(chamada, token, texto);
  else
    ExecutaServico(chamada, token, texto);
}

bool TFMXEcoTrace::TresTentativas(Chamada& chamada, const std::string& recurso, bool rest, const std::string& texto,
                                  std::string* falha) {
  std::string ultima;
  for (int n = 0; n < 3; ++n) {
    try {
      const std::string token = rest ? AutenticacaoExceptionEcoTraceMETODO_IA() : AutenticacaoExceptionEcoTraceMETODO();
      EnviaPasso(chamada, recurso, rest, token, texto);
      GravaLog(chamada, texto, chamada.resposta);
      return true;
    } catch (const std::exception& e) {
      ultima = e.what();
      GravaLog(chamada, texto, MontaRetornoFalha(ultima));
    }
  }
  if (falha) *falha = ultima;
  return false;
}

bool TFMXEcoTrace::EnviaCorrelacionamentoAbateEcotraceMETODO(DataSet* ds) {
  const char* kProblema = "Problema com a geração do JSON em EnviaCorrelacionamentoAbateMETODO";
  Chamada chamada = NovaChamada(TIntegracao::tiCorrelacionamento);
  std::string mensagem;
  try {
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
  return true;
}

bool TFMXEcoTrace::EnviaClassificaoAbateEcotraceMETODO(DataSet* ds) {
  Chamada chamada = NovaChamada(TIntegracao::tiClassificacaoAbate);
  Recursos().EnviaClassificacaoAbate();
  if (!ds) return false;
  bool enviou = false;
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

std::string TFMXEcoTrace::QueryStringCodigoBarras(Chamada& chamada, const std::string& mensagem) {
  const Json obj = LeJSON(mensagem);
  auto texto = [&](const char* m) {
    const Value v = TextoMembroJSON(obj, m);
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
        std::string resposta, query;
        try {
          const std::string token = AutenticacaoExceptionEcoTraceMETODO();
          query = QueryStringCodigoBarras(chamada, mensagem);
          EnviaPasso(chamada, "SolicitaCodigoBarras", false, token, query);
          resposta = chamada.resposta;
          GravaCarcacaPesagem(resposta, ds->FieldValue("ID_CARCACA_PESAGEM").ToInt64());
          query = QueryStringCodigoBarras(chamada, mensagem);
          GravaLog(chamada, query, resposta);
          respondeu = true;
          break;
        } catch (const std::exception& e) {
          GravaLog(chamada, resposta.empty() ? query : resposta, MontaRetornoFalha(e.what()));
        }
      }
    }
  } catch (const std::exception& e) {
    GravaLog(chamada, "Ocorreu uma exceção na rotina de \"SolicitaCodigoBarrasEcotraceMETODO\". ",
             MontaRetornoFalha(e.what()));
  }
  return respondeu;
}

// Both weight updates report a message they cannot build under the rescue weight's name.
bool TFMXEcoTrace::EnviaPeso(DataSet* ds, const TMapaJSON& mapa, TIntegracao kind, const std::string& recurso) {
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
  if (ds) ds->Last();
  const std::string m = GeraJSONRegistro(ds, MapaCancelaPeso());
  if (m.empty()) {
    GravaLog(chamada, "Problema com a geração do JSON em CancelaPesoMETODO",
             "{\"msg\":\"Não foi possível gerar o JSON em CancelaPesoMETODO.\",\"success\":false}");
    return false;
  }
  return TresTentativas(chamada, "CancelaPeso", false, m, nullptr);
}

bool TFMXEcoTrace::EscalaAbateEcotraceMETODO(DataSet* ds, DataSet* notas) {
  Chamada chamada = NovaChamada(TIntegracao::tiEscalaAbate);
  Recursos().EscalaAbate();
  std::string texto;
  bool algum = false;
  if (ds) {
    for (ds->First(); !ds->Eof(); ds->Next()) {
      if (!texto.empty()) texto += ",";
      const std::string lista = notas ? GeraJSONLista(notas, MapaNotaFiscal()) : "[]";
      texto += GeraJSONRegistro(ds, MapaEscalaAbate(), lista, true);
      algum = true;
    }
  }
  texto = Trim(texto);
  if (!texto.empty() && texto.back() == ',') texto.pop_back();
  const std::string mensagem = algum ? "[" + TFMXUtils::ReplaceHexToString(texto) + "]" : "";
  if (mensagem.empty()) {
    GravaLog(chamada, "Problema com a geração do JSON em EscalaAbateEcotraceMETODO",
             "{\"msg\":\"Não foi possível gerar o JSON em EscalaAbateEcotraceMETODO.\",\"success\":false}");
    return false;
  }
  return TresTentativas(chamada, "EscalaAbate", false, mensagem, nullptr);
}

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
  retorno.clear();
  Chamada chamada = NovaChamada(TIntegracao::tiConsultaSequencialIA);
  Recursos().ConsultaSequencialIA();
  const std::string query = "sequenceNr=" + sequencia + "&sideNr=" + std::to_string(banda) +
                            "&slaughterDt=" + data.Format("yyyy-mm-dd");
  if (!TresTentativas(chamada, "ConsultaSequencial", true, query, nullptr)) return false;
  retorno = chamada.resposta;
  return true;
}

void TFMXEcoTrace::GravaLogIntegracao(const std::string& enviado, const std::string& resposta) {
  Chamada ultima{FIntegracao, FVerbo, FServico, Identificador, FMSGRetorno};
  if (!FIsDBX && FIntegracao == TIntegracao::tiCodigoDeBarra)
    ultima.identificador = FSeqCodBarras + FBandaCodBarras + FLoteCodBarras;
  GravaLog(ultima, enviado, resposta);
}

void TFMXEcoTrace::GravaLog(const Chamada& chamada, const std::string& enviado, const std::string& resposta) {
  if (Trim(resposta).empty()) return;
  try {
    db::Params p;
    const int recurso = FRecursoAPI ? FRecursoAPI->ULTIMOIDINTEGRACAO() : 0;
    p.Set("id_integracao_recurso", Value(recurso));
    p.Set("chave", Value(recurso));
    p.Set("datahora", Value(relogio().Format("dd/mm/yyyy  hh:mm:ss")));
    p.Set("json_envio", Value(enviado));
    std::string mensagem, sucesso, jsonRetorno;
    bool objeto = false;
    Json obj;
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
      sucesso = obj.contains("success") ? TextoJSON(obj["success"]).ToText() : "";
      if (sucesso.empty()) sucesso = "false";
    } else {
      mensagem = resposta;
      sucesso = "false";
    }
    const std::string situacao = sucesso == "false" ? "Falha na Execução" : "Executada";
    const TIntegracao kind = chamada.integracao;
    if (!FIsDBX && kind == TIntegracao::tiCodigoDeBarra && situacao == "Executada")
      mensagem = "Código Solicitado com Sucesso";
    const bool setsBoth = !FIsDBX || kind == TIntegracao::tiCorrelacionamento ||
                          kind == TIntegracao::tiClassificacaoAbate || kind == TIntegracao::tiPesoResgate ||
                          kind == TIntegracao::tiConsultaSequencialIA;
    p.Set("situacao", setsBoth ? Value(situacao) : Value::Null());
    p.Set("identificador", setsBoth ? Value(chamada.identificador) : Value::Null());
    // The service's answer may hold bytes that are no UTF-8: logged as U+FFFD, since the host's
    // text columns refuse them and the log must keep the row.
    p.Set("json_retorno", Value(utf8::Encode(utf8::Decode(jsonRetorno))));
    p.Set("mensagem_retorno", Value(utf8::Encode(utf8::Decode(mensagem))));
    Conexao().Execute("begin morva_mat.pkg_integracao_log.inserir_log_ecotrace(:id_integracao_recurso, :datahora, "
                      ":identificador, :chave, :situacao, :json_envio, :json_retorno, :mensagem_retorno); end;",
                      p);
  } catch (...) {
    // The log must never stop an operation.
  }
}

void TFMXEcoTrace::GravaCarcacaPesagem(const std::string& resposta, int64_t idCarcacaPesagem) {
  if (FDataBaseNameLog.empty()) return;
  const Json externo = LeJSON(resposta);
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
  data = data.substr(0, data.find('T'));
  for (char& ch : data)
    if (ch == '-') ch = '/';
  if (data.size() >= 10) data = data.substr(8, 2) + "/" + data.substr(5, 2) + "/" + data.substr(0, 4);
  db::Params p;
  p.Set("ID_CARCACA_PESAGEM", Value(idCarcacaPesagem));
  p.Set("CODIGO_BARRA", texto("cod_barra"));
  p.Set("DATA_ABATE", Value(data));
  p.Set("SEQUENCIAL", texto("nr_sequencial"));
  p.Set("NUMERO_LOTE_ABATE", texto("nr_lote_abate"));
  p.Set("TIPO_SELO", texto("tipo_selo"));
  p.Set("PESO_VIVO", texto("pesoVivo"));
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
