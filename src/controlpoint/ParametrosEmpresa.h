#pragma once

#include "controlpoint/EstadoPontoControle.h"

namespace morva {
class DataSet;
}

namespace morva::controlpoint {

// Copies the company's row of MORVA_PEC.PARAMETROS (`q`, positioned on it) into `p`, as the
// screen reads it at start. A missing column raises as the data set does.
void LeParametrosEmpresa(const DataSet& q, TParametros& p);

// The optional steps a company's screen shows, by the parameters that show them: the badge
// (read at this point, by badge), the gender, and the typification and quality row. Never raises.
struct TPassosTela {
  bool cracha = false;
  bool genero = false;
  bool tipificacaoQualidade = false;
};
TPassosTela PassosDaTela(const TParametros& p);

}  // namespace morva::controlpoint
