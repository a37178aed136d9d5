#pragma once

#include <functional>
#include <memory>
#include <string>

#include "integration/TFMXRecursosAPI.h"
#include "integration/TIntegracao.h"
#include "integration/TMapaJSON.h"
#include "platform/core/DateTime.h"

namespace morva {

class DataSet;
namespace http {
class HttpClient;
}

// The EcoTrace client: bound to the module's connection (SQLConexao) or to a database known
// by name (DataBaseNameLog), it authenticates, sends the nine operations with three attempts
// each and writes an integration log row per attempt.
class TFMXEcoTrace {
 public:
  TFMXEcoTrace(const std::string& aBaseURL, int aPorta);  // kept by neither: URLs come from the configuration
  ~TFMXEcoTrace();

  void SetSQLConexao(db::Connection* connection);
  void SetDataBaseNameLog(const std::string& name);
  int CodigoEmpresaAutenticacao = 0;
  int IdApiIntegracao = 0;  // 0: the API is found by its name "ECOTRACE"
  std::string Identificador;
  const std::string& MSGRetorno() const { return FMSGRetorno; }
  const std::string& SeqCodBarras() const { return FSeqCodBarras; }
  const std::string& LoteCodBarras() const { return FLoteCodBarras; }
  const std::string& BandaCodBarras() const { return FBandaCodBarras; }
  bool IsDBX() const { return FIsDBX; }
  TIntegracao Integracao() const { return FIntegracao; }

  // Authenticates now and keeps the token for the company (see below); raises the failure texts
  // of the authentication.
  std::string AutenticacaoExceptionEcoTraceMETODO();
  // The token or empty text; up to three tries, each failure logged; never raises.
  std::string AutenticacaoEcoTraceMETODO();
  // REST authentication; raises "Autenticação falhou. Código: ..." for a status other than 200.
  std::string AutenticacaoExceptionEcoTraceMETODO_IA();

  // True when the service accepted the message with a 2xx status; Recusa() then says whether
  // it refused the report. Raises the third failed attempt's text.
  bool EnviaCorrelacionamentoAbateEcotraceMETODO(DataSet* aDataSet);
  // The correlation message built earlier (the "enviar depois" outbox), in one attempt (a
  // kept token the service refuses is renewed once), logged as the direct send logs it. True
  // on a 2xx answer (Recusa() then tells a refusal); raises the attempt's failure text, and
  // the missing resource's.
  bool EnviaMensagemCorrelacionamento(const std::string& mensagem);
  // Why the service refused the last correlation it answered ("" when it accepted it): its
  // "msg", or what was wrong with an answer that is not a JSON object with "success" true.
  const std::string& Recusa() const { return FRecusa; }
  // The last EnviaMensagemCorrelacionamento failed after its request had reached the service
  // (no answer in time, or the connection cut while waiting): the service may have taken it.
  bool TalvezRecebido() const { return FTalvezRecebido; }
  // How long any request of this client may take, connecting and waiting for the answer
  // alike (by default the station's 1 s, its whole exchange at most 3 s).
  void SetTempoLimiteMs(long ms);
  // A log row of the correlation's kind and resource with this client's Identificador, for an
  // event of the report that no exchange carries (a report not sent, a record removed after
  // it); never raises.
  void GravaLogCorrelacionamento(const std::string& enviado, const std::string& resposta);
  bool EnviaClassificaoAbateEcotraceMETODO(DataSet* aDataSet);
  bool SolicitaCodigoBarrasEcotraceMETODO(DataSet* aDataSet);
  bool AtualizaPesoResgateEcotraceMETODO(DataSet* aDataSet);
  bool AtualizaPesoEcotraceMETODO(DataSet* aDataSet);
  bool EscalaAbateEcotraceMETODO(DataSet* aDataSet, DataSet* aNotaFiscalDS);
  bool CancelaPesoEcotraceMETODO(DataSet* aDataSet);
  bool CancelaPesoMortoEcotraceMETODO();
  bool ConsultaSequencialMETODO_IA(const DateTime& aDataAbate, const std::string& aSequencia, int aBanda,
                                   std::string& aRetorno);

  // The integration log row for an exchange; never raises.
  void GravaLogIntegracao(const std::string& enviado, const std::string& resposta);
  // The carcass weighing answer of a barcode request (named binding only); raises.
  void GravaCarcacaPesagem(const std::string& resposta, int64_t idCarcacaPesagem);

  // The failure envelope of a failed attempt: {"msg":"F","success":false}, F unescaped.
  static std::string MontaRetornoFalha(const std::string& falha);
  // Why a 2xx answer is not an acceptance (empty when it is a JSON object whose "success" is
  // true or "true"): the service's "msg", or what is wrong with the answer. The one reading of
  // an answer: the screen and the sender (Recusa) and the log row's situation, which the panel
  // and ecotrace-check read, all come from it.
  static std::string MotivoRecusa(const std::string& resposta);

  // Tokens are kept in this process per company, base URL and login, and reused by every
  // client until the service refuses one (401) or it expires (the "exp" of a JWT, or the
  // answer's "expires_in"/"expiresIn" seconds); forgetting them makes the next attempt
  // authenticate again.
  static void EsqueceTokens();
  // The local clock for the log rows (replaceable in tests).
  std::function<DateTime()> relogio = [] { return DateTime::Now(); };

 private:
  // What one operation's exchanges and log rows need. Each operation makes its own and passes
  // it along, so that nothing of an earlier call is read by accident; the members above only
  // report the last call to whoever asks.
  struct Chamada {
    TIntegracao integracao;
    std::string verbo = "POST";
    std::string servico;        // the resource's address, once looked up
    std::string identificador;  // of the log rows
    std::string resposta;       // the accepted answer
    long status = 0;            // of the last answer
    bool relataRecusa = false;  // a 2xx answer that is no acceptance is logged as such
    bool talvezRecebido = false;  // the last send failed after its request had left
  };
  Chamada NovaChamada(TIntegracao kind, const std::string& verbo = "POST");
  void GravaLog(const Chamada& chamada, const std::string& enviado, const std::string& resposta);
  std::string Autentica(const Chamada& chamada);
  // The token for an attempt: the kept one, or a new one (raises as the authentication).
  std::string TokenDaTentativa(bool rest, bool* guardado);
  std::string ChaveToken(bool rest);
  bool EnviaPeso(DataSet* ds, const TMapaJSON& mapa, TIntegracao kind, const std::string& recurso);
  TFMXRecursosAPI& Recursos();
  void ExecutaServico(Chamada& chamada, const std::string& token, const std::string& texto);
  void ExecutaServicoREST(Chamada& chamada, const std::string& token, const std::string& texto);
  void EnviaPasso(Chamada& chamada, const std::string& recurso, bool rest, const std::string& token,
                  const std::string& texto);
  // The three attempts of an operation; true on success, the last failure text in `falha`.
  bool TresTentativas(Chamada& chamada, const std::string& recurso, bool rest, const std::string& texto,
                      std::string* falha, int tentativas = 3);
  std::string QueryStringCodigoBarras(Chamada& chamada, const std::string& mensagem);
  db::Connection& Conexao();

  std::unique_ptr<http::HttpClient> FRestClient;
  std::unique_ptr<TFMXRecursosAPI> FRecursoAPI;
  db::Connection* FSQLConnection = nullptr;
  std::string FDataBaseNameLog, FMSGRetorno, FServico, FSeqCodBarras, FLoteCodBarras, FBandaCodBarras;
  std::string FVerbo = "POST";
  std::string FRecusa;
  bool FIsDBX = false;
  bool FTalvezRecebido = false;
  TIntegracao FIntegracao = TIntegracao::tiCorrelacionamento;
};

}  // namespace morva
