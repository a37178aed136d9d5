/*
 * Reads a company's CNPJ and the service's login and URL from the database during construction, so
 * the getters serve values fixed at that moment. Both constructors end in Le; the named one opens
 * its own connection for the reading and insists on a URL.
 */
#include "integration/TFMXAutenticacao.h"

#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"

namespace morva {

TFMXAutenticacao::TFMXAutenticacao(db::Connection& c, int empresa, const std::string& nomeApi, int idApi) {
  Le(c, empresa, nomeApi, idApi, false);
}

TFMXAutenticacao::TFMXAutenticacao(const std::string& dbName, int empresa, const std::string& nomeApi, int idApi)
    : FDBNAME(dbName), FIsDBX(false) {
  BaseIntegracao base(dbName);
  Le(base.Connection(), empresa, nomeApi, idApi, true);
}

void TFMXAutenticacao::Le(db::Connection& c, int empresa, const std::string& nomeApi, int idApi, bool named) {
  const DataSet empresaRow = c.Query("SELECT CGC FROM MORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA",
                                     {{"CODIGO_EMPRESA", Value(empresa)}});
  std::string cgc = empresaRow.IsEmpty() ? "" : empresaRow.FieldText(0);
  for (char ch : cgc)
    if (ch != '/' && ch != '-' && ch != '.') FCNPJ.push_back(ch);
  // The id picks the half of the union that applies: 0 searches by name, which must arrive in
  // upper case, and another id searches by key alone.
  const DataSet api = c.Query(
      "SELECT USUARIO, SENHA, URL FROM MORVA_MAT.INTEGRACAO_API WHERE Upper(NOME) = :NOME AND :ID_INTEGRACAO_API = 0 "
      "UNION ALL "
      "SELECT USUARIO, SENHA, URL FROM MORVA_MAT.INTEGRACAO_API WHERE ID_INTEGRACAO_API = :ID_INTEGRACAO_API",
      {{"NOME", Value(nomeApi)}, {"ID_INTEGRACAO_API", Value(idApi)}});
  if (!api.IsEmpty()) {
    FEMAIL = api.FieldText(0);
    FSENHA = api.FieldText(1);
    FBASEURL = api.FieldText(2);
  }
  if (named && Trim(FBASEURL).empty()) throw MorvaError("Atenção! URL não informada na API ECOTRACE");
  const size_t slashes = FBASEURL.find("//");
  const std::string rest = slashes == std::string::npos ? FBASEURL : FBASEURL.substr(slashes + 2);
  // With "servidor:8080" left after the slashes, colon is 8, giving host "servidor" and port
  // "8080"; without a colon the port stays empty.
  const size_t colon = rest.find(':');
  if (colon == std::string::npos) {
    FHOST = rest;
  } else {
    FHOST = rest.substr(0, colon);
    FPORTA = rest.substr(colon + 1, 10);
  }
}

}  // namespace morva
