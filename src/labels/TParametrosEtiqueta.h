#pragma once

#include <optional>
#include <string>

#include "platform/core/FieldKind.h"
#include "platform/core/Value.h"

namespace morva::labels {

// One declared label parameter.
struct TParametrosEtiqueta {
  std::string nome;                   // as written in the layout's SQL, without the colon
  Value valor = Value::Null();        // bound to the parameter
  std::optional<FieldKind> tipoDados;  // given to the parameter before binding; none: as is
};

}  // namespace morva::labels
