/*
 * Finds slaughter records for reprinting and prints label layouts whose SQL is itself stored in
 * the database. ImprimeLayout checks the layout, loads its SQL into the caller's query, binds the
 * animal's key and hands the query to one of two printing routines. The look-ups and the key
 * binding go through Liga, which skips a parameter the statement does not have. A failed check
 * shows its notice and throws, so nothing is printed after it.
 */
#include "labels/TEtiquetasAbate.h"

#include <cmath>
#include <optional>

#include "host/Utilitarios.h"
#include "labels/ExportacaoLayout.h"
#include "labels/TParametrosEtiquetaList.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "ui/MostraAviso.h"

namespace morva::labels {

namespace {

// Ends inside the WHERE clause, so each look-up goes on with its own AND conditions.
constexpr const char* kColunas =
    "SELECT rr.*, o.imprimir_etiqueta_couro "
    "  FROM morva_pec.registro_abate rr, morva_pec.lote_abate l, morva_pec.ordem_compra_gado o "
    " WHERE rr.id_lote_abate = l.id_lote_abate "
    "   AND l.id_ordem_compra_gado = o.id_ordem_compra_gado ";

// Blank text counts as empty too, so a key or an SQL of spaces alone is refused.
bool Vazio(const Value& v) { return v.IsNull() || v.IsUnassigned() || Trim(v.ToText()).empty(); }

[[noreturn]] void Aborta(const std::string& aviso) {
  ui::MostraAviso(aviso, 15, false);
  throw EAbortEtiqueta();
}

void Liga(db::Query& q, const char* nome, FieldKind tipo, const Value& valor) {
  if (!q.HasParam(nome)) return;
  db::QueryParam& p = q.ParamByName(nome);
  p.dataType = tipo;
  p.value = valor;
}

}  // namespace

std::string TEtiquetasAbate::TextoChave(const Value& id) {
  if (id.IsNumeric()) {
    const double d = id.ToDouble();
    // Whole numbers lose their decimals, 12.0 becoming "12"; a fraction such as 12.5 falls through
    // to the text form.
    if (std::trunc(d) == d) return std::to_string(static_cast<int64_t>(d));
  }
  return Trim(id.ToText());
}

DataSet TEtiquetasAbate::Q_UltimaEtiqueta(const DateTime& dataAbate, double empresa) {
  db::Query q(c_);
  q.SetSQL(std::string(kColunas) +
           "   AND rr.data_abate = :data_abate AND rr.codigo_empresa = :codigo_empresa "
           "   AND rr.sequencia_abate = (SELECT MAX(r2.sequencia_abate) FROM morva_pec.registro_abate r2 "
           "                              WHERE r2.data_abate = :data_abate AND r2.codigo_empresa = :codigo_empresa)");
  // The SQL compares data_abate for equality, so the time of day is cut off before binding.
  Liga(q, "data_abate", FieldKind::Date, Value(dataAbate.DateOnly()));
  Liga(q, "codigo_empresa", FieldKind::Float, Value(empresa));
  return q.Open();
}

DataSet TEtiquetasAbate::Q_SegundaVia(const DateTime& dataAbate, double sequencia, double empresa) {
  db::Query q(c_);
  q.SetSQL(std::string(kColunas) +
           "   AND rr.data_abate = :data_abate AND rr.sequencia_abate = :sequencia_abate "
           "   AND rr.codigo_empresa = :codigo_empresa");
  Liga(q, "data_abate", FieldKind::Date, Value(dataAbate.DateOnly()));
  Liga(q, "sequencia_abate", FieldKind::Float, Value(sequencia));
  Liga(q, "codigo_empresa", FieldKind::Float, Value(empresa));
  return q.Open();
}

void TEtiquetasAbate::LigaChave(db::Query& Q_SQL, const TChaveEtiqueta& chave) {
  Liga(Q_SQL, "ID_REGISTRO_ABATE", FieldKind::Float, chave.idRegistroAbate);
  Liga(Q_SQL, "CRACHA", FieldKind::Text, chave.cracha);
  Liga(Q_SQL, "DATA_ABATE", FieldKind::DateTime, Value(chave.dataAbate));
  Liga(Q_SQL, "EMPRESA", FieldKind::Float, chave.empresa);
}

void TEtiquetasAbate::ImprimeLayout(db::Query& Q_SQL, const TLayoutEtiqueta& layout, const TChaveEtiqueta& chave) {
  if (Vazio(layout.id)) Aborta(layout.avisoSemLayout);
  const std::string texto = TextoChave(layout.id);
  // Only a numeric zero blocks the layout; a null, unassigned or non-numeric flag lets it through.
  if (!layout.ativo.IsNull() && !layout.ativo.IsUnassigned() && layout.ativo.IsNumeric() &&
      layout.ativo.ToDouble() == 0)
    Aborta("O Layout (" + texto +
           ") parametrizado nos Parâmetros de Compra Gado, encontrasse \"Inativo\", alterar o Layout no cadastro de "
           "Parâmetros de Compra Gado!");
  const double id = layout.id.ToDouble();
  const Value sql = BuscaValorCampo(c_, "MORVA_VEN.LAYOUT_EXP", "SQL", "ID_LAYOUT_EXP",
                                    Value(static_cast<int64_t>(std::llround(id))), "ATIVO = 1");
  if (Vazio(sql)) Aborta("É necessário informar o SQL para o Layout " + texto + layout.avisoSemSql);

  Q_SQL.SetSQL(sql.ToText());
  // LigaChave looks for the parameters of the text just set, so it has to follow SetSQL.
  LigaChave(Q_SQL, chave);

  // Only a numeric 1 goes to the engine; anything else takes the fixed-width export.
  if (layout.novo.IsNumeric() && layout.novo.ToDouble() == 1)
    ImprimirEtiquetaLayout(c_, Q_SQL, layout.porta, "", id);
  else
    ExportaLayoutTexto(c_, Q_SQL, id, layout.porta);
}

}  // namespace morva::labels
