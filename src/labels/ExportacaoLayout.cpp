/*
 * Prints the rows of a query in the fixed-width form of a layout stored in the database.
 * ExportaLayoutTexto runs the query once for its column types, has MontaColunaLayout add one
 * expression per layout field, and wraps the query in the resulting SELECT. The record order
 * travels in the column aliases, from which GrupoColuna later tells where a printed line ends.
 * Once printing has begun, SetarDataUtilizacao is called even when it fails.
 */
#include "labels/ExportacaoLayout.h"

#include <optional>

#include "labels/CanalImpressora.h"
#include "labels/TParametrosEtiquetaList.h"
#include "platform/core/Decimal.h"
#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/OracleAdapter.h"
#include "platform/db/Query.h"

namespace morva::labels {
namespace {

// A number of the layout tables that goes into the statement's text: only a whole number
// may, so that a stored value can never add SQL of its own.
std::string NumeroInteiro(const DataSet& campos, const char* coluna) {
  const Value& v = campos.FieldValue(coluna);
  std::optional<Decimal> d;
  if (v.kind() == Value::Kind::Text) {
    const std::string text = v.ToText();
    // A minus sign may stand only in first place: "12" and "-3" pass, "+3" and "1.0" do not. The
    // empty test must come first, since text[0] is read after it.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) == std::string::npos &&
                        text != "-";
    if (digits) d = Decimal::Parse(text);
  } else if (v.IsNumeric()) {
    d = v.ToDecimal();
  }
  try {
    // The number is written out afresh instead of copying the stored text, so "007" enters the
    // statement as 7.
    if (d && d->IsWhole()) return std::to_string(d->ToInt64());
  } catch (const MorvaError&) {
    // beyond 64 bits: refused below
  }
  throw MorvaError(std::string("O campo ") + coluna + " do campo " + campos.FieldValue("ID_LAYOUT_EXP_CAMPO").ToText() +
                   " do layout não é um número inteiro: \"" + (v.IsNull() ? "" : v.ToText()) + "\"");
}

}  // namespace

// "X2" and "X2_1" both give "X2"; without an underscore find returns npos and the whole name is
// kept.
std::string GrupoColuna(const std::string& nome) { return nome.substr(0, nome.find('_')); }

// Appends one padded column to the statement. Type V, content ABC, size 10 and record order 2 give
// RPAD('ABC', 10) AS X2. Fields of one record share the same alias.
void MontaColunaLayout(std::string& statement, const DataSet& campos, const DataSet& colunasSql) {
  const std::string tipo = campos.FieldValue("TIPO").ToText();
  const std::string conteudo = campos.FieldValue("CONTEUDO").ToText();
  const std::string formato = campos.FieldValue("FORMATO").ToText();
  const std::string w = NumeroInteiro(campos, "TAMANHO");
  const std::string r = NumeroInteiro(campos, "ORDEM_REGISTRO");
  std::string expressao;
  if (tipo == "V") {
    expressao = "RPAD(" + db::SqlLiteral(conteudo) + ", " + w + ") AS X" + r;
  } else {
    // For every type but V, CONTEUDO is the name of a column of the wrapped query.
    const int indice = colunasSql.FieldIndex(conteudo);
    const FieldDef& coluna = colunasSql.Fields()[indice];
    const FieldKind k = coluna.kind;
    const bool numero = IsInteger32Family(k) || k == FieldKind::Float;
    const bool data = k == FieldKind::Date || k == FieldKind::DateTime || k == FieldKind::Time;
    const bool texto = k == FieldKind::Text;
    if ((numero || data || texto) && coluna.name != conteudo) {
      // A quoted name must match the column letter for letter, as on the host.
      throw db::DatabaseError("ORA-00904: " + db::SqlQuotedIdentifier(conteudo) + ": invalid identifier");
    }
    const std::string c = db::SqlQuotedIdentifier(conteudo);
    // TRIM removes the blank TO_CHAR puts in front for the sign, and the NLS argument fixes a
    // decimal comma and a thousands point whatever the session uses. RPAD also cuts a longer value
    // to the size.
    if (numero)
      expressao = "RPAD(TRIM(TO_CHAR(" + c + ", " + db::SqlLiteral(formato) + ", 'NLS_NUMERIC_CHARACTERS='',.''')), " + w +
                  ") AS X" + r;
    else if (data)
      expressao = "RPAD(TO_CHAR(" + c + ", " + db::SqlLiteral(formato) + "), " + w + ") AS X" + r;
    else if (texto)
      expressao = "RPAD(" + c + ", " + w + ") AS X" + r;
  }
  // A column of another kind is left out without an error.
  if (expressao.empty()) return;
  statement += (statement.empty() ? "SELECT " : ", ") + expressao;
}

void ExportaLayoutTexto(db::Connection& connection, db::Query& qSql, double idLayout, const std::string& porta) {
  // Read now, because SetSQL below replaces it; the caller's query holds the wrapped statement
  // afterwards.
  const std::string sqlLayout = qSql.SQL();
  const DataSet colunas = qSql.Open();  // only to learn the types of its columns
  // Sorting by record order first keeps the columns of a record side by side, which the line
  // breaks below rely on.
  DataSet campos = connection.Query(
      "SELECT R.ORDEM ORDEM_REGISTRO, L.ID_LAYOUT_EXP_CAMPO, L.ID_LAYOUT_EXP_REGISTRO, L.ORDEM, L.TIPO, "
      "L.FORMATO, L.TAMANHO, L.CONTEUDO, L.NOME \n"
      "  FROM MORVA_VEN.LAYOUT_EXP_CAMPO L \n"
      "  JOIN MORVA_VEN.LAYOUT_EXP_REGISTRO R ON L.ID_LAYOUT_EXP_REGISTRO = R.ID_LAYOUT_EXP_REGISTRO \n"
      " WHERE R.ID_LAYOUT_EXP = :ID_LAYOUT_EXP \n ORDER BY R.ORDEM, L.ORDEM",
      {{"ID_LAYOUT_EXP", Value::Integer(static_cast<int64_t>(idLayout), IntWidth::S32)}});
  std::string statement;
  for (campos.First(); !campos.Eof(); campos.Next()) MontaColunaLayout(statement, campos, colunas);
  // A layout without fields still gives one row, and so one line, per row of the query.
  statement = statement.empty() ? "SELECT NULL LINHA FROM (" + sqlLayout + ")"
                                : statement + "   FROM (" + sqlLayout + ")";
  qSql.SetSQL(statement);
  // Run before the printer is opened, so an SQL error sends nothing to it.
  DataSet linhas = qSql.Open();

  ImpressoraLinhas impressora;
  try {
    impressora.Abre(porta);
    for (linhas.First(); !linhas.Eof(); linhas.Next()) {
      std::string pendente;
      // Starting from the first column's group avoids a line break before any text.
      std::string grupo = linhas.FieldCount() ? GrupoColuna(linhas.Fields()[0].name) : "";
      for (int c = 0; c < linhas.FieldCount(); ++c) {
        const std::string g = GrupoColuna(linhas.Fields()[c].name);
        if (g != grupo) {
          // The group changed, so the line is complete: columns X1, X1_1 and X2 print two lines.
          // Trim removes only the outer blanks; padding between fields stays.
          impressora.EscreveLinha(Trim(pendente));
          pendente.clear();
        }
        pendente += linhas.FieldText(c);
        grupo = g;
      }
      impressora.EscreveLinha(Trim(pendente));
    }
  } catch (...) {
    // Errors while closing or marking the layout are swallowed here, so that the caller gets the
    // original failure.
    try {
      impressora.Fecha();
    } catch (...) {
    }
    try {
      SetarDataUtilizacao(connection, idLayout);
    } catch (...) {
    }
    throw;
  }
  // On the successful path a failure to close does reach the caller, and the next call is then not
  // made.
  impressora.Fecha();
  SetarDataUtilizacao(connection, idLayout);
}

}  // namespace morva::labels
