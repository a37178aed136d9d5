#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/morva-linesim/Animal.h"
#include "tools/morva-linesim/PlantaLinha.h"

namespace morva::linesim {

// The line per animal and the run's summary, from the results and the database's check.
class Relatorio {
 public:
  static std::string LinhaAnimal(const ResultadoAnimal& r);

  struct Percentis {
    int n = 0;
    double p50 = 0, p90 = 0, p99 = 0, max = 0;
  };
  static Percentis Calcula(std::vector<double> ms);
  // Flat in the day's size: the p50 over the first and over the last tenth of a station's
  // animals (in their order) and last / first; none below ten values.
  struct Decimos {
    int n = 0;
    double primeiro = 0, ultimo = 0, razao = 0;
  };
  static Decimos CalculaDecimos(const std::vector<double>& msEmOrdem);

  struct Execucao {
    int estacoes = 0;
    std::string banco;  // the backend: "sqlite" or "postgresql"
    double segundos = 0;
    std::vector<std::string> falhas;
    nlohmann::ordered_json ecotrace;  // the outbox run: mode, outage, queue depth, kills; null otherwise
  };
  static nlohmann::ordered_json Resumo(const Execucao& e, const std::vector<ResultadoAnimal>& resultados,
                                       const std::vector<PlantaLinha::Conferencia>& porEmpresa);
  static std::string Texto(const nlohmann::ordered_json& resumo);
};

}  // namespace morva::linesim
