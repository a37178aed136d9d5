#include "integration/EnviadorEcoTrace.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/SaidaEcoTrace.h"
#include "integration/TFMXEcoTrace.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Transaction.h"

namespace morva {
namespace {

constexpr double kSegundosPorDia = 86400.0;

// The head of each company's waiting rows (the oldest by date and slaughter sequence), with
// its next attempt's time, earliest due first. One indexed look-up per company: asking "no
// earlier waiting row of the company" of every waiting row costs the square of the queue,
// seconds per row once an outage has left thousands waiting.
struct Cabeca {
  int64_t id;
  double proxima;  // days
};
std::vector<Cabeca> Cabecas(db::Connection& c) {
  const bool postgres = c.dialect() == db::Dialect::Postgres;
  std::vector<Cabeca> cabecas;
  const DataSet empresas =
      c.Query("SELECT DISTINCT CODIGO_EMPRESA FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO = 'pendente'");
  for (int i = 0; i < empresas.RecordCount(); ++i) {
    const DataSet h = c.Query(
        std::string("SELECT ID_ECOTRACE_SAIDA, PROXIMA_TENTATIVA FROM MORVA_MAT.ECOTRACE_SAIDA "
                    "WHERE SITUACAO = 'pendente' AND CODIGO_EMPRESA = :E "
                    "ORDER BY DATA_ABATE, NVL(SEQUENCIA_ABATE, 0), ID_ECOTRACE_SAIDA") +
            (postgres ? " FETCH FIRST 1 ROWS ONLY" : " LIMIT 1"),
        {{"E", empresas.ValueAt(i, 0)}});
    if (h.IsEmpty()) continue;
    const Value p = h.ValueAt(0, 1);
    cabecas.push_back({h.ValueAt(0, 0).ToInt64(), p.IsNull() || p.IsUnassigned() ? 0.0 : p.ToDateTime().Days()});
  }
  std::sort(cabecas.begin(), cabecas.end(), [](const Cabeca& a, const Cabeca& b) {
    return a.proxima != b.proxima ? a.proxima < b.proxima : a.id < b.id;
  });
  return cabecas;
}

std::string Texto(const Value& v) { return v.IsNull() || v.IsUnassigned() ? std::string() : v.ToText(); }

}  // namespace

double EnviadorEcoTrace::Espera(int64_t tentativas) {
  if (tentativas <= 0) return 1;
  return std::min(300.0, std::pow(2.0, static_cast<double>(std::min<int64_t>(tentativas - 1, 16))));
}

EnviadorEcoTrace::Passo EnviadorEcoTrace::EnviaProxima(const DateTime& agora) {
  Passo passo;
  db::Transaction tx(c_);
  // PostgreSQL: a head another sender holds is skipped (that company waits for its answer),
  // and one it finished meanwhile is no longer "pendente"; SQLite: the transaction already
  // holds the writer's lock. The earliest due head.
  DataSet row;
  for (const Cabeca& cabeca : Cabecas(c_)) {
    if (cabeca.proxima > agora.Days()) break;
    row = c_.Query(std::string("SELECT ID_ECOTRACE_SAIDA, CODIGO_EMPRESA, IDENTIFICADOR, MENSAGEM, TENTATIVAS "
                               "FROM MORVA_MAT.ECOTRACE_SAIDA WHERE ID_ECOTRACE_SAIDA = :ID AND SITUACAO = 'pendente'") +
                       (c_.dialect() == db::Dialect::Postgres ? " FOR UPDATE SKIP LOCKED" : ""),
                   {{"ID", Value(static_cast<double>(cabeca.id))}});
    if (!row.IsEmpty()) break;
  }
  if (row.IsEmpty()) {
    tx.Commit();
    return passo;
  }
  row.First();
  passo.id = row.FieldValue("ID_ECOTRACE_SAIDA").ToInt64();
  passo.empresa = row.FieldValue("CODIGO_EMPRESA").ToInt64();
  const int64_t tentativas = row.FieldValue("TENTATIVAS").ToInt64() + 1;
  const std::string mensagem = Texto(row.FieldValue("MENSAGEM"));
  auto grava = [&](const char* situacao, const std::string& resposta, const DateTime& proxima, bool enviada) {
    c_.Execute("UPDATE MORVA_MAT.ECOTRACE_SAIDA SET SITUACAO = :SITUACAO, TENTATIVAS = :TENTATIVAS, "
               "ULTIMA_RESPOSTA = :RESPOSTA, PROXIMA_TENTATIVA = :PROXIMA, DATA_ENVIO = :ENVIO "
               "WHERE ID_ECOTRACE_SAIDA = :ID",
               {{"SITUACAO", Value(situacao)},
                {"TENTATIVAS", Value(static_cast<double>(tentativas))},
                {"RESPOSTA", Value(resposta)},
                {"PROXIMA", Value(AoSegundo(proxima))},
                {"ENVIO", enviada ? Value(AoSegundo(agora)) : Value::Null()},
                {"ID", Value(static_cast<double>(passo.id))}});
  };
  if (mensagem.empty()) {
    passo.resultado = Resultado::Incompleta;
    passo.texto = "Correlacionamento sem mensagem: reenvie com morva-hostdb ecotrace-fila --reenviar";
    grava(kSaidaIncompleta, passo.texto, agora, false);
    tx.Commit();
    return passo;
  }
  TFMXEcoTrace cliente("", 0);
  cliente.CodigoEmpresaAutenticacao = static_cast<int>(passo.empresa);
  cliente.SetSQLConexao(&c_);
  cliente.Identificador = Texto(row.FieldValue("IDENTIFICADOR"));
  try {
    cliente.EnviaMensagemCorrelacionamento(mensagem);
    if (cliente.Recusa().empty()) {
      passo.resultado = Resultado::Enviada;
      grava(kSaidaEnviada, cliente.MSGRetorno(), agora, true);
    } else {
      passo.resultado = Resultado::Recusada;
      passo.texto = "EcoTrace recusou o correlacionamento: " + cliente.Recusa();
      grava(kSaidaRecusada, passo.texto, agora, false);
    }
  } catch (const db::DatabaseError&) {
    throw;
  } catch (const std::exception& e) {
    passo.resultado = Resultado::Falhou;
    passo.texto = e.what();
    passo.esperaSegundos = Espera(tentativas);
    grava(kSaidaPendente, passo.texto, DateTime(agora.Days() + passo.esperaSegundos / kSegundosPorDia), false);
  }
  tx.Commit();
  return passo;
}

std::optional<double> EnviadorEcoTrace::ProximaEm(const DateTime& agora) {
  const std::vector<Cabeca> cabecas = Cabecas(c_);
  if (cabecas.empty()) return std::nullopt;
  return std::max(0.0, (cabecas.front().proxima - agora.Days()) * kSegundosPorDia);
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
  return c.Query("SELECT ID_ECOTRACE_SAIDA, CODIGO_EMPRESA, DATA_ABATE, SEQUENCIA_ABATE, ID_REGISTRO_ABATE, "
                 "SITUACAO, TENTATIVAS, DATA_CRIACAO, PROXIMA_TENTATIVA, IDENTIFICADOR, ULTIMA_RESPOSTA "
                 "FROM MORVA_MAT.ECOTRACE_SAIDA WHERE SITUACAO <> 'enviada' "
                 "AND (:EMPRESA IS NULL OR CODIGO_EMPRESA = :EMPRESA) "
                 "ORDER BY CODIGO_EMPRESA, DATA_ABATE, SEQUENCIA_ABATE, ID_ECOTRACE_SAIDA",
                 {{"EMPRESA", empresa ? Value(static_cast<double>(*empresa)) : Value::Null()}});
}

}  // namespace morva
