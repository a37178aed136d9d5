#pragma once

#include <functional>
#include <string>

namespace morva::ui {

// Shows the notice dialog modally with the text (trimmed), its font size in points and,
// when asked, the error sound; returns once the operator closes it.
void MostraAviso(const std::string& texto, int tamanhoFonte, bool somErro);

// Told of every notice once the operator has closed it (its text, trimmed), so that a screen's
// journal holds each notice and its answer. The last screen to ask (`dono`) is told; it stops
// being told when it says so, and a newer screen keeps its place.
void ObservaAvisos(const void* dono, std::function<void(const std::string&)> observador);
void DeixaDeObservarAvisos(const void* dono);

}  // namespace morva::ui
