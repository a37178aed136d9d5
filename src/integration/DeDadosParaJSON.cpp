/*
 * Turns data set rows into JSON through a column map, as one object for the current row or an
 * array of objects. The public functions lead to Objeto, which walks the map and passes each entry
 * to ValorPresente, or to ValorAusente when the data set lacks the column; both choose the value
 * by the entry's kind. When they return false the object gets no member at all, not a null one.
 */
#include "integration/DeDadosParaJSON.h"

#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"

namespace morva {
namespace {

using T = TJSONTipoCampo;

// The value an entry writes for a column the data set does not have; nothing for money.
bool ValorAusente(T tipo, Json& out) {
  switch (tipo) {
    case T::tpString: out = ""; return true;
    case T::tpBoolean: out = false; return true;
    case T::tpDate:
    case T::tpDateTime: out = nullptr; return true;
    case T::tpNumeric:
    case T::tpInteger: out = 0; return true;
    case T::tpMoney: return false;
  }
  return false;
}

bool ValorPresente(const DataSet& ds, int campo, T tipo, Json& out) {
  const Value& v = ds.FieldValue(campo);
  const bool nulo = v.IsNull() || v.IsUnassigned();
  switch (tipo) {
    case T::tpString:
      out = ds.FieldText(campo);
      return true;
    case T::tpNumeric:
      // The column's own type decides between integer and floating output, so an integer column
      // holding 7 does not pass through a double. Null becomes the zero of the same type.
      if (IsInteger32Family(ds.Fields()[campo].kind))
        out = nulo ? int64_t{0} : v.ToInt64();
      else
        out = nulo ? 0.0 : v.ToDouble();
      return true;
    case T::tpInteger:
      out = nulo ? int64_t{0} : v.ToInt64();
      return true;
    case T::tpBoolean:
      out = v.ToBool();
      return true;
    case T::tpDate:
    case T::tpDateTime:
      // Blank is tested before the conversion, so a column whose text is empty or only spaces
      // gives JSON null and does not reach ToDateTime.
      if (Trim(ds.FieldText(campo)).empty()) {
        out = nullptr;
      } else {
        // 5 March 2024 at 14:30 gives "2024-03-05" as tpDate and "2024-03-05T14:30:00.000" as
        // tpDateTime; nn stands for the minutes.
        const DateTime d = v.ToDateTime();
        out = tipo == T::tpDate ? d.ToIsoDate() : d.Format("yyyy-mm-dd'T'hh:nn:ss.zzz");
      }
      return true;
    case T::tpMoney:
      return false;
  }
  return false;
}

Json Objeto(const DataSet& ds, const TMapaJSON& mapa, bool modoLista) {
  Json obj = Json::object();
  for (const auto& [chave, entrada] : mapa.Items()) {
    const int campo = ds.FindField(entrada.NomeColunaDataSet());
    const TDeDadosParaJSON* usada = &entrada;
    if (campo >= 0 && modoLista) {
      // Lists look the entry up again by the field's upper-cased name: the first entry so
      // keyed serves every entry that shares its key.
      if (const TDeDadosParaJSON* achada = mapa.Find(UpperAscii(ds.Fields()[campo].name)))
        usada = achada;
    }
    // In list mode `usada` changes only the member's name and kind; the value is still read from
    // `campo`, the column of the entry being walked.
    Json valor;
    const bool escreve = campo >= 0 ? ValorPresente(ds, campo, usada->TipoDoCampoJSON(), valor)
                                    : ValorAusente(usada->TipoDoCampoJSON(), valor);
    if (escreve) PoeMembro(obj, usada->NomeColunaAPI(), std::move(valor));
  }
  return obj;
}

}  // namespace

Json ObjetoJSONRegistro(const DataSet& dataSet, const TMapaJSON& mapa) {
  return Objeto(dataSet, mapa, false);
}

std::string GeraJSONRegistro(const DataSet* dataSet, const TMapaJSON& mapa,
                             const std::string& notasFiscais, bool comNotasFiscais) {
  if (!dataSet) return {};
  Json obj = Objeto(*dataSet, mapa, false);
  if (comNotasFiscais) {
    // Parsed first, so that the invoices nest as a list and not as quoted text; valid JSON that is
    // an object or a number raises too.
    Json notas = LeJSON(notasFiscais);
    if (!notas.is_array()) throw MorvaError("As notas fiscais não formam uma lista JSON");
    PoeMembro(obj, "notas_fiscais", std::move(notas));
  }
  return EscreveJSON(obj);
}

Json ArrayJSONLista(DataSet& dataSet, const TMapaJSON& mapa) {
  Json lista = Json::array();
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
    lista.push_back(Objeto(dataSet, mapa, true));
  return lista;
}

std::string GeraJSONLista(DataSet* dataSet, const TMapaJSON& mapa) {
  if (!dataSet) return {};
  return EscreveJSON(ArrayJSONLista(*dataSet, mapa));
}

}  // namespace morva
