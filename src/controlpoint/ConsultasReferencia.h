#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/DataSet.h"

namespace morva::db {
class Connection;
}

namespace morva::controlpoint {

// The named queries of the control point parameters and the reference lists the screen
// shows. Each runs one statement; database errors reach the caller unchanged.
class TConsultasReferencia {
 public:
  explicit TConsultasReferencia(db::Connection& c) : c_(c) {}

  // (name, statement) of the lists reloaded at each ear-tag reading (the gender list).
  static const std::vector<std::pair<std::string, std::string>>& ConsultasDeLeitura();

  // A row when the EcoTrace integration is configured.
  DataSet Q_TestaMetodo();
  // The company's parameter row with its label layouts.
  DataSet Parametros(int64_t empresa);
  // NOME_FANTASIA and RAZAO_SOCIAL of the company (no row when it does not exist).
  DataSet NomeEmpresa(int64_t empresa);
  // TIPO_LEITOR of the station's device row.
  DataSet TipoLeitor(const std::string& estacao, int64_t empresa);
  // LEGENDA lines of the age bands, by first month.
  DataSet LegendaIdade();
  DataSet Q_Raca();
  // The age bands (CODIGO_IDADE, DESCRICAO) by first month.
  DataSet Q_FaixaIdade();
  // Every active gender (ID_ESPECIE_GADO, DESCRICAO), whatever the lot.
  DataSet Q_GeneroAtivo();
  DataSet Q_MotivoDesclassificacao();
  // The same reasons with their whole descriptions (the screen's list shows 20 characters).
  DataSet MotivosDesclassificacaoCompletos();
  DataSet Q_Tipificacao();
  DataSet Q_Qualidade();
  // Active genders of the sex ("X": any) in the gender groups under CLAUSULA_IN key 10,
  // limited to the lot order's species unless its company slaughters any gender.
  DataSet Q_Genero(const std::string& sexo, const Value& idLoteAbate);
  // One row per reception stamp of the lot, with its smallest reception id.
  DataSet Q_Carimbo(const Value& idLoteAbate);
  // The GRF packages (SELECIONADO 0).
  DataSet Q_Grf();
  // The breed's slaughter line (0: none), or the default line when the breed has none:
  // ID_LINHA_ABATE.
  DataSet Q_LinhaAbate(const Value& idRaca);
  // The company has a weighing class for the gender.
  bool ExisteClassificacaoPesagem(const Value& empresa, const Value& idEspecieGado);
  // SEXO_GENERO of the gender row (no row when the gender does not exist).
  DataSet Q_SexoGenero(const Value& idEspecieGado);
  // A band with that code exists.
  bool ExisteCodigoIdade(const std::string& codigo);

 private:
  db::Connection& c_;
};

}  // namespace morva::controlpoint
