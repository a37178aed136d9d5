#pragma once

#include <string>

#include "integration/TJSONTipoCampo.h"

namespace morva {

// One entry of a field map: which data set column feeds which JSON member, and how.
class TDeDadosParaJSON {
 public:
  TDeDadosParaJSON(std::string aNomeColunaDataSet, std::string aNomeColunaAPI,
                   TJSONTipoCampo aTipoDoCampoJSON);

  const std::string& NomeColunaDataSet() const { return FNomeColunaDataSet; }
  const std::string& NomeColunaAPI() const { return FNomeColunaAPI; }
  TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
  void SetNomeColunaDataSet(std::string value) { FNomeColunaDataSet = std::move(value); }
  void SetNomeColunaAPI(std::string value) { FNomeColunaAPI = std::move(value); }
  void SetTipoDoCampoJSON(TJSONTipoCampo value) { FTipoDoCampoJSON = value; }

 private:
  std::string FNomeColunaDataSet;
  std::string FNomeColunaAPI;
  TJSONTipoCampo FTipoDoCampoJSON;
};

}  // namespace morva
