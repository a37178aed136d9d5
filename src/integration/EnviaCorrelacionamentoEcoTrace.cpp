#include "integration/EnviaCorrelacionamentoEcoTrace.h"


#include "integration/TFMXAutenticacao.h"
#include "integration/TFMXEcoTrace.h"
#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Connection.h"

namespace morva {
namespace {

const char* kCorrelacionamento =
    "select * from (\n"
    " select r.data_abate, nvl(pr.cnpj_propriedade, fornecedor.cpf_cnpj) st_forn_cpf_cnpj,\n"
    "        nvl(pr.inscricao_produtor, fornecedor.rg_inscricao) st_forn_ie,\n"
    "        morva_pec.pkg_nota_fiscal_produtor.CONCATENA_NOTA_PRODUTOR(oc.id_ordem_compra_gado) forn_nfs,\n"
    "        lote.id_ordem_compra_gado||'-'||lote.sequencia nr_lote_abate,\n"
    "        r.sequencia_abate nr_sequencial,\n"
    "        min(r.sequencia_abate) over(partition by lote.id_lote_abate order by lote.id_lote_abate)"
    " + lote.quantidade_cabecas -1 nr_sequencial_final,\n"
    "        lote.sequencia id_escala_abate, r.id_registro_abate\n"
    "   from morva_pec.especie_gado e, morva_ven.entidade fornecedor, morva_pec.propriedade_rural pr,\n"
    "        morva_pec.ordem_compra_gado oc, morva_pec.registro_abate r,\n"
    "        (select ll.id_lote_abate, ll.id_ordem_compra_gado, ll.numero_lote, ll.sequencia,\n"
    "                sum(lc.quantidade) quantidade_cabecas\n"
    "           from morva_pec.lote_abate_curral lc, morva_pec.lote_abate ll\n"
    "          where lc.id_lote_abate = ll.id_lote_abate and ll.id_lote_abate = :id_lote_abate_1\n"
    "          group by ll.id_lote_abate, ll.id_ordem_compra_gado, ll.numero_lote, ll.sequencia) lote\n"
    "  where e.id_especie_gado = r.id_especie and lote.id_lote_abate = r.id_lote_abate\n"
    "    and lote.id_ordem_compra_gado = oc.id_ordem_compra_gado\n"
    "    and pr.id_propriedade_rural = oc.id_propriedade_rural\n"
    "    and oc.id_entidade_proprietario = fornecedor.id_entidade\n"
    "    and r.id_lote_abate = :id_lote_abate_2)\n"
    " where id_registro_abate = :id_registro_abate";

int PortaEstrita(const std::string& text) {
  try {
    size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  throw MorvaError("'" + text + "' is not a valid integer value");
}

}  // namespace

void EnviaCorrelacionamentoEcoTrace(db::Connection& connection, double empresa, const Value& idLoteAbate,
                                    const Value& idRegistroAbate) {
  const TFMXAutenticacao cfg(connection, static_cast<int>(empresa), "ECOTRACE", 0);
  const int porta = PortaEstrita(cfg.PORTA());
  TFMXEcoTrace cliente(cfg.HOST(), porta);
  cliente.CodigoEmpresaAutenticacao = static_cast<int>(empresa);
  cliente.SetSQLConexao(&connection);
  DataSet q = connection.Query(kCorrelacionamento, {{"id_lote_abate_1", Value(idLoteAbate.ToDouble())},
                                                    {"id_lote_abate_2", Value(idLoteAbate.ToDouble())},
                                                    {"id_registro_abate", Value(idRegistroAbate.ToDouble())}});
  q.First();
  const std::string lote = q.IsEmpty() ? "" : q.FieldText(q.FieldIndex("nr_lote_abate"));
  const int64_t sequencial =
      q.IsEmpty() || q.FieldValue("nr_sequencial").IsNull() ? 0 : q.FieldValue("nr_sequencial").ToInt64();
  cliente.Identificador = "Lote " + lote + " - Sequêncial " + std::to_string(sequencial);
  cliente.EnviaCorrelacionamentoAbateEcotraceMETODO(&q);
}

}  // namespace morva
