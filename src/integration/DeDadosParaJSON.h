#pragma once

#include <string>

#include "integration/JsonTexto.h"
#include "integration/TMapaJSON.h"

namespace morva {

class DataSet;

// The current row as a JSON object through the map: every entry gives a member, a column the
// data set lacks gives its kind's default. Does not move the data set. Raises MorvaError when
// a value cannot be read as its kind (a text that is no number or date).
Json ObjetoJSONRegistro(const DataSet& dataSet, const TMapaJSON& mapa);
// The current row's object as text; with invoices, the invoices text is read as a JSON array
// under "notas_fiscais" (bad JSON raises). Empty text when there is no data set.
std::string GeraJSONRegistro(const DataSet* dataSet, const TMapaJSON& mapa,
                             const std::string& notasFiscais = {}, bool comNotasFiscais = false);
// Every row from the first as a JSON array ("[]" without rows); leaves the data set at its
// end. Empty text when there is no data set.
std::string GeraJSONLista(DataSet* dataSet, const TMapaJSON& mapa);
Json ArrayJSONLista(DataSet& dataSet, const TMapaJSON& mapa);

}  // namespace morva
