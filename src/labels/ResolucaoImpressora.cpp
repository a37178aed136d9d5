/*
 * Looks up a station's printer resolution code in the database and maps such codes to dots per
 * inch; chained, the two give "1" and then 203 for a station without a row.
 */
#include "labels/ResolucaoImpressora.h"

#include "platform/db/Connection.h"

namespace morva::labels {

std::string CodigoResolucaoEstacao(db::Connection& c, const std::string& estacao) {
  const DataSet resolucao = c.Query(
      " select B.RESOLUCAO_IMPRESSORA_ZEBRA \n   from morva_pcp.parametro_balanca b \n"
      "  where b.codigo_empresa = MORVA.PKG_MORVA.Get_Empresa \n    and b.estacao = :estacao ",
      {{"estacao", Value(estacao)}});
  return resolucao.IsEmpty() ? "1" : resolucao.FieldText(0);
}

int DpiDaResolucao(const std::string& codigo) {
  if (codigo == "1") return 203;
  if (codigo == "2") return 300;
  if (codigo == "3") return 600;
  return 0;
}

}  // namespace morva::labels
