/*
 * Stores one field map entry's column name, JSON member name and conversion type as given,
 * checking none of them.
 */
#include "integration/TDeDadosParaJSON.h"

namespace morva {

TDeDadosParaJSON::TDeDadosParaJSON(std::string aNomeColunaDataSet, std::string aNomeColunaAPI,
                                   TJSONTipoCampo aTipoDoCampoJSON)
    : FNomeColunaDataSet(std::move(aNomeColunaDataSet)),
      FNomeColunaAPI(std::move(aNomeColunaAPI)),
      FTipoDoCampoJSON(aTipoDoCampoJSON) {}

}  // namespace morva
