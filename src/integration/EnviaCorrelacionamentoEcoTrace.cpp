/*
 * Reports one slaughter record to EcoTrace, or only builds the message it would carry. Both ways
 * run ConsultaCorrelacionamento, which gives either the record's row or, through Diagnostica, a
 * text of what is lacking; only a row without a lack becomes JSON or goes to the client. Sending
 * reads the configuration and the port before it queries, and ends in an exception, in a refusal
 * kept in the result or in an accepted report. The connection is the caller's, and no transaction
 * is opened or committed here. A separate function logs that a record already reported was
 * removed.
 */
#include "integration/EnviaCorrelacionamentoEcoTrace.h"

#include <optional>
#include <vector>

#include "integration/DeDadosParaJSON.h"
#include "integration/MapasJSON.h"

#include "integration/TFMXAutenticacao.h"
#include "integration/TFMXEcoTrace.h"
#include "platform/core/DataSet.h"
#include "platform/core/LogSistema.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"

namespace morva {
namespace {

// One row per record of the lot, the record's kept. Everything beyond the record and its lot
// is joined outer: a record without a gender (not asked at this point), or an order without a
// rural property or owner, keeps its row, and what it lacks is told below instead of being
// sent empty.
const char* kCorrelacionamento =
    "select x.data_abate, x.st_forn_cpf_cnpj, x.st_forn_ie,\n"
    // the invoices of the one row kept, not of every record of the lot the window reads
    "       morva_pec.pkg_nota_fiscal_produtor.CONCATENA_NOTA_PRODUTOR(x.id_ordem_compra_gado) forn_nfs,\n"
    "       x.nr_lote_abate, x.nr_sequencial, x.nr_sequencial_final, x.id_escala_abate, x.id_registro_abate\n"
    "  from (\n"
    " select r.data_abate, nvl(pr.cnpj_propriedade, fornecedor.cpf_cnpj) st_forn_cpf_cnpj,\n"
    "        nvl(pr.inscricao_produtor, fornecedor.rg_inscricao) st_forn_ie,\n"
    "        oc.id_ordem_compra_gado,\n"
    "        lote.id_ordem_compra_gado||'-'||lote.sequencia nr_lote_abate,\n"
    "        r.sequencia_abate nr_sequencial,\n"
    "        min(r.sequencia_abate) over(partition by lote.id_lote_abate order by lote.id_lote_abate)"
    " + lote.quantidade_cabecas -1 nr_sequencial_final,\n"
    "        lote.sequencia id_escala_abate, r.id_registro_abate\n"
    "   from morva_pec.registro_abate r\n"
    "   join (select ll.id_lote_abate, ll.id_ordem_compra_gado, ll.numero_lote, ll.sequencia,\n"
    "                sum(lc.quantidade) quantidade_cabecas\n"
    "           from morva_pec.lote_abate_curral lc, morva_pec.lote_abate ll\n"
    "          where lc.id_lote_abate = ll.id_lote_abate and ll.id_lote_abate = :id_lote_abate_1\n"
    "          group by ll.id_lote_abate, ll.id_ordem_compra_gado, ll.numero_lote, ll.sequencia) lote\n"
    "     on lote.id_lote_abate = r.id_lote_abate\n"
    "   left join morva_pec.especie_gado e on e.id_especie_gado = r.id_especie\n"
    "   left join morva_pec.ordem_compra_gado oc on oc.id_ordem_compra_gado = lote.id_ordem_compra_gado\n"
    "   left join morva_pec.propriedade_rural pr on pr.id_propriedade_rural = oc.id_propriedade_rural\n"
    "   left join morva_ven.entidade fornecedor on fornecedor.id_entidade = oc.id_entidade_proprietario\n"
    "  where r.id_lote_abate = :id_lote_abate_2) x\n"
    " where x.id_registro_abate = :id_registro_abate";

// The port of the base URL: the digits before any path, or the scheme's own port when none is
// written. Anything else fails before a request, with the text the host's conversion gives.
int PortaDaUrl(const TFMXAutenticacao& cfg) {
  // "8443/api" gives "8443"; without a slash, find returns npos and substr keeps the whole text.
  const std::string porta = cfg.PORTA().substr(0, cfg.PORTA().find('/'));
  // The scheme decides only when PORTA is wholly empty. A value such as "/api" leaves no digits
  // either, but it goes on to stoi, which throws on empty text, and so ends in the error below.
  if (porta.empty() && cfg.PORTA().empty()) {
    const std::string url = LowerAscii(Trim(cfg.BASEURL()));
    if (url.rfind("https://", 0) == 0) return 443;
    if (url.rfind("http://", 0) == 0) return 80;
  }
  try {
    size_t used = 0;
    const int v = std::stoi(porta, &used);
    // stoi stops at the first character it cannot read, so `used` must cover the whole text: "80x"
    // reads as 80 with 2 of 3 characters used and is rejected. 0 and 70000 fail the range, and a
    // number too large for an int throws into the catch.
    if (used == porta.size() && v > 0 && v <= 65535) return v;
  } catch (const std::exception&) {
  }
  throw MorvaError("'" + cfg.PORTA() + "' is not a valid integer value");
}

// Null, unassigned and blank text all count as missing, so a field holding only spaces does not
// pass as a CPF/CNPJ.
bool Vazio(const DataSet& q, const char* campo) {
  const Value v = q.FieldValue(campo);
  return v.IsNull() || v.IsUnassigned() || Trim(v.ToText()).empty();
}

// Null gives "", which Diagnostica relies on to notice a missing sequence. A value that does not
// convert to an integer is shown as its own text, so that this failure does not replace the
// message being built.
std::string Numero(const Value& v) {
  if (v.IsNull() || v.IsUnassigned()) return "";
  try {
    return std::to_string(v.ToInt64());
  } catch (const std::exception&) {
    return v.ToText();
  }
}

std::string Junta(const std::vector<std::string>& partes, const std::string& sep) {
  std::string out;
  // The separator goes in only once something is written: "a" and "b" with "; " give "a; b", and
  // no parts give "", which for Diagnostica means that no cause was found.
  for (const std::string& p : partes) out += (out.empty() ? "" : sep) + p;
  return out;
}

// What the record's report lacks and where the office fills it in; empty when nothing.
struct Falta {
  std::string lote;           // "lote 101, sequência 5", for the operator
  std::string identificador;  // of the log rows
  std::string oQue;
};

// `linha` is null when the correlation query gave no row. A missing record or lot ends the search
// at once, since the later checks need both; the other lacks are gathered so that the operator
// sees them together.
Falta Diagnostica(db::Connection& c, const Value& idLoteAbate, const Value& idRegistroAbate, const DataSet* linha) {
  Falta f;
  // The lot is joined outer and on the id passed in, not on the record's own lot. A lot that does
  // not exist therefore still leaves the record's row, with the lot's columns null, which the
  // ID_LOTE_ABATE test below detects.
  const DataSet r = c.Query(
      "SELECT r.DATA_ABATE, r.SEQUENCIA_ABATE, l.NUMERO_LOTE, l.ID_ORDEM_COMPRA_GADO, "
      "l.ID_ORDEM_COMPRA_GADO||'-'||l.SEQUENCIA NR_LOTE_ABATE, l.ID_LOTE_ABATE "
      "FROM MORVA_PEC.REGISTRO_ABATE r LEFT JOIN MORVA_PEC.LOTE_ABATE l ON l.ID_LOTE_ABATE = :LOTE "
      "WHERE r.ID_REGISTRO_ABATE = :ID",
      {{"LOTE", Value(idLoteAbate.ToDouble())}, {"ID", Value(idRegistroAbate.ToDouble())}});
  if (r.IsEmpty()) {
    f.lote = "registro " + Numero(idRegistroAbate);
    // Gives "Lote  - Sequêncial 0", so the log row has an identifier even without a record.
    f.identificador = IdentificadorRegistro("", 0);
    f.oQue = "o registro de abate " + Numero(idRegistroAbate) + " não existe";
    return f;
  }
  const std::string sequencia = Numero(r.FieldValue("SEQUENCIA_ABATE"));
  f.lote = "lote " + Numero(r.FieldValue("NUMERO_LOTE")) + ", sequência " + sequencia;
  // FieldText takes a position here: 4 is NR_LOTE_ABATE, the fifth column of the select above, so
  // a change to that column list must keep it in place.
  f.identificador = IdentificadorRegistro(r.FieldValue("NR_LOTE_ABATE").IsNull() ? std::string() : r.FieldText(4),
                                         r.FieldValue("SEQUENCIA_ABATE").IsNull() ? 0 : r.FieldValue("SEQUENCIA_ABATE").ToInt64());
  std::vector<std::string> faltas;
  if (r.FieldValue("ID_LOTE_ABATE").IsNull()) {
    f.oQue = "o lote de abate " + Numero(idLoteAbate) + " não existe";
    return f;
  }
  if (r.FieldValue("DATA_ABATE").IsNull()) faltas.push_back("o registro não tem data de abate");
  if (sequencia.empty() || sequencia == "0") faltas.push_back("o registro não tem sequência de abate");
  // The correlation query joins the corrals inner to sum the heads, so a lot without any yields no
  // row at all.
  if (c.Query("SELECT 1 FROM MORVA_PEC.LOTE_ABATE_CURRAL WHERE ID_LOTE_ABATE = :LOTE",
              {{"LOTE", Value(idLoteAbate.ToDouble())}})
          .IsEmpty())
    faltas.push_back("o lote não tem currais (a quantidade de cabeças)");
  const Value ordem = r.FieldValue("ID_ORDEM_COMPRA_GADO");
  if (ordem.IsNull()) {
    faltas.push_back("o lote não tem ordem de compra");
  } else if (!linha || Vazio(*linha, "st_forn_cpf_cnpj")) {
    // Looks behind the missing CPF/CNPJ: the outer joins keep the order's row, and the null ids
    // tell an absent property or owner from one that is there without its document.
    const DataSet oc = c.Query(
        "SELECT pr.ID_PROPRIEDADE_RURAL PR, pr.CNPJ_PROPRIEDADE, f.ID_ENTIDADE F, f.CPF_CNPJ "
        "FROM MORVA_PEC.ORDEM_COMPRA_GADO oc "
        "LEFT JOIN MORVA_PEC.PROPRIEDADE_RURAL pr ON pr.ID_PROPRIEDADE_RURAL = oc.ID_PROPRIEDADE_RURAL "
        "LEFT JOIN MORVA_VEN.ENTIDADE f ON f.ID_ENTIDADE = oc.ID_ENTIDADE_PROPRIETARIO "
        "WHERE oc.ID_ORDEM_COMPRA_GADO = :OC",
        {{"OC", Value(ordem.ToDouble())}});
    const std::string qual = "a ordem de compra " + Numero(ordem);
    if (oc.IsEmpty()) {
      faltas.push_back(qual + " não existe");
    } else if (Vazio(oc, "CNPJ_PROPRIEDADE") && Vazio(oc, "CPF_CNPJ")) {
      // The producer's CPF/CNPJ comes from the rural property, else from the order's owner.
      std::vector<std::string> partes;
      // With a property that has no CNPJ and no owner, order 12 reads "a ordem de compra 12 não
      // tem CNPJ da propriedade rural nem proprietário".
      partes.push_back(oc.FieldValue("PR").IsNull() ? "propriedade rural" : "CNPJ da propriedade rural");
      partes.push_back(oc.FieldValue("F").IsNull() ? "proprietário" : "CPF/CNPJ do proprietário");
      faltas.push_back(qual + " não tem " + Junta(partes, " nem "));
    }
  }
  f.oQue = Junta(faltas, "; ");
  return f;
}

}  // namespace

namespace {

// The correlation query's row of the record, and what the report lacks (empty when nothing).
struct Consulta {
  DataSet linha;
  // When set, `linha` may be empty or partial and must not be sent; `identificador` is filled in
  // either case.
  std::optional<Falta> falta;
  std::string identificador;
};

Consulta ConsultaCorrelacionamento(db::Connection& connection, const Value& idLoteAbate, const Value& idRegistroAbate) {
  Consulta c;
  // The record is chosen outside the subquery because the window needs the whole lot: with 20
  // heads and a first sequence of 101, the final one is 101 + 20 - 1 = 120. Filtering inside on
  // record 105 would give 124.
  c.linha = connection.Query(kCorrelacionamento, {{"id_lote_abate_1", Value(idLoteAbate.ToDouble())},
                                                  {"id_lote_abate_2", Value(idLoteAbate.ToDouble())},
                                                  {"id_registro_abate", Value(idRegistroAbate.ToDouble())}});
  DataSet& q = c.linha;
  q.First();
  // A report without the animal's lot, date, sequence or producer says nothing to the
  // authority: it is never sent.
  const bool semDados = q.IsEmpty() || Vazio(q, "nr_lote_abate") || Vazio(q, "data_abate") ||
                        Vazio(q, "nr_sequencial") || q.FieldValue("nr_sequencial").ToDouble() == 0 ||
                        Vazio(q, "st_forn_cpf_cnpj");
  if (semDados) {
    // An empty result is passed as null, so that Diagnostica does not read fields of a row that is
    // not there.
    Falta f = Diagnostica(connection, idLoteAbate, idRegistroAbate, q.IsEmpty() ? nullptr : &q);
    // Diagnostica can find nothing wrong, for example when the record belongs to a lot other than
    // the one passed in. `oQue` must still be filled, since MontaCorrelacionamento's callers take
    // an empty `falta` as complete.
    if (f.oQue.empty()) f.oQue = "a consulta do correlacionamento não trouxe os dados do animal";
    c.identificador = f.identificador;
    c.falta = f;
    return c;
  }
  c.identificador =
      IdentificadorRegistro(q.FieldText(q.FieldIndex("nr_lote_abate")), q.FieldValue("nr_sequencial").ToInt64());
  return c;
}

}  // namespace

std::string IdentificadorRegistro(const std::string& nrLoteAbate, int64_t sequenciaAbate) {
  return "Lote " + nrLoteAbate + " - Sequêncial " + std::to_string(sequenciaAbate);
}

TMensagemCorrelacionamento MontaCorrelacionamento(db::Connection& connection, const Value& idLoteAbate,
                                                  const Value& idRegistroAbate) {
  Consulta c = ConsultaCorrelacionamento(connection, idLoteAbate, idRegistroAbate);
  TMensagemCorrelacionamento m;
  m.identificador = c.identificador;
  if (c.falta) {
    // A lack is returned, not raised, and `mensagem` stays empty; the caller decides what to do
    // with it.
    m.falta = c.falta->oQue;
    m.lote = c.falta->lote;
    return m;
  }
  m.mensagem = GeraJSONRegistro(&c.linha, MapaCorrelacionamento());
  if (m.mensagem.empty()) m.falta = "Não foi possível gerar o JSON do correlacionamento";
  return m;
}

TCorrelacionamento EnviaCorrelacionamentoEcoTrace(db::Connection& connection, double empresa,
                                                  const Value& idLoteAbate, const Value& idRegistroAbate) {
  const TFMXAutenticacao cfg(connection, static_cast<int>(empresa), "ECOTRACE", 0);
  // Must come before the query: a bad port raises here, before a client exists or the record is
  // read.
  const int porta = PortaDaUrl(cfg);
  TFMXEcoTrace cliente(cfg.HOST(), porta);
  cliente.CodigoEmpresaAutenticacao = static_cast<int>(empresa);
  cliente.SetSQLConexao(&connection);
  Consulta c = ConsultaCorrelacionamento(connection, idLoteAbate, idRegistroAbate);
  TCorrelacionamento resultado;
  // Set before the first log row or send, so that whatever the client logs can carry the record's
  // identifier.
  cliente.Identificador = resultado.identificador = c.identificador;
  // Not sent: the confirmation fails with what is missing.
  if (c.falta) {
    // The log is written before the throw, as nothing after it runs. The log texts go with the
    // identifier, while the exception names the lot and sequence for the operator.
    const std::string texto = "Correlacionamento não enviado, faltam dados do animal: " + c.falta->oQue;
    cliente.GravaLogCorrelacionamento(texto, TFMXEcoTrace::MontaRetornoFalha(texto));
    RegistraLogSistema(PrioridadeLog::Erro, "EcoTrace: " + texto + " (" + c.identificador + ")");
    throw MorvaError("Correlacionamento não enviado (" + c.falta->lote + "): " + c.falta->oQue);
  }
  try {
    resultado.enviado = cliente.EnviaCorrelacionamentoAbateEcotraceMETODO(&c.linha);
  } catch (const std::exception& e) {
    RegistraLogSistema(PrioridadeLog::Erro, "EcoTrace: correlacionamento " + c.identificador +
                                                " não enviado: " + e.what());
    // Rethrown unchanged, so the caller gets the client's own exception after the log line.
    throw;
  }
  // `enviado` stays true on a refusal, so a caller must look at `recusa` as well to know that the
  // report was accepted.
  if (resultado.enviado && !cliente.Recusa().empty())
    resultado.recusa = "EcoTrace recusou o correlacionamento: " + cliente.Recusa();
  if (!resultado.enviado)
    RegistraLogSistema(PrioridadeLog::Erro, "EcoTrace: correlacionamento " + c.identificador +
                                                " não enviado (JSON não gerado)");
  else if (!resultado.recusa.empty())
    RegistraLogSistema(PrioridadeLog::Erro, resultado.recusa + " (" + c.identificador + ")");
  return resultado;
}

void RegistraRemocaoCorrelacionada(db::Connection& connection, double empresa, const TCorrelacionamento& enviado) {
  try {
    // Built inside the try, so that a failure to create the client is swallowed like a failure to
    // log. Host and port are left blank because no request is made here.
    TFMXEcoTrace cliente("", 0);
    cliente.CodigoEmpresaAutenticacao = static_cast<int>(empresa);
    cliente.SetSQLConexao(&connection);
    cliente.Identificador = enviado.identificador;
    cliente.GravaLogCorrelacionamento(kRegistroRemovido, TFMXEcoTrace::MontaRetornoFalha(kRegistroRemovido));
  } catch (...) {
    // The log never stops the screen; the technical line still says it.
  }
}

}  // namespace morva
