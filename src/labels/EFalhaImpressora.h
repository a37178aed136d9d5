#pragma once

#include <string>

#include "platform/core/MorvaError.h"

namespace morva::labels {

// A failure of the printer channel itself (open, write, close), with the port it was for, so
// that a screen can add what the print system knows about that port's destination.
class EFalhaImpressora : public MorvaError {
 public:
  EFalhaImpressora(const std::string& message, std::string porta) : MorvaError(message), porta_(std::move(porta)) {}
  const std::string& Porta() const { return porta_; }

 private:
  std::string porta_;
};

}  // namespace morva::labels
