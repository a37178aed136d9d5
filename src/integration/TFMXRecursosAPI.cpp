/*
 * Turns the name of an integration resource into the address stored for it, for an API chosen by
 * id or by name. The constructors differ only in how the database is bound; the query runs at each
 * call and nothing is cached.
 */
#include "integration/TFMXRecursosAPI.h"

#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"

namespace morva {

TFMXRecursosAPI::TFMXRecursosAPI(db::Connection& c, const std::string& nomeApi, int idApi)
    : base_(&c), FNOMEAPI(nomeApi), FIdApi(idApi) {}

TFMXRecursosAPI::TFMXRecursosAPI(const std::string& dbName, const std::string& nomeApi, int idApi)
    : base_(dbName), FNOMEAPI(nomeApi), FIdApi(idApi) {}

std::string TFMXRecursosAPI::ObtemRecurso(const std::string& nome) {
  // With FIdApi 0 the first half matches the API by upper-cased name; with another id the name is
  // ignored and the second half decides. The resource name must match letter for letter.
  const DataSet r = base_.Connection().Query(
      "SELECT R.ID_INTEGRACAO_RECURSO, A.ID_INTEGRACAO_API, R.NOME_RECURSO, R.STORED_PROCEDURE "
      "FROM MORVA_MAT.INTEGRACAO_RECURSO R JOIN MORVA_MAT.INTEGRACAO_API A ON R.ID_INTEGRACAO_API = A.ID_INTEGRACAO_API "
      "WHERE R.NOME_RECURSO = :NOME_RECURSO AND Upper(A.NOME) = :NOME_API AND :ID_API = 0 "
      "UNION ALL "
      "SELECT R.ID_INTEGRACAO_RECURSO, A.ID_INTEGRACAO_API, R.NOME_RECURSO, R.STORED_PROCEDURE "
      "FROM MORVA_MAT.INTEGRACAO_RECURSO R JOIN MORVA_MAT.INTEGRACAO_API A ON R.ID_INTEGRACAO_API = A.ID_INTEGRACAO_API "
      "WHERE R.NOME_RECURSO = :NOME_RECURSO AND A.ID_INTEGRACAO_API = :ID_API",
      {{"NOME_RECURSO", Value(nome)}, {"NOME_API", Value(UpperLocale(FNOMEAPI))}, {"ID_API", Value(FIdApi)}});
  FULTIMOIDINTEGRACAO = r.IsEmpty() ? 0 : r.FieldValue(0).ToInt32();
  // The address is read from STORED_PROCEDURE, the fourth column.
  const std::string endpoint = r.IsEmpty() ? "" : Trim(r.FieldText(3));
  if (endpoint.empty()) throw MorvaError(nome + " , Recurso não encontrado/não cadastrado");
  return endpoint;
}

}  // namespace morva
