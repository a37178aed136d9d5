#include "integration/EnviadorEcoTrace.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <vector>

#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/SaidaEcoTrace.h"
#include "integration/TFMXEcoTrace.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace morva {
namespace {

constexpr double kSegundosPorDia = 86400.0;

std::string Texto(const Value& v) { return v.IsNull() || v.IsUnassigned() ? std::string() : v.ToText(); }
bool Vazio(const Value& v) { return v.IsNull() || v.IsUnassigned(); }
DateTime Mais(const DateTime& t, double segundos) { return DateTime(t.Days() + segundos / kSegundosPorDia); }

std::string MaquinaLocal() {
  char nome[256] = "";
  if (gethostname(nome, sizeof nome - 1) != 0) return "?";
  return nome;
}

// "maquina:pid:n": n tells apart two senders of one process.
std::string QuemPadrao() {
  static std::atomic<int> instancias{0};
  return MaquinaLocal() + ":" + std::to_string(getpid()) + ":" + std::to_string(++instancias);
}

// What became of one exchange. The one place that reads the service's answer: accepted,
// refused (with the reason the row keeps), or no answer (and whether the report had left).
struct Resposta {
  EnviadorEcoTrace::Resultado resultado;
  std::string texto;     // for the log and the row: the refusal, the failure
  std::string gravada;   // ULTIMA_RESPOSTA
  bool talvezRecebida = false;
};
Resposta Troca(TFMXEcoTrace& cliente, const std::string& mensagem) {
  using R = EnviadorEcoTrace::Resultado;
  try {
    cliente.EnviaMensagemCorrelacionamento(mensagem);
  } catch (const std::exception& e) {
    return {R::Falhou, e.what(), e.what(), cliente.TalvezRecebido()};
  }
  if (cliente.Recusa().empty()) return {R::Enviada, "", cliente.MSGRetorno()};
  const std::string recusa = "EcoTrace recusou o correlacionamento: " + cliente.Recusa();
  return {R::Recusada, recusa, recusa};
}

}  // namespace

// The oldest row of a company that may be claimed, and from when: a waiting row at its next
// attempt, a row whose claim ran out or was abandoned at once (`anterior`: that claim).
struct EnviadorEcoTrace::Cabeca {
  int64_t id;
  double devida;  // days
  std::string anterior;
};

EnviadorEcoTrace::EnviadorEcoTrace(db::Connection& connection, Opcoes opcoes) : c_(connection), o_(std::move(opcoes)) {
  if (o_.quem.empty()) o_.quem = QuemPadrao();
}

double EnviadorEcoTrace::Espera(int64_t tentativas) {
  if (tentativas <= 0) return 1;
  return std::min(300.0, std::pow(2.0, static_cast<double>(std::min<int64_t>(tentativas - 1, 16))));
}

bool EnviadorEcoTrace::Abandonada(const std::string& por) const {
  if (por == o_.quem) return true;  // this sender's own, left by a failure to record it
  // A process of this machine that no longer exists holds nothing.
  const size_t a = por.find(':'), b = a == std::string::npos ? a : por.find(':', a + 1);
  if (b == std::string::npos || por.substr(0, a) != MaquinaLocal()) return false;
  const std::string pid = por.substr(a + 1, b - a - 1);
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  const pid_t p = static_cast<pid_t>(std::stol(pid));
  return p > 0 && p != getpid() && kill(p, 0) != 0 && errno == ESRCH;
}

// One indexed look-up per company, sent together: asking "no earlier waiting row of the
// company" of every waiting row costs the square of the queue, seconds per row once an
// outage has left thousands waiting. `presas`: the companies whose row is out, with the end
// of its lease.
std::vector<EnviadorEcoTrace::Cabeca> EnviadorEcoTrace::Cabecas(const DateTime& agora) {
  presas_.clear();
  const DataSet fora = c_.Query(
      "SELECT CODIGO_EMPRESA, ENVIANDO_POR, ENVIANDO_ATE FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO = 'enviando'");
  // A claim still held: its lease runs and its sender may be alive.
  auto presa = [&](const Value& por, const Value& ate) {
    return !Vazio(ate) && ate.ToDateTime().Days() >= agora.Days() && !Abandonada(Texto(por));
  };
  for (int i = 0; i < fora.RecordCount(); ++i)
    if (presa(fora.ValueAt(i, 1), fora.ValueAt(i, 2)))
      presas_[fora.ValueAt(i, 0).ToInt64()] = fora.ValueAt(i, 2).ToDateTime().Days();
  const DataSet empresas = c_.Query(
      "SELECT DISTINCT CODIGO_EMPRESA FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO IN ('pendente', 'enviando')");
  std::vector<db::QueryItem> consultas;
  for (int i = 0; i < empresas.RecordCount(); ++i) {
    if (presas_.count(empresas.ValueAt(i, 0).ToInt64())) continue;
    consultas.push_back({"SELECT ID_ECOTRACE_SAIDA, SITUACAO, PROXIMA_TENTATIVA, ENVIANDO_POR, ENVIANDO_ATE, "
                         "CODIGO_EMPRESA "
                         "FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO IN ('pendente', 'enviando') "
                         "AND CODIGO_EMPRESA = :E ORDER BY DATA_ABATE, NVL(SEQUENCIA_ABATE, 0), ID_ECOTRACE_SAIDA "
                         "FETCH FIRST 1 ROWS ONLY",
                         {{"E", empresas.ValueAt(i, 0)}}});
  }
  std::vector<Cabeca> cabecas;
  for (const DataSet& h : c_.QueryAll(consultas)) {
    if (h.IsEmpty()) continue;
    const bool pendente = Texto(h.ValueAt(0, 1)) == kSaidaPendente;
    // Judged on this read's own values: a row claimed since the first read is held.
    if (!pendente && presa(h.ValueAt(0, 3), h.ValueAt(0, 4))) {
      presas_[h.ValueAt(0, 5).ToInt64()] = h.ValueAt(0, 4).ToDateTime().Days();
      continue;
    }
    const Value p = h.ValueAt(0, 2);
    cabecas.push_back({h.ValueAt(0, 0).ToInt64(), pendente && !Vazio(p) ? p.ToDateTime().Days() : 0.0,
                       pendente ? std::string() : Texto(h.ValueAt(0, 3))});
  }
  std::sort(cabecas.begin(), cabecas.end(), [](const Cabeca& a, const Cabeca& b) {
    return a.devida != b.devida ? a.devida < b.devida : a.id < b.id;
  });
  return cabecas;
}

EnviadorEcoTrace::Passo EnviadorEcoTrace::EnviaProxima(const DateTime& agora) {
  if (c_.InTransaction())
    throw MorvaError("O envio ao EcoTrace não pode correr dentro de uma transação: ela ficaria aberta durante a troca");
  const auto inicio = std::chrono::steady_clock::now();
  Passo passo;
  // 1. The claim: the earliest due head still as it was seen (another sender may have taken
  // it since; then the next one).
  for (const Cabeca& cabeca : Cabecas(agora)) {
    if (cabeca.devida > agora.Days()) break;
    const int64_t tomadas = c_.Execute(
        "UPDATE MORVA_MAT.ECOTRACE_SAIDA SET SITUACAO = 'enviando', ENVIANDO_POR = :QUEM, ENVIANDO_ATE = :ATE, "
        "TENTATIVAS = TENTATIVAS + 1 WHERE ID_ECOTRACE_SAIDA = :ID AND ((SITUACAO = 'pendente' AND "
        "PROXIMA_TENTATIVA <= :AGORA) OR (SITUACAO = 'enviando' AND ENVIANDO_POR = :ANTERIOR))",
        {{"QUEM", Value(o_.quem)},
         {"ATE", Value(AoSegundo(Mais(agora, PrazoSegundos())))},
         {"ID", Value(static_cast<double>(cabeca.id))},
         {"AGORA", Value(AoSegundo(agora))},
         {"ANTERIOR", cabeca.anterior.empty() ? Value::Null() : Value(cabeca.anterior)}});
    if (tomadas == 1) {
      passo.id = cabeca.id;
      break;
    }
  }
  if (passo.id == 0) return passo;
  const DataSet row = c_.Query(
      "SELECT CODIGO_EMPRESA, IDENTIFICADOR, MENSAGEM, TENTATIVAS FROM MORVA_MAT.ECOTRACE_SAIDA "
      "WHERE ID_ECOTRACE_SAIDA = :ID",
      {{"ID", Value(static_cast<double>(passo.id))}});
  if (row.IsEmpty()) {  // removed with its record right after the claim
    passo.resultado = Resultado::Perdida;
    passo.texto = "o registro foi removido";
    return passo;
  }
  passo.empresa = row.ValueAt(0, 0).ToInt64();
  const std::string identificador = Texto(row.ValueAt(0, 1));
  const std::string mensagem = Texto(row.ValueAt(0, 2));
  const int64_t tentativas = row.ValueAt(0, 3).ToInt64();

  // 2. The exchange, with no transaction open.
  Resposta r;
  if (mensagem.empty()) {
    r = {Resultado::Incompleta, "Correlacionamento sem mensagem: reenvie com morva-hostdb ecotrace-fila --reenviar", ""};
    r.gravada = r.texto;
  } else {
    TFMXEcoTrace cliente("", 0);
    cliente.CodigoEmpresaAutenticacao = static_cast<int>(passo.empresa);
    cliente.SetSQLConexao(&c_);
    cliente.SetTempoLimiteMs(static_cast<long>(o_.tempoLimiteSegundos * 1000));
    cliente.Identificador = identificador;
    r = Troca(cliente, mensagem);
  }
  passo.resultado = r.resultado;
  passo.texto = r.texto;
  passo.talvezRecebida = r.talvezRecebida;

  // 3. The answer recorded, while the claim is still this sender's.
  const DateTime fim =
      Mais(agora, std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
  const char* situacao = r.resultado == Resultado::Enviada     ? kSaidaEnviada
                         : r.resultado == Resultado::Recusada  ? kSaidaRecusada
                         : r.resultado == Resultado::Incompleta ? kSaidaIncompleta
                                                                : kSaidaPendente;
  // A failure's wait counts from the exchange's end: a time-out may have taken a while.
  DateTime proxima = fim;
  if (r.resultado == Resultado::Falhou) {
    passo.esperaSegundos = Espera(tentativas);
    proxima = Mais(fim, passo.esperaSegundos);
  }
  const int64_t gravadas = c_.Execute(
      "UPDATE MORVA_MAT.ECOTRACE_SAIDA SET SITUACAO = :SITUACAO, ULTIMA_RESPOSTA = :RESPOSTA, "
      "PROXIMA_TENTATIVA = :PROXIMA, DATA_ENVIO = :ENVIO, ENVIANDO_POR = NULL, ENVIANDO_ATE = NULL "
      "WHERE ID_ECOTRACE_SAIDA = :ID AND SITUACAO = 'enviando' AND ENVIANDO_POR = :QUEM",
      {{"SITUACAO", Value(situacao)},
       {"RESPOSTA", Value(r.gravada)},
       {"PROXIMA", Value(AoSegundo(proxima))},
       {"ENVIO", r.resultado == Resultado::Enviada ? Value(AoSegundo(fim)) : Value::Null()},
       {"ID", Value(static_cast<double>(passo.id))},
       {"QUEM", Value(o_.quem)}});
  if (gravadas == 1) return passo;
  // The claim is gone. A row removed with its record while its report was out: when the
  // service took it, the reconciliation log row the removal would have written.
  const bool existe = !c_.Query("SELECT 1 FROM MORVA_MAT.ECOTRACE_SAIDA WHERE ID_ECOTRACE_SAIDA = :ID",
                                {{"ID", Value(static_cast<double>(passo.id))}})
                           .IsEmpty();
  if (!existe && r.resultado == Resultado::Enviada) {
    TCorrelacionamento enviado;
    enviado.enviado = true;
    enviado.identificador = identificador;
    RegistraRemocaoCorrelacionada(c_, static_cast<double>(passo.empresa), enviado);
  }
  passo.texto = (existe ? "o prazo do envio venceu e outro enviador tomou a linha"
                        : "o registro foi removido durante a troca") +
                std::string(r.texto.empty() ? "" : " (" + r.texto + ")");
  passo.resultado = Resultado::Perdida;
  return passo;
}

std::optional<double> EnviadorEcoTrace::ProximaEm(const DateTime& agora) {
  const std::vector<Cabeca> cabecas = Cabecas(agora);
  std::optional<double> dias;
  if (!cabecas.empty()) dias = cabecas.front().devida;
  for (const auto& [empresa, ate] : presas_) dias = std::min(dias.value_or(ate), ate);
  if (!dias) return std::nullopt;
  return std::max(0.0, (*dias - agora.Days()) * kSegundosPorDia);
}

void EnviadorEcoTrace::Reenvia(db::Connection& c, int64_t idSaida, const DateTime& agora) {
  db::Transaction tx(c);
  const db::Params id{{"ID", Value(static_cast<double>(idSaida))}};
  const DataSet row = c.Query("SELECT SITUACAO, ID_LOTE_ABATE, ID_REGISTRO_ABATE FROM MORVA_MAT.ECOTRACE_SAIDA "
                              "WHERE ID_ECOTRACE_SAIDA = :ID",
                              id);
  if (row.IsEmpty()) throw MorvaError("Correlacionamento " + std::to_string(idSaida) + " não está na fila");
  const std::string situacao = Texto(row.FieldValue("SITUACAO"));
  if (situacao != kSaidaRecusada && situacao != kSaidaIncompleta)
    throw MorvaError("Correlacionamento " + std::to_string(idSaida) + " está " + situacao +
                     ": só um recusado ou incompleto volta à fila");
  const TMensagemCorrelacionamento m =
      MontaCorrelacionamento(c, row.FieldValue("ID_LOTE_ABATE"), row.FieldValue("ID_REGISTRO_ABATE"));
  if (!m.falta.empty()) {
    c.Execute("UPDATE MORVA_MAT.ECOTRACE_SAIDA SET SITUACAO = 'incompleta', ULTIMA_RESPOSTA = :R "
              "WHERE ID_ECOTRACE_SAIDA = :ID",
              {{"R", Value("Faltam dados do animal: " + m.falta)}, {"ID", Value(static_cast<double>(idSaida))}});
    tx.Commit();
    throw MorvaError("Correlacionamento " + std::to_string(idSaida) + " continua incompleto: " + m.falta);
  }
  c.Execute("UPDATE MORVA_MAT.ECOTRACE_SAIDA SET SITUACAO = 'pendente', MENSAGEM = :M, IDENTIFICADOR = :I, "
            "PROXIMA_TENTATIVA = :AGORA WHERE ID_ECOTRACE_SAIDA = :ID",
            {{"M", Value(m.mensagem)},
             {"I", Value(m.identificador)},
             {"AGORA", Value(AoSegundo(agora))},
             {"ID", Value(static_cast<double>(idSaida))}});
  tx.Commit();
}

DataSet EnviadorEcoTrace::Fila(db::Connection& c, std::optional<int64_t> empresa) {
  // The company's condition only when one is asked: PostgreSQL cannot type a parameter that is
  // only ever compared with NULL.
  db::Params p;
  if (empresa) p.Set("EMPRESA", Value(static_cast<double>(*empresa)));
  return c.Query(std::string("SELECT ID_ECOTRACE_SAIDA, CODIGO_EMPRESA, DATA_ABATE, SEQUENCIA_ABATE, ID_REGISTRO_ABATE, "
                             "SITUACAO, TENTATIVAS, DATA_CRIACAO, PROXIMA_TENTATIVA, ENVIANDO_POR, ENVIANDO_ATE, "
                             "IDENTIFICADOR, ULTIMA_RESPOSTA FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO <> 'enviada' ") +
                     (empresa ? "AND CODIGO_EMPRESA = :EMPRESA " : "") +
                     "ORDER BY CODIGO_EMPRESA, DATA_ABATE, SEQUENCIA_ABATE, ID_ECOTRACE_SAIDA",
                 p);
}

}  // namespace morva
