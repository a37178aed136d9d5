#pragma once

#include <string>

namespace morva::ui {

// Shows the notice dialog modally with the text (trimmed), its font size in points and,
// when asked, the error sound; returns once the operator closes it.
void MostraAviso(const std::string& texto, int tamanhoFonte, bool somErro);

}  // namespace morva::ui
