/*
 * Turns a stored label layout into printer programs, one per row of a query, and hands each to the
 * `envio` hook. ImprimirLayout picks the template by printer resolution, checks the layout, binds
 * the query's parameters from the declared records and fills the template's markers from each row.
 * Records must therefore be added, and hooks or options changed, before it is called. The free
 * functions wrap this for callers that already hold a query, using its parameters as the
 * declarations.
 */
#include "labels/TParametrosEtiquetaList.h"

#include "host/Utilitarios.h"
#include "labels/CanalImpressora.h"
#include "labels/HexParaUnicode.h"
#include "labels/ResolucaoImpressora.h"
#include "labels/ZplValor.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/print/PrinterPort.h"

namespace morva::labels {
namespace {

// Used in messages: std::to_string would write 12.0 as "12.000000", so the id goes through Value's
// own text form.
std::string LayoutId(double id) { return Value(id).ToText(); }

}  // namespace

// Both hooks start with the real station name and printer, and a caller may replace them before
// printing. The connection is kept by reference and must outlive the list.
TParametrosEtiquetaList::TParametrosEtiquetaList(db::Connection& connection)
    : nomeEstacao([] { return NomeEstacao(); }),
      envio([](const std::string& programa, const std::string& porta) { EnviarImpressora(programa, porta); }),
      connection_(connection) {}

TParametrosEtiquetaList::~TParametrosEtiquetaList() = default;

// The record must not be null, because GetParam dereferences each one it passes.
int TParametrosEtiquetaList::Add(std::unique_ptr<TParametrosEtiqueta> record) {
  records_.push_back(std::move(record));
  return Count() - 1;
}

TParametrosEtiqueta* TParametrosEtiquetaList::Get(int index) const {
  if (index < 0 || index >= Count()) throw MorvaError("List index out of bounds (" + std::to_string(index) + ")");
  return records_[index].get();
}

TParametrosEtiqueta* TParametrosEtiquetaList::GetParam(const std::string& nome) const {
  // Upper-casing both sides makes the search ignore case. With duplicate names the record added
  // first wins.
  const std::string wanted = UpperLocale(nome);
  for (const auto& r : records_)
    if (UpperLocale(r->nome) == wanted) return r.get();
  return nullptr;
}

void SetarDataUtilizacao(db::Connection& connection, double idLayout) {
  connection.Execute(" begin \n   morva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ",
                     {{"id_layout_exp", Value(idLayout)}});
}

bool TParametrosEtiquetaList::ImprimirLayout(const std::string& porta, const std::string& sql, double idLayout) {
  const std::string id = LayoutId(idLayout);
  // The station's printer resolution chooses the template.
  const std::string codigo =
      codigoResolucao.empty() ? CodigoResolucaoEstacao(connection_, nomeEstacao()) : codigoResolucao;
  // The layout, refused when a part the resolution needs is empty.
  const DataSet layout = connection_.Query(
      "SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, L.LAYOUT_ETIQUETA_600dpi \n"
      "  FROM MORVA_VEN.LAYOUT_EXP L \n WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP \n   AND L.NOVO_LAYOUT = 1 ",
      {{"ID_LAYOUT_EXP", Value(idLayout)}});
  if (layout.IsEmpty()) throw MorvaError("Layout Etiqueta (" + id + ") não localizado. Por favor verifique.");
  const std::string sqlLayout = layout.FieldText(0);
  const std::string z203 = layout.FieldText(1), z300 = layout.FieldText(2), z600 = layout.FieldText(3);
  // Never returns: it throws, so the checks below need no exit of their own.
  auto vazio = [&](const char* dpi) {
    throw MorvaError(std::string("O campo Código ZPL ") + dpi + " dpi do Layout Etiqueta (" + id +
                     ") está vazio. Por favor verifique.");
  };
  // Checked even when the caller's `sql` will be used instead, so a layout without its own SQL is
  // refused either way.
  if (Trim(sqlLayout).empty())
    throw MorvaError("O campo Comando SQL do Layout Etiqueta (" + id + ") está vazio. Por favor verifique.");
  // Only the template of the chosen resolution has to be filled: with code "2", an empty 600 dpi
  // field is no obstacle.
  if (codigo == "1" && Trim(z203).empty()) vazio("203");
  if (codigo == "2" && Trim(z300).empty()) vazio("300");
  if (codigo == "3" && Trim(z600).empty()) vazio("600");
  // The caller's SQL, when given, replaces the layout's own.
  const std::string modelo = codigo == "1" ? z203 : codigo == "2" ? z300 : codigo == "3" ? z600 : "";
  const std::string texto = sql.empty() ? sqlLayout : sql;
  // The programs are written for that resolution: a picture of one is drawn at it.
  const print::LabelResolution resolucao(DpiDaResolucao(codigo));
  // From here on the use of the layout is recorded however it ends.
  try {
    db::Query consulta(connection_);
    consulta.SetSQL(texto);
    // Each parameter the SQL names must have been declared. The reverse is not required: a
    // declared record that the SQL does not use is ignored.
    for (db::QueryParam& p : consulta.Params()) {
      const TParametrosEtiqueta* declarado = GetParam(UpperLocale(p.name));
      if (!declarado)
        throw MorvaError("Parâmetro (" + p.name + ") informado no SQL do Layout de Etiqueta (" + id +
                         ") não previsto na Rotina de Impressão");
      p.dataType = declarado->tipoDados;
      p.value = declarado->valor;
    }
    DataSet linhas = consulta.Open();
    // A query without rows sends nothing, yet the method still records the use and returns true.
    for (linhas.First(); !linhas.Eof(); linhas.Next()) {
      // Each row starts from a fresh copy, since filling the markers consumes them.
      std::string programa = modelo;
      for (int c = 0; c < linhas.FieldCount(); ++c) {
        const std::string& coluna = linhas.Fields()[c].name;
        // A column PESO fills "<<PESO>>" with its text, and "<<UNICODE PESO>>" with the same text
        // passed through HexParaUnicode first.
        const std::string simples = "<<" + coluna + ">>";
        if (programa.find(simples) != std::string::npos)
          programa = SubstituiValorZpl(programa, simples, linhas.FieldText(c));
        const std::string unicode = "<<UNICODE " + coluna + ">>";
        if (programa.find(unicode) != std::string::npos)
          programa = SubstituiValorZpl(programa, unicode, HexParaUnicode(linhas.FieldText(c)));
      }
      // Rows go out one by one, so an error on the third leaves the first two already sent.
      envio(programa, porta);
    }
  } catch (...) {
    try {
      if (registraUso) SetarDataUtilizacao(connection_, idLayout);
    } catch (...) {
      // The failure that ended the printing is the one to report.
    }
    throw;
  }
  // Not guarded as in the failure path: an error while recording reaches the caller although the
  // labels have been sent.
  if (registraUso) SetarDataUtilizacao(connection_, idLayout);
  return true;
}

bool ImprimirEtiquetaLayout(db::Connection& connection, db::Query& query, const std::string& porta,
                            const std::string& sql, double idLayout) {
  return ImprimirEtiquetaLayout(connection, query, porta, sql, idLayout,
                                [](const std::string& programa, const std::string& p) { EnviarImpressora(programa, p); });
}

bool ImprimirEtiquetaLayout(db::Connection& connection, db::Query& query, const std::string& porta,
                            const std::string& sql, double idLayout,
                            const std::function<void(const std::string& programa, const std::string& porta)>& envio) {
  TParametrosEtiquetaList lista(connection);
  lista.envio = envio;
  // Only the parameters are read from the caller's query; the SQL that runs is `sql` or the
  // layout's own.
  for (const db::QueryParam& p : query.Params())
    lista.Add(std::make_unique<TParametrosEtiqueta>(TParametrosEtiqueta{p.name, p.value, p.dataType}));
  return lista.ImprimirLayout(porta, sql, idLayout);
}

}  // namespace morva::labels
