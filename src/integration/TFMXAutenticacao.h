#pragma once

#include <string>

#include "integration/BaseIntegracao.h"

namespace morva {

// The integration's configuration, read in the constructor: the company's CNPJ (digits only),
// the API's e-mail, password and base URL, and the host and port of the URL.
class TFMXAutenticacao {
 public:
  // Connection binding.
  TFMXAutenticacao(db::Connection& aSQLConnection, int aCodigoEmpresa, const std::string& aNomeAPI, int aIDAPI);
  // Named binding; raises "Atenção! URL não informada na API ECOTRACE" for an empty URL.
  TFMXAutenticacao(const std::string& aDBNAME, int aCodigoEmpresa, const std::string& aNomeAPI, int aIDAPI);

  const std::string& CNPJ() const { return FCNPJ; }
  const std::string& EMAIL() const { return FEMAIL; }
  const std::string& SENHA() const { return FSENHA; }  // never logged or shown
  const std::string& DBNAME() const { return FDBNAME; }
  const std::string& HOST() const { return FHOST; }
  const std::string& PORTA() const { return FPORTA; }
  const std::string& BASEURL() const { return FBASEURL; }
  bool IsDBX() const { return FIsDBX; }

 private:
  void Le(db::Connection& c, int empresa, const std::string& nomeApi, int idApi, bool named);
  std::string FEMAIL, FSENHA, FCNPJ, FDBNAME, FPORTA, FHOST, FBASEURL;
  bool FIsDBX = true;
};

}  // namespace morva
