#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/labels/LabelFiles.h"

namespace morva::test {

// Runs the test in a private working folder (where "PORT.INI" lives), back to the previous
// one at the end.
struct PastaTrabalho {
  PrintFolder pasta;
  std::filesystem::path anterior = std::filesystem::current_path();
  PastaTrabalho() { std::filesystem::current_path(pasta.path); }
  ~PastaTrabalho() { std::filesystem::current_path(anterior); }
  std::string PortIni() const { return pasta.File("PORT.INI"); }
};

}  // namespace morva::test
