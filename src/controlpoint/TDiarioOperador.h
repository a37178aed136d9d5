#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/DateTime.h"

namespace morva::controlpoint {

class TF_PontoControleRastreabilidade1;

// The operator's journal: one JSON line per operator event with the time, the event, both
// message lines as shown (text and colour) and the active step after it. Appended and flushed
// line by line, so a crash loses at most the line being written. Readings and answers are
// written as typed; the screen never asks for a password, so none can reach it.
class TDiarioOperador {
 public:
  // Opens the file for appending (created owner-only); raises MorvaError when it cannot.
  explicit TDiarioOperador(const std::string& caminho);
  ~TDiarioOperador();
  TDiarioOperador(const TDiarioOperador&) = delete;
  TDiarioOperador& operator=(const TDiarioOperador&) = delete;

  // `travaMs`: how long the confirmation this event ended held the sequence lock.
  void Registra(const TF_PontoControleRastreabilidade1& tela, const std::string& evento,
                const std::string& detalhe, std::optional<double> travaMs = std::nullopt);
  // The line for an event, without writing it.
  static std::string Linha(const TF_PontoControleRastreabilidade1& tela, const DateTime& quando,
                           const std::string& evento, const std::string& detalhe,
                           std::optional<double> travaMs = std::nullopt);

  std::function<DateTime()> relogio = [] { return DateTime::Now(); };

 private:
  std::FILE* arquivo_ = nullptr;
};

}  // namespace morva::controlpoint
