/*
 * Reads the reference data around the slaughter point: company parameters, scale reader type,
 * ages, breeds, species, disqualification reasons, carcass types and slaughter lines. Methods run
 * one statement on the connection c_ and hand back its rows, or only whether there are any; the
 * longer statements are constants at the top. Nothing is cached, so a changed parameter or table
 * row shows at the next call.
 */
#include "controlpoint/ConsultasReferencia.h"

#include "platform/core/Texto.h"
#include "platform/db/Connection.h"

namespace morva::controlpoint {

namespace {

// LAYOUT_EXP is joined twice, as L for the identification label and as LC for the leather label.
// Both are left joins, so a company without a layout still gets its row, with NULL layout columns.
// Only TOLERANCIA_MES and NAO_ALTERA_CLASSIF_PONTO_ANT turn NULL into 0; the other columns can
// arrive as NULL.
constexpr const char* kParametros =
    "SELECT P.UTILIZA_SEQ_ESCALA_ABATE, P.PERMITE_ALTERAR_SEQ_ABATE, P.PONTO_LEITURA_CRACHA_RASTREAB, "
    "       P.METODO_IDENTIFICA_ANIMAL_ABATE, P.ID_LAYOUT_ETQ_IDENTIFICA_ABATE, P.MODO_DESCLASSIFICACAO_RASTREAB, "
    "       P.MOTIVO_DESCLASSIFICA_CANALETA, P.LIMPA_BRINCO_PRIMEIRO_PONTO, P.OBRIGA_RACA_PRIMEIRO_PONTO, "
    "       P.INFORMA_GENERO_PRIMEIRO_PONTO, NVL(P.TOLERANCIA_MES, 0) AS TOLERANCIA_MES, "
    "       P.UTILIZA_TOLERANCIA_DESCL_IDADE, L.ATIVO AS LAYOUT_ATIVO, L.NOVO_LAYOUT, "
    "       LC.ATIVO AS LAYOUT_ATIVO_COURO, LC.NOVO_LAYOUT AS NOVO_LAYOUT_COURO, P.INFORMAR_VEICULO_PONTO1, "
    "       P.EXIBIR_QUADRO_PONTO1, P.PONTO_DESCLASS_CRONOLOGIA, "
    "       NVL(P.NAO_ALTERA_CLASSIF_PONTO_ANT, 0) AS NAO_ALTERA_CLASSIF_PONTO_ANT, "
    "       P.IMPRIMIR_ETIQUETA_COURO_P1, P.ID_LAYOUT_ETIQUETA_COURO, P.PORTA_IMPRESSAO_PONTO1_COURO "
    "  FROM MORVA_PEC.PARAMETROS P "
    "  LEFT JOIN MORVA_VEN.LAYOUT_EXP L ON L.ID_LAYOUT_EXP = P.ID_LAYOUT_ETQ_IDENTIFICA_ABATE "
    "  LEFT JOIN MORVA_VEN.LAYOUT_EXP LC ON LC.ID_LAYOUT_EXP = P.ID_LAYOUT_ETIQUETA_COURO "
    " WHERE P.CODIGO_EMPRESA = :EMPRESA";

// A species must be active, fit the sex ('X' accepts both) and belong to a group listed in
// CLAUSULA_IN under key 10; without rows for that key the list is empty. It must also be an item
// of the lot's purchase order, unless the parameters of the order's company have
// ABATE_GENERO_NAO_NEGOCIADO = 1, which lifts that last limit only.
constexpr const char* kGenero =
    "SELECT E.ID_ESPECIE_GADO, E.DESCRICAO FROM MORVA_PEC.ESPECIE_GADO E "
    " WHERE E.ATIVO = 1 AND (:SEXO = 'X' OR E.SEXO = :SEXO) "
    "   AND E.ID_GENERO IN (SELECT CI.NUMERO FROM MORVA.CLAUSULA_IN CI WHERE CI.CHAVE = 10) "
    "   AND (EXISTS (SELECT 1 FROM MORVA_PEC.LOTE_ABATE L "
    "                  JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
    "                  JOIN MORVA_PEC.PARAMETROS P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA "
    "                 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE AND P.ABATE_GENERO_NAO_NEGOCIADO = 1) "
    "        OR E.ID_ESPECIE_GADO IN (SELECT IO.ID_ESPECIE_GADO FROM MORVA_PEC.ITEM_ORDEM_COMPRA_GADO IO "
    "                                   JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_ORDEM_COMPRA_GADO = IO.ID_ORDEM_COMPRA_GADO "
    "                                  WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE)) "
    " ORDER BY E.DESCRICAO";

// Gives one row per reception stamp of the lot, with the lowest reception id that carries it:
// receptions 101 and 104 stamped A and 102 stamped B give A with 101 and B with 102. The grouping
// also absorbs the repeats caused by several pens or items. A reception whose equipment code has
// no match in EQUIPAMENTO is left out.
constexpr const char* kCarimbo =
    "SELECT E.CARIMBO_RECEPCAO, LC.ID_LOTE_ABATE, MIN(R.ID_RECEBIMENTO_GADO) AS ID_RECEBIMENTO_GADO "
    "  FROM MORVA_PEC.RECEBIMENTO_GADO R "
    "  JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO IR ON IR.ID_RECEBIMENTO_GADO = R.ID_RECEBIMENTO_GADO "
    "  JOIN MORVA_PEC.LOTE_ABATE_CURRAL LC ON LC.ID_ITEM_RECEBIMENTO_GADO = IR.ID_ITEM_RECEBIMENTO_GADO "
    "  JOIN MORVA_FRO.EQUIPAMENTO E ON E.CODIGO_EQUIPAMENTO = R.EQUIPAMENTO_CODIGO "
    " WHERE LC.ID_LOTE_ABATE = :ID_LOTE_ABATE "
    " GROUP BY E.CARIMBO_RECEPCAO, LC.ID_LOTE_ABATE "
    " ORDER BY E.CARIMBO_RECEPCAO";

}  // namespace

// Lists the same constant that Q_Genero runs, so whoever examines the statement sees the real one.
// The list is built at the first call and lives until the program ends, which keeps the returned
// reference valid.
const std::vector<std::pair<std::string, std::string>>& TConsultasReferencia::ConsultasDeLeitura() {
  static const std::vector<std::pair<std::string, std::string>> consultas = {{"Q_Genero", kGenero}};
  return consultas;
}

DataSet TConsultasReferencia::Q_TestaMetodo() {
  return c_.Query("select id_integracao_api from morva_mat.integracao_api where nome = 'ECOTRACE'");
}

DataSet TConsultasReferencia::Parametros(int64_t empresa) {
  return c_.Query(kParametros, {{"EMPRESA", Value(static_cast<double>(empresa))}});
}

DataSet TConsultasReferencia::NomeEmpresa(int64_t empresa) {
  return c_.Query("SELECT NOME_FANTASIA, RAZAO_SOCIAL FROM MORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :EMPRESA",
                  {{"EMPRESA", Value(static_cast<double>(empresa))}});
}

DataSet TConsultasReferencia::TipoLeitor(const std::string& estacao, int64_t empresa) {
  return c_.Query("SELECT TIPO_LEITOR FROM MORVA_PCP.PARAMETRO_BALANCA "
                  "WHERE ESTACAO = :ESTACAO AND CODIGO_EMPRESA = :CODIGO_EMPRESA",
                  {{"ESTACAO", Value(estacao)}, {"CODIGO_EMPRESA", Value(static_cast<double>(empresa))}});
}

// Sorting by first month puts the legend in age order rather than code order; a code 3 described
// as ADULTO would read "3 - ADULTO".
DataSet TConsultasReferencia::LegendaIdade() {
  return c_.Query("SELECT I.CODIGO_IDADE || ' - ' || I.DESCRICAO AS LEGENDA FROM MORVA_PEC.IDADE I "
                  "ORDER BY I.MESES_INICIO");
}

DataSet TConsultasReferencia::Q_Raca() { return c_.Query("SELECT * FROM MORVA_PEC.RACA ORDER BY DESCRICAO"); }

DataSet TConsultasReferencia::Q_FaixaIdade() {
  return c_.Query("SELECT I.CODIGO_IDADE, I.DESCRICAO FROM MORVA_PEC.IDADE I ORDER BY I.MESES_INICIO, I.CODIGO_IDADE");
}

DataSet TConsultasReferencia::Q_GeneroAtivo() {
  return c_.Query("SELECT E.ID_ESPECIE_GADO, E.DESCRICAO FROM MORVA_PEC.ESPECIE_GADO E WHERE E.ATIVO = 1 "
                  "ORDER BY E.ID_ESPECIE_GADO");
}

// Descriptions are cut to 20 characters. MotivosDesclassificacaoCompletos has the same condition
// and order with the full text, so a change to one filter belongs in both.
DataSet TConsultasReferencia::Q_MotivoDesclassificacao() {
  return c_.Query("SELECT SIGLA, SUBSTR(DESCRICAO, 1, 20) AS DESCRICAO FROM MORVA_PEC.MOTIVO_DESCLASSIFICACAO "
                  "WHERE VISIB_CALHA = 1 AND NVL(ATIVO, 1) = 1 ORDER BY SIGLA");
}

DataSet TConsultasReferencia::MotivosDesclassificacaoCompletos() {
  return c_.Query("SELECT SIGLA, DESCRICAO FROM MORVA_PEC.MOTIVO_DESCLASSIFICACAO "
                  "WHERE VISIB_CALHA = 1 AND NVL(ATIVO, 1) = 1 ORDER BY SIGLA");
}

DataSet TConsultasReferencia::Q_Tipificacao() {
  return c_.Query("SELECT ID_TIPIFICACAO_CARCACA, DESCRICAO FROM MORVA_PEC.TIPIFICACAO_CARCACA WHERE ATIVO = 1 "
                  "ORDER BY ID_TIPIFICACAO_CARCACA");
}

DataSet TConsultasReferencia::Q_Qualidade() {
  return c_.Query("SELECT ID_QUALIDADE_CARCACA, DESCRICAO FROM MORVA_PEC.QUALIDADE_CARCACA "
                  "ORDER BY ID_QUALIDADE_CARCACA");
}

// A null or unassigned lot is bound as the number 0. Both lot conditions then look for lot 0, and
// if there is none the list comes back empty.
DataSet TConsultasReferencia::Q_Genero(const std::string& sexo, const Value& idLoteAbate) {
  return c_.Query(kGenero, {{"SEXO", Value(sexo)},
                            {"ID_LOTE_ABATE", idLoteAbate.IsNull() || idLoteAbate.IsUnassigned()
                                                  ? Value(0.0)
                                                  : Value(idLoteAbate.ToDouble())}});
}

DataSet TConsultasReferencia::Q_Carimbo(const Value& idLoteAbate) {
  return c_.Query(kCarimbo, {{"ID_LOTE_ABATE", idLoteAbate}});
}

// SELECIONADO is not read from the table: it adds a column that starts at 0 on each row.
DataSet TConsultasReferencia::Q_Grf() {
  return c_.Query("SELECT 0 AS SELECIONADO, P.* FROM MORVA_PCP.PACOTE_GRF P ORDER BY P.ID_PACOTE_GRF");
}

DataSet TConsultasReferencia::Q_LinhaAbate(const Value& idRaca) {
  return c_.Query(
      "SELECT L.ID_LINHA_ABATE FROM MORVA_PEC.RACA R "
      "  JOIN MORVA_PEC.LINHA_ABATE L ON L.ID_LINHA_ABATE = R.ID_LINHA_ABATE "
      " WHERE R.ID_RACA = :ID_RACA "
      "UNION ALL "
      "SELECT L.ID_LINHA_ABATE FROM MORVA_PEC.LINHA_ABATE L "
      " WHERE L.PADRAO = 1 "
      "   AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.RACA R "
      "                     JOIN MORVA_PEC.LINHA_ABATE L2 ON L2.ID_LINHA_ABATE = R.ID_LINHA_ABATE "
      "                    WHERE R.ID_RACA = :ID_RACA)",
      {{"ID_RACA", idRaca}});
}

// The selected constant has no meaning; only whether a row exists counts.
bool TConsultasReferencia::ExisteClassificacaoPesagem(const Value& empresa, const Value& idEspecieGado) {
  return !c_.Query("SELECT 1 AS EXISTE FROM MORVA_PEC.CLASSIFICACAO_PESAGEM "
                   "WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA AND ID_ESPECIE_GADO = :ID_ESPECIE_GADO",
                   {{"CODIGO_EMPRESA", empresa}, {"ID_ESPECIE_GADO", idEspecieGado}})
              .IsEmpty();
}

DataSet TConsultasReferencia::Q_SexoGenero(const Value& idEspecieGado) {
  return c_.Query("SELECT SEXO AS SEXO_GENERO FROM MORVA_PEC.ESPECIE_GADO WHERE ID_ESPECIE_GADO = :ID_ESPECIE_GADO",
                  {{"ID_ESPECIE_GADO", idEspecieGado}});
}

bool TConsultasReferencia::ExisteCodigoIdade(const std::string& codigo) {
  const std::string t = Trim(codigo);
  // Has to come before the conversion: with only digits, and at most 9 of them, std::stoll cannot
  // throw. " 12 " is trimmed and looked up as 12, while "", "-1", "1A" and a 10-digit text return
  // false without a query. The length counts leading zeros, so "0000000012" is refused too.
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
  return !c_.Query("SELECT ID_IDADE FROM MORVA_PEC.IDADE WHERE CODIGO_IDADE = :CODIGO",
                   {{"CODIGO", Value(static_cast<int64_t>(std::stoll(t)))}})
              .IsEmpty();
}

}  // namespace morva::controlpoint
