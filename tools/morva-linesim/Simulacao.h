#pragma once

#include <chrono>
#include <atomic>
#include <deque>
#include <string>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/morva-linesim/Animal.h"
#include "tools/morva-linesim/EstacaoLinha.h"
#include "tools/morva-linesim/Opcoes.h"

namespace morva::linesim {

// Feeds the day's animals, in schedule order, to the stations at once: each station takes the
// next animal waiting, reads its ear tag (and RFID tag), scans the commands an operator would,
// confirms, and reacts to what its screen answers as an operator does (a lot that moved on:
// F3; a missing age: the age command; a database refusal: F12 again).
class Simulacao {
 public:
  // `ordemInicial`: the animals before this run's first; `primeiroCracha`: the first badge number
  // to scan where a screen asks for a badge.
  Simulacao(const Opcoes& opcoes, std::deque<Documento> fila, std::vector<std::unique_ptr<EstacaoLinha>>& estacoes,
            int ordemInicial, int64_t primeiroCracha);

  // Runs until the animals asked for are through (or the day is). `aCada` is called, under a
  // lock, with each animal as it ends. A station whose screen stops is reported in `falhas`,
  // and so is a stalled line: when no station has confirmed an animal for a while and a station
  // still finds its screen's lot not its animal's, every station stops and `parada` says where.
  std::vector<ResultadoAnimal> Executa(const std::function<void(const ResultadoAnimal&)>& aCada);

  double segundos() const { return segundos_; }  // from the first reading to the last answer
  const std::vector<std::string>& falhas() const { return falhas_; }
  const std::string& parada() const { return parada_; }
  int64_t proximoCracha() const { return proximoCracha_; }

 private:
  void Estacao(EstacaoLinha& e, const std::function<void(const ResultadoAnimal&)>& aCada);
  ResultadoAnimal Animal(EstacaoLinha& e, const Documento& d, uint64_t& rng, std::string& ultimoBrinco, int& passo);
  int64_t NovoCracha();
  // True (with the report kept) once the line has made no progress for too long.
  bool Parou(const EstacaoLinha& e, const Documento& d, const std::string& resposta);

  const Opcoes& o_;
  std::deque<Documento> fila_;
  std::vector<std::unique_ptr<EstacaoLinha>>& estacoes_;
  std::mutex mutex_;
  int entregues_ = 0;
  int ordemInicial_ = 0;
  int64_t proximoCracha_ = 0;
  std::vector<ResultadoAnimal> resultados_;
  std::vector<std::string> falhas_;
  double segundos_ = 0;
  std::chrono::steady_clock::time_point ultimaConfirmacao_;
  std::chrono::steady_clock::duration semAvanco_{};
  std::string parada_;  // "" while the line moves
  int desistidos_ = 0;  // animals left unregistered after refusals
  std::chrono::steady_clock::time_point inicio_;
};

}  // namespace morva::linesim
