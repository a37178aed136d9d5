#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "platform/forms/TControl.h"

namespace morva::test {

namespace detalhe {
inline forms::TControl* Procura(const forms::TControl& raiz, const std::string& nome) {
  for (forms::TControl* filho : raiz.Children()) {
    if (filho->name == nome) return filho;
    if (forms::TControl* achado = Procura(*filho, nome)) return achado;
  }
  return nullptr;
}
}  // namespace detalhe

// A screen's component found by its name in the control tree, as the Qt renderer finds it.
// A name that is not there, or a component of another type, stops the test saying which.
template <class T>
T& Componente(const forms::TControl& raiz, const std::string& nome) {
  forms::TControl* achado = detalhe::Procura(raiz, nome);
  if (!achado) throw std::logic_error("no component \"" + nome + "\" in " + raiz.name);
  T* tipado = dynamic_cast<T*>(achado);
  if (!tipado)
    throw std::logic_error("component \"" + nome + "\" of " + raiz.name + " is not a " + typeid(T).name());
  return *tipado;
}

}  // namespace morva::test
