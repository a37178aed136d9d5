/*
 * Checks the JSON text built from a DataSet and a TMapaJSON, by GeraJSONRegistro for the current
 * row as one object and by GeraJSONLista for all rows as an array. Each test fills a DataSet in
 * memory, pairs it with a map made on the spot or taken from the Mapa functions, and mostly
 * compares the entire text, so member order, escapes, quotes and number format are all part of the
 * contract. The field's kind and the map entry's kind together decide how a value is written,
 * which is why the column kinds in the test data matter as much as the values. No database or
 * network takes part.
 */
#include <gtest/gtest.h>

#include "integration/DeDadosParaJSON.h"
#include "integration/MapasJSON.h"
#include "platform/core/DataSet.h"
#include "platform/core/FormatoRegional.h"
#include "platform/core/MorvaError.h"

namespace morva {
namespace {

using T = TJSONTipoCampo;

Value Data(int y, int m, int d) { return Value(DateTime::FromDate(y, m, d)); }
// Dereferences the result of Parse without a check, so pass it only literals that are valid
// decimals.
Value Dec(const char* text) { return Value(*Decimal::Parse(text)); }

// The row the control point's correlation query gives for one animal.
DataSet Correlacao() {
  // The kinds here shape the expected text. The two sequence columns are Decimal, yet the message
  // shows 1042 without quotes or decimals; a tpNumeric entry over a Decimal would give "1042.00",
  // so the map has to read them as integers.
  DataSet ds({{"DATA_ABATE", FieldKind::Date},
              {"ST_FORN_CPF_CNPJ", FieldKind::Text},
              {"ST_FORN_IE", FieldKind::Text},
              {"FORN_NFS", FieldKind::Text},
              {"NR_LOTE_ABATE", FieldKind::Text},
              {"NR_SEQUENCIAL", FieldKind::Decimal},
              {"NR_SEQUENCIAL_FINAL", FieldKind::Decimal},
              {"ID_ESCALA_ABATE", FieldKind::Int32}});
  ds.AppendRow({Data(2026, 12, 15), Value("12.345.678/0001-90"), Value("ISENTO"),
                Value("1234,1235"), Value("Lote 12"), Dec("1042"), Dec("1042"), Value(7)});
  return ds;
}

TEST(GeraJSONRegistro, CorrelationMessageIsByteExact) {
  const DataSet ds = Correlacao();
  EXPECT_EQ(GeraJSONRegistro(&ds, MapaCorrelacionamento()),
            R"({"v_dt_abate":"2026-12-15","v_forn_cpf_cnpj":"12.345.678\u002F0001-90",)"
            R"("v_forn_ie":"ISENTO","v_forn_nfes":"1234\u002C1235",)"
            R"("v_nr_lote_abate":"Lote\u002012","v_nr_sequencial":1042,)"
            R"("v_nr_sequencial_final":1042,"v_nr_escala_abate":7})");
}

TEST(GeraJSONRegistro, AbsentColumnsGiveTheirKindsDefault) {
  // Field key and member name are the same in this map, and none of them is the data set's only
  // column, so each entry takes the path of an absent column.
  TMapaJSON mapa;
  const std::pair<const char*, T> kinds[] = {{"s", T::tpString},     {"n", T::tpNumeric},
                                             {"i", T::tpInteger},    {"b", T::tpBoolean},
                                             {"d", T::tpDate},       {"dt", T::tpDateTime},
                                             {"m", T::tpMoney}};
  for (const auto& [name, kind] : kinds) mapa.Add(TDeDadosParaJSON(name, name, kind));
  // The data set has a column but no row, so this also shows that an empty set still gives an
  // object of defaults.
  const DataSet ds({{"OUTRA", FieldKind::Text}});
  // The money entry "m" leaves no member at all, while the other kinds write their default. The
  // numeric default is a bare 0, not the quoted "0.00" that a null in a Float column gives.
  EXPECT_EQ(GeraJSONRegistro(&ds, mapa), R"({"s":"","n":0,"i":0,"b":false,"d":null,"dt":null})");
  // A null data set gives an empty text, not "{}", so a caller can tell it from a row without
  // values.
  EXPECT_EQ(GeraJSONRegistro(nullptr, mapa), "");
}

// A tpNumeric entry looks at the field's kind: Int32 and Int16 columns give a bare number, while
// Float, Decimal and Int64 columns give a quoted text with two decimals. A null follows the same
// split, 0 for Int32 and "0.00" for Float.
TEST(GeraJSONRegistro, PresentValuesByKindAndFieldType) {
  struct Case { const char* what; FieldKind field; Value value; T kind; const char* json; };
  DateTime::Parts p;
  // Each part has its own value, so two parts swapped in the output would show. The millisecond 6
  // must come out padded, as .006.
  p.year = 2026, p.month = 1, p.day = 2, p.hour = 3, p.minute = 4, p.second = 5, p.millisecond = 6;
  // Rounding shows in two places: 450.456 becomes "450.46", and 2.5 read as an integer becomes 2,
  // not 3. A date held as text is read day first, so 04/03/2026 is the fourth of March. Blank date
  // text counts as no date and gives null.
  const Case cases[] = {
      {"weight of a fractional field", FieldKind::Float, Value(450.456), T::tpNumeric, R"("450.46")"},
      {"count of an integer field", FieldKind::Int32, Value(12), T::tpNumeric, "12"},
      {"small integer family", FieldKind::Int16, Value::Integer(3, IntWidth::S16), T::tpNumeric, "3"},
      {"exact decimal is no 32-bit integer", FieldKind::Decimal, Dec("12"), T::tpNumeric, R"("12.00")"},
      {"64-bit integer is no 32-bit integer", FieldKind::Int64, Value(int64_t{5}), T::tpNumeric, R"("5.00")"},
      {"null fractional", FieldKind::Float, Value::Null(), T::tpNumeric, R"("0.00")"},
      {"null integer-family numeric", FieldKind::Int32, Value::Null(), T::tpNumeric, "0"},
      {"integer of a decimal", FieldKind::Decimal, Dec("1234567890123"), T::tpInteger, "1234567890123"},
      {"integer of a float rounds", FieldKind::Float, Value(2.5), T::tpInteger, "2"},
      {"null integer", FieldKind::Decimal, Value::Null(), T::tpInteger, "0"},
      {"text", FieldKind::Text, Value("Boi é"), T::tpString, R"("Boi\u0020\u00E9")"},
      {"text of a number", FieldKind::Decimal, Dec("1042"), T::tpString, R"("1042")"},
      {"null text", FieldKind::Text, Value::Null(), T::tpString, R"("")"},
      {"date", FieldKind::Date, Data(2026, 3, 4), T::tpDate, R"("2026-03-04")"},
      {"date held as text", FieldKind::Text, Value("04/03/2026"), T::tpDate, R"("2026-03-04")"},
      {"blank date text", FieldKind::Text, Value("  "), T::tpDate, "null"},
      {"null date", FieldKind::Date, Value::Null(), T::tpDate, "null"},
      {"date-time", FieldKind::DateTime, Value(DateTime::FromParts(p)), T::tpDateTime,
       R"("2026-01-02T03\u003A04\u003A05.006")"},
      {"boolean", FieldKind::Boolean, Value::Boolean(true), T::tpBoolean, "true"},
      {"null boolean", FieldKind::Boolean, Value::Null(), T::tpBoolean, "false"},
  };
  for (const Case& c : cases) {
    // A new data set and map for each case, since the column's kind is fixed when the set is made.
    DataSet ds({{"COL", c.field}});
    ds.AppendRow({c.value});
    TMapaJSON mapa;
    // The key is "col" and the column is "COL": the lookup ignores case.
    mapa.Add(TDeDadosParaJSON("col", "m", c.kind));
    EXPECT_EQ(GeraJSONRegistro(&ds, mapa), std::string(R"({"m":)") + c.json + "}") << c.what;
  }
  // Money is kept out of the table because it has no text to compare: even a present, non-null
  // currency value writes no member, so the object is "{}".
  DataSet money({{"COL", FieldKind::Currency}});
  money.AppendRow({Value::CurrencyScaled(10000)});
  TMapaJSON mapa;
  mapa.Add(TDeDadosParaJSON("COL", "m", T::tpMoney));
  EXPECT_EQ(GeraJSONRegistro(&money, mapa), "{}");
}

// Text that cannot be converted is an error and never falls back to the kind's default. Compare
// the blank date text above, which gives null.
TEST(GeraJSONRegistro, TextThatIsNoNumberOrDateFails) {
  DataSet ds({{"COL", FieldKind::Text}});
  ds.AppendRow({Value("abc")});
  for (T kind : {T::tpInteger, T::tpNumeric, T::tpDate}) {
    TMapaJSON mapa;
    mapa.Add(TDeDadosParaJSON("COL", "m", kind));
    EXPECT_THROW(GeraJSONRegistro(&ds, mapa), MorvaError);
  }
}

TEST(GeraJSONRegistro, RepeatedMemberIsReplacedWhereItStands) {
  DataSet ds({{"A", FieldKind::Text}, {"B", FieldKind::Text}, {"C", FieldKind::Text}});
  ds.AppendRow({Value("1"), Value("2"), Value("3")});
  TMapaJSON mapa;
  mapa.Add(TDeDadosParaJSON("A", "x", T::tpString));
  mapa.Add(TDeDadosParaJSON("B", "y", T::tpString));
  // "X" repeats "x" in another case. The later value wins, but the member keeps the place and the
  // spelling of the first, so the result starts with "x":"3" and not with "y".
  mapa.Add(TDeDadosParaJSON("C", "X", T::tpString));
  EXPECT_EQ(GeraJSONRegistro(&ds, mapa), R"({"x":"3","y":"2"})");
}

TEST(GeraJSONRegistro, InvoicesGoUnderNotasFiscais) {
  // Just two of the map's columns are present; the other members show their defaults around them.
  DataSet ds({{"NUMERO_ORDEM_PRODUCAO", FieldKind::Text}, {"QUANTIDADE", FieldKind::Int32}});
  ds.AppendRow({Value("OP-1"), Value(30)});
  const std::string text = GeraJSONRegistro(&ds, MapaEscalaAbate(), R"([{"chave":"1 2"}])", true);
  // The first 39 characters are enough to pin the opening order: nr_op, then dt_abate, then a
  // member starting with cnpj_e.
  EXPECT_EQ(text.substr(0, 39), R"({"nr_op":"OP-1","dt_abate":null,"cnpj_e)");
  EXPECT_NE(text.find(R"("qtde":30,)"), std::string::npos);
  // The closing brace is part of the searched text, so notas_fiscais must be the last member,
  // after id_monitoramento.
  EXPECT_NE(text.find(R"("dt_alteracao_escala":null,"id_monitoramento":"",)"
                      R"("notas_fiscais":[{"chave":"1\u00202"}]})"),
            std::string::npos);
  // The list must be a JSON array. Text that is no JSON fails, and so does valid JSON whose top
  // level is an object.
  EXPECT_THROW(GeraJSONRegistro(&ds, MapaEscalaAbate(), "nao e json", true), MorvaError);
  EXPECT_THROW(GeraJSONRegistro(&ds, MapaEscalaAbate(), R"({"a":1})", true), MorvaError);
}

// A row that has none of a map's columns: every member, in the service's order, with the
// default of its kind (texts empty, numbers 0, dates null).
TEST(MapasJSON, EveryMemberInOrderWithItsKindsDefault) {
  // One row with a column that no map names, so each member below comes from the default path and
  // the text spells out the map's full member list.
  DataSet nada({{"X_NADA", FieldKind::Text}});
  nada.AppendRow({Value("a")});
  struct Case { const char* map; const TMapaJSON& mapa; const char* text; };
  // When a member is added to a map, removed or moved, its text here has to change too. Note that
  // in_peso is a bare 0 here but a quoted "131.25" once the Float column is present, so the
  // receiver sees two JSON types for one member.
  const Case cases[] = {
      {"escala", MapaEscalaAbate(),
       R"({"nr_op":"","dt_abate":null,"cnpj_emp_destino":"","faz_nome":"","faz_num_car":"",)"
       R"("faz_num_incra":"","faz_num_lar_lau":"","faz_num_licenca_ambiental":"",)"
       R"("faz_num_licenca_operacao":"","faz_num_nirf":"","faz_num_sisbov":"","faz_endereco":"",)"
       R"("faz_cidade":"","faz_estado":"","faz_cep":"","nr_lote_abate":"","nr_escala_abate":"",)"
       R"("nr_seq_abate":"","nr_currais":"","mercado":"","qtde":0,"tipo_animal":"","gtas":"",)"
       R"("prod_nome_razaosocial":"","prod_cpf_cnpj":"","prod_num_ie":"","prod_rg":"",)"
       R"("prod_rg_orgaoemissor":"","prod_dt_nascimento":null,"prod_endereco":"","prod_cidade":"",)"
       R"("prod_estado":"","prod_cep":"","prod_email":"","dt_alteracao_escala":null,"id_monitoramento":""})"},
      {"nota fiscal", MapaNotaFiscal(), R"({"chave":"","numero":"","serie":""})"},
      {"classificação", MapaClassificacaoAbate(),
       R"({"in_id_acabamento":0,"in_id_conformacao":0,"in_flag_contusao":0,"in_dt_abate":null,)"
       R"("in_id_destino_abate":0,"in_id_destino_mercado":0,"in_st_genero_animal":"",)"
       R"("in_st_forn_cpf_cnpj":"","in_nr_escala_abate":0,"in_id_empresa_abate":"","in_st_forn_ie":"",)"
       R"("in_id_status_integracao":0,"in_nr_banda":0,"in_id_maturidade":0,"in_nr_lote_abate":"",)"
       R"("in_id_raca":0,"in_nr_sequencial":0,"in_nr_sequencial_final":0,"in_st_sisbov":"",)"
       R"("in_st_chip":"","in_peso":0,"in_dif":"","in_cod_barra_ind":""})"},
      {"peso resgate", MapaPesoResgate(),
       R"({"in_dt_abate":null,"in_nr_sequencial":0,"in_nr_banda":0,"in_peso":0,"in_nr_lote_abate":""})"},
      {"atualiza peso", MapaAtualizaPeso(), R"({"in_dt_abate":null,"in_nr_sequencial":0,"in_nr_banda":0,"in_peso":0})"},
      {"cancela peso", MapaCancelaPeso(),
       R"({"in_dt_abate":null,"in_nr_sequencial":0,"in_nr_banda":0,"in_nr_lote_abate":""})"},
      {"código de barras", MapaCodigoBarras(),
       R"({"in_dt_abate":null,"in_nr_sequencial":0,"in_nr_lote_abate":"","in_nr_lado":0})"},
  };
  // The map's label is printed on failure, since the long texts alone hardly tell which map
  // differs.
  for (const Case& c : cases) EXPECT_EQ(GeraJSONRegistro(&nada, c.mapa), c.text) << c.map;
}

// Each map over a row that has all its columns: the golden message.
TEST(MapasJSON, EachMapOverAFullRow) {
  // One weighing row feeds three maps that differ in their last members: the first has weight and
  // lot, the second has no lot and the third has no weight.
  DataSet peso({{"DATA_ABATE", FieldKind::Date}, {"SEQUENCIA", FieldKind::Decimal},
                {"CARCACA", FieldKind::Int8}, {"PESO", FieldKind::Float},
                {"ID_LOTE_ECOTRACE", FieldKind::Text}});
  // The Decimal sequence comes out as a bare 315 and the Float weight as "131.25", so the two
  // entries have different kinds in the map.
  peso.AppendRow({Data(2026, 12, 14), Dec("315"), Value::Integer(2, IntWidth::S8),
                  Value(131.25), Value("L-77")});
  EXPECT_EQ(GeraJSONRegistro(&peso, MapaPesoResgate()),
            R"({"in_dt_abate":"2026-12-14","in_nr_sequencial":315,"in_nr_banda":2,)"
            R"("in_peso":"131.25","in_nr_lote_abate":"L-77"})");
  EXPECT_EQ(GeraJSONRegistro(&peso, MapaAtualizaPeso()),
            R"({"in_dt_abate":"2026-12-14","in_nr_sequencial":315,"in_nr_banda":2,)"
            R"("in_peso":"131.25"})");
  EXPECT_EQ(GeraJSONRegistro(&peso, MapaCancelaPeso()),
            R"({"in_dt_abate":"2026-12-14","in_nr_sequencial":315,"in_nr_banda":2,)"
            R"("in_nr_lote_abate":"L-77"})");

  // These columns are named without the in_ prefix that the members carry, and in lower case.
  DataSet barras({{"dt_abate", FieldKind::Date}, {"nr_sequencial", FieldKind::Int32},
                  {"nr_lote_abate", FieldKind::Text}, {"nr_lado", FieldKind::Int8}});
  barras.AppendRow({Data(2026, 12, 14), Value(315), Value("L-77"), Value::Integer(1, IntWidth::S8)});
  EXPECT_EQ(GeraJSONRegistro(&barras, MapaCodigoBarras()),
            R"({"in_dt_abate":"2026-12-14","in_nr_sequencial":315,"in_nr_lote_abate":"L-77",)"
            R"("in_nr_lado":1})");

  // Five columns are enough here; the remaining members fall back to their defaults. The Int16
  // value 3 stays bare while the Decimal 4 becomes "4.00", which shows the tpNumeric rule at work
  // inside a real map.
  DataSet classificacao({{"ID_ACABAMENTO", FieldKind::Int16}, {"DATA_ABATE", FieldKind::Date},
                         {"ID_DESTINO_MERCADO", FieldKind::Decimal}, {"PESO", FieldKind::Float},
                         {"ST_GENERO_ANIMAL", FieldKind::Text}});
  classificacao.AppendRow({Value::Integer(3, IntWidth::S16), Data(2026, 12, 14), Dec("4"),
                           Value(250.0), Value("Novilha")});
  EXPECT_EQ(GeraJSONRegistro(&classificacao, MapaClassificacaoAbate()),
            R"({"in_id_acabamento":3,"in_id_conformacao":0,"in_flag_contusao":0,"in_dt_abate":"2026-12-14",)"
            R"("in_id_destino_abate":0,"in_id_destino_mercado":"4.00","in_st_genero_animal":"Novilha",)"
            R"("in_st_forn_cpf_cnpj":"","in_nr_escala_abate":0,"in_id_empresa_abate":"","in_st_forn_ie":"",)"
            R"("in_id_status_integracao":0,"in_nr_banda":0,"in_id_maturidade":0,"in_nr_lote_abate":"",)"
            R"("in_id_raca":0,"in_nr_sequencial":0,"in_nr_sequencial_final":0,"in_st_sisbov":"",)"
            R"("in_st_chip":"","in_peso":"250.00","in_dif":"","in_cod_barra_ind":""})");
}

TEST(GeraJSONLista, AllRowsFromTheFirstAndLeavesTheDataSetAtItsEnd) {
  DataSet notas({{"CHAVE_ACESSO", FieldKind::Text},
                 {"NUMERO_NOTA_FISCAL_PRODUTOR", FieldKind::Decimal},
                 {"SERIE", FieldKind::Text}});
  notas.AppendRow({Value("3524"), Dec("101"), Value("1")});
  // The null series must become an empty text in the second object, not a missing member.
  notas.AppendRow({Value("3525"), Dec("102"), Value::Null()});
  // Moving to the last row first proves that the list rewinds the data set itself; starting from
  // the current row would lose the first invoice.
  notas.Last();
  EXPECT_EQ(GeraJSONLista(&notas, MapaNotaFiscal()),
            R"([{"chave":"3524","numero":"101","serie":"1"},)"
            R"({"chave":"3525","numero":"102","serie":""}])");
  // The cursor is left past the last row, so a caller that wants to read the set again has to move
  // it back first.
  EXPECT_TRUE(notas.Eof());

  // No rows give "[]", while a null data set gives an empty text, the same split that
  // GeraJSONRegistro makes.
  DataSet vazio({{"CHAVE_ACESSO", FieldKind::Text}});
  EXPECT_EQ(GeraJSONLista(&vazio, MapaNotaFiscal()), "[]");
  EXPECT_EQ(GeraJSONLista(nullptr, MapaNotaFiscal()), "");
}

TEST(GeraJSONLista, PresentFieldUsesTheFirstEntryOfItsKey) {
  DataSet ds({{"col", FieldKind::Int32}});
  ds.AppendRow({Value(5)});
  TMapaJSON mapa;
  mapa.Add(TDeDadosParaJSON("COL", "a", T::tpString));
  mapa.Add(TDeDadosParaJSON("COL", "b", T::tpInteger));
  // For a single row both entries are written, each with its own kind: the text "5" and the number
  // 5.
  EXPECT_EQ(GeraJSONRegistro(&ds, mapa), R"({"a":"5","b":5})");
  // The list takes one entry per present column, the first with that key, so "b" is dropped. A map
  // that reads one column twice therefore gives different objects in the two functions.
  EXPECT_EQ(GeraJSONLista(&ds, mapa), R"([{"a":"5"}])");
}

}  // namespace
}  // namespace morva
