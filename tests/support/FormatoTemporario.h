#pragma once

#include <string>

#include "platform/core/FormatoRegional.h"

namespace morva::test {

// Sets the workstation's number separators for one test and restores the previous ones.
class FormatoTemporario {
 public:
  explicit FormatoTemporario(char decimal, std::string thousand = "") : saved_(FormatoRegional::Atual()) {
    FormatoRegional f;
    f.decimalSeparator = decimal;
    f.thousandSeparator = std::move(thousand);
    FormatoRegional::DefinirAtual(f);
  }
  ~FormatoTemporario() { FormatoRegional::DefinirAtual(saved_); }
  FormatoTemporario(const FormatoTemporario&) = delete;
  FormatoTemporario& operator=(const FormatoTemporario&) = delete;

 private:
  FormatoRegional saved_;
};

}  // namespace morva::test
