#pragma once

#include <string>

#include "integration/BaseIntegracao.h"

namespace morva {

// Looks up the endpoints of the API's resources. Each function returns the endpoint and
// notes its id in ULTIMOIDINTEGRACAO (0 when not found); a missing resource, or one whose
// endpoint is blank, raises "NAME , Recurso não encontrado/não cadastrado".
class TFMXRecursosAPI {
 public:
  TFMXRecursosAPI(db::Connection& aSQLConnection, const std::string& aNomeAPI, int aIDAPI);
  TFMXRecursosAPI(const std::string& aDBNAME, const std::string& aNomeAPI, int aIDAPI);

  std::string EnviaCorrelacionamentoAbate() { return ObtemRecurso("EnviaCorrelacionamentoAbate"); }
  std::string EnviaClassificacaoAbate() { return ObtemRecurso("EnviaClassificacaoAbate"); }
  std::string SolicitaCodigoBarras() { return ObtemRecurso("SolicitaCodigoBarras"); }
  std::string AtualizaPesoResgate() { return ObtemRecurso("AtualizaPesoResgate"); }
  std::string AtualizaPeso() { return ObtemRecurso("AtualizaPeso"); }
  std::string EscalaAbate() { return ObtemRecurso("EscalaAbate"); }
  std::string CancelaPeso() { return ObtemRecurso("CancelaPeso"); }
  std::string CancelaPesoMorto() { return ObtemRecurso("CancelaPesoMorto"); }
  std::string ConsultaSequencialIA() { return ObtemRecurso("ConsultaSequencial"); }
  std::string ObtemRecurso(const std::string& nomeRecurso);

  int ULTIMOIDINTEGRACAO() const { return FULTIMOIDINTEGRACAO; }
  const std::string& NOMEAPI() const { return FNOMEAPI; }
  bool IsDBX() const { return base_.IsDBX(); }
  db::Connection& Connection() { return base_.Connection(); }

 private:
  BaseIntegracao base_;
  std::string FNOMEAPI;
  int FIdApi = 0;
  int FULTIMOIDINTEGRACAO = 0;
};

}  // namespace morva
