/*
 * Reads slaughter lots, their place in the day's schedule, their GTA head counts and the reasons
 * that disqualify them, from an Oracle database. Small functions return SQL fragments for a lot's
 * heads and records; the longer statements are assembled from those fragments and from shared
 * column lists, so a count means the same wherever a fragment is used. The static functions pair a
 * statement with its parameters as a query item, and most of the Q_ methods that have such a twin
 * simply run its item on the connection c_. No results are kept here: a call always goes to the
 * database again.
 */
#include "controlpoint/ConsultasLote.h"

#include "platform/db/Connection.h"

namespace morva::controlpoint {

// The text of idLote is pasted into the statement, so it must be a column or a bind name such as
// :ID_LOTE_ABATE, never a typed value, and it must not use the alias LC, which the subquery would
// take as its own. SUM over no rows is NULL in SQL, so a lot without pens has NULL heads, not 0.
std::string TConsultasLote::SqlCabecasLote(const std::string& idLote) {
  return "(SELECT SUM(LC.QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL LC WHERE LC.ID_LOTE_ABATE = " + idLote + ")";
}

// COUNT(*) gives 0 for a lot without records, unlike the sum of heads, which gives NULL. The alias
// RA is taken inside the subquery, so idLote must not refer to an outer RA.
std::string TConsultasLote::SqlAbatidosLote(const std::string& idLote) {
  return "(SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE RA WHERE RA.ID_LOTE_ABATE = " + idLote + ")";
}

// The statement that uses these columns must give LOTE_ABATE the alias L. The trailing space lets
// a FROM clause be appended directly.
std::string TConsultasLote::ColunasVagaLote() {
  return "L.ID_LOTE_ABATE, L.NUMERO_LOTE, L.SEQUENCIA AS SEQUENCIA_LOTE, " + SqlCabecasLote("L.ID_LOTE_ABATE") +
         " AS QUANTIDADE_CABECAS, " + SqlAbatidosLote("L.ID_LOTE_ABATE") + " AS QUANTIDADE_CABECAS_ABATIDAS ";
}

namespace {

// The lot's columns shared by the lot queries; DL is the lot's own destination.
constexpr const char* kColunasDestino =
    "DL.SIGLA AS SIGLA_DESTINO, DL.UTILIZA_CRONOLOGIA, DL.FORMA_CLASSIFICACAO_CRONOLOGIA, "
    "DL.EXIGENCIA_CRONOLOGIA, DL.MES_MININO_CRONOLOGIA, DL.MES_MAXIMO_CRONOLOGIA, DL.MOTIVO_DESCLASS_CRONOLOGIA, "
    "MORVA_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, L.ID_LOTE_ABATE) "
    "AS ID_DESTINO_ABATE_REBAIXADO, "
    "SUM(CASE WHEN E.SEXO = 'M' THEN C.QUANTIDADE ELSE 0 END) AS QTDE_MACHO, "
    "SUM(CASE WHEN E.SEXO = 'F' THEN C.QUANTIDADE ELSE 0 END) AS QTDE_FEMEA, "
    "CASE WHEN NVL(P.IMPRIMIR_ETIQUETA_COURO_P1, 0) = 0 THEN 0 ELSE NVL(O.IMPRIMIR_ETIQUETA_COURO, 0) END "
    "AS IMPRIMIR_ETIQUETA_COURO ";

// Must list the plain columns that kColunasDestino selects outside its sums; a column added there
// and not here makes Oracle refuse the grouped statements. The label flags appear raw because the
// CASE is computed from them, and the package function needs no entry because its only column,
// L.ID_LOTE_ABATE, is grouped by the statements themselves.
constexpr const char* kAgrupamentoDestino =
    "DL.SIGLA, DL.UTILIZA_CRONOLOGIA, DL.FORMA_CLASSIFICACAO_CRONOLOGIA, DL.EXIGENCIA_CRONOLOGIA, "
    "DL.MES_MININO_CRONOLOGIA, DL.MES_MAXIMO_CRONOLOGIA, DL.MOTIVO_DESCLASS_CRONOLOGIA, "
    "P.IMPRIMIR_ETIQUETA_COURO_P1, O.IMPRIMIR_ETIQUETA_COURO ";

// Lays the company's lots end to end in schedule order: the running sum of heads is a lot's last
// sequence, and that sum less its own heads plus 1 is its first. Lots of 30, 20 and 25 heads take
// 1-30, 31-50 and 51-75; with 42 as the highest recorded sequence the next is 43, so the second
// lot is returned. With no records the next is 1, the first lot; after 75 it is 76 and no row
// comes back. The lot id in the window's ORDER BY settles equal schedule positions, so that blocks
// never depend on chance.
const std::string kLoteAbateAutomaticoEscala =
    std::string(
        "SELECT X.*, ") + TConsultasLote::SqlAbatidosLote("X.ID_LOTE_ABATE") +
    " AS QUANTIDADE_CABECAS_ABATIDAS "
        "  FROM (SELECT B.*, B.MAXIMA_SEQ_LOTE - B.QUANTIDADE_CABECAS + 1 AS MINIMA_SEQ, "
        "               CASE WHEN B.SEQUENCIA_LIDA BETWEEN B.MAXIMA_SEQ_LOTE - B.QUANTIDADE_CABECAS + 1 "
        "                                              AND B.MAXIMA_SEQ_LOTE THEN 1 ELSE 0 END AS ACHOU "
        "          FROM (SELECT V.*, NVL(D.SIGLA, V.SIGLA_DESTINO) AS SIGLA_DESTINO_REBAIXADA, "
        "                       SUM(V.QUANTIDADE_CABECAS) OVER (ORDER BY V.SEQUENCIA_LOTE, V.ID_LOTE_ABATE "
        "                           ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS MAXIMA_SEQ_LOTE, "
        "                       (SELECT NVL(MAX(RA.SEQUENCIA_ABATE), 0) FROM MORVA_PEC.REGISTRO_ABATE RA "
        "                         WHERE RA.DATA_ABATE = :DATA_ABATE "
        "                           AND (:EMPRESA_SEQUENCIA = 0 OR RA.CODIGO_EMPRESA = :EMPRESA_SEQUENCIA)) + 1 "
        "                       AS SEQUENCIA_LIDA "
    "                  FROM (SELECT L.ID_LOTE_ABATE, L.SEQUENCIA AS SEQUENCIA_LOTE, L.NUMERO_LOTE, " +
    TConsultasLote::SqlCabecasLote("L.ID_LOTE_ABATE") + " AS QUANTIDADE_CABECAS, L.ID_ORDEM_COMPRA_GADO, " +
    kColunasDestino +
    "                          FROM MORVA_PEC.RECEBIMENTO_GADO R "
    "                          JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_RECEBIMENTO_GADO = R.ID_RECEBIMENTO_GADO "
    "                          JOIN MORVA_PEC.LOTE_ABATE_CURRAL C ON C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO "
    "                          JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = C.ID_LOTE_ABATE "
    "                          JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO "
    "                          LEFT JOIN MORVA_PEC.DESTINO_ABATE DL ON DL.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE "
    "                          JOIN MORVA_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO "
    "                          JOIN MORVA_PEC.PARAMETROS P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA "
    "                         WHERE O.CODIGO_EMPRESA = :EMPRESA AND L.DATA = :DATA_ABATE "
    "                         GROUP BY L.ID_LOTE_ABATE, L.SEQUENCIA, L.NUMERO_LOTE, L.ID_ORDEM_COMPRA_GADO, " +
    kAgrupamentoDestino +
    "                       ) V "
    "                  LEFT JOIN MORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = V.ID_DESTINO_ABATE_REBAIXADO) B) X "
    " WHERE X.ACHOU = 1 "
    " ORDER BY X.SEQUENCIA_LOTE, X.ID_LOTE_ABATE";

// Looks up one lot by id alone, with no date or company condition. The pens are joined one row
// each and grouped back into a single lot row, which lets males and females be summed by the
// species' sex. That join is an inner one, so a lot without pens returns no row.
// SIGLA_DESTINO_REBAIXADA falls back to the lot's own destination when the package function gives
// no id that exists in DESTINO_ABATE.
const std::string kLoteAbate =
    std::string(
        "SELECT V.*, NVL(D.SIGLA, V.SIGLA_DESTINO) AS SIGLA_DESTINO_REBAIXADA, ") +
    TConsultasLote::SqlAbatidosLote("V.ID_LOTE_ABATE") + " AS QUANTIDADE_CABECAS_ABATIDAS " +
    "  FROM (SELECT L.ID_LOTE_ABATE, L.SEQUENCIA AS SEQUENCIA_LOTE, L.NUMERO_LOTE, " +
    TConsultasLote::SqlCabecasLote("L.ID_LOTE_ABATE") + " AS QUANTIDADE_CABECAS, L.ID_ORDEM_COMPRA_GADO, " +
    kColunasDestino +
    "          FROM MORVA_PEC.LOTE_ABATE_CURRAL C "
    "          JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = C.ID_LOTE_ABATE "
    "          JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
    "          JOIN MORVA_PEC.PARAMETROS P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA "
    "          JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO IT ON IT.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO "
    "          JOIN MORVA_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = IT.ID_ESPECIE_GADO "
    "          LEFT JOIN MORVA_PEC.DESTINO_ABATE DL ON DL.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE "
    "         WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE "
    "         GROUP BY L.ID_LOTE_ABATE, L.SEQUENCIA, L.NUMERO_LOTE, L.ID_ORDEM_COMPRA_GADO, " +
    kAgrupamentoDestino +
    "       ) V "
    "  LEFT JOIN MORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = V.ID_DESTINO_ABATE_REBAIXADO";

// The sexes sum over the order's reception items placed in the lot's pens.
const std::string kPesquisaLote =
    std::string("SELECT TMP.ID_LOTE_ABATE, TMP.SEQUENCIA_LOTE, TMP.NUMERO_LOTE, TMP.RASTREADO, TMP.DESCRICAO_RASTREADO, "
    "       TMP.CURRAL, TMP.QUANTIDADE_CABECAS, NVL(TMP.QTDE_MACHO, 0) AS QTDE_MACHO, "
    "       NVL(TMP.QTDE_FEMEA, 0) AS QTDE_FEMEA, TMP.QUANTIDADE_CABECAS_ABATIDAS, TMP.ID_ORDEM_COMPRA_GADO, "
    "       TMP.PECUARISTA, TMP.PROCEDENCIA, TMP.PROPRIEDADE_RURAL, TMP.SIGLA_DESTINO, "
    "       TMP.DESTINO_UTILIZA_CRONOLOGIA, TMP.FORMA_CLASSIFICACAO_CRONOLOGIA, TMP.QUANTIDADE_ESPECIE, TMP.ESPECIE, "
    "       TMP.ID_DESTINO_ABATE_REBAIXADO, TMP.EXIGENCIA_CRONOLOGIA, TMP.MES_MININO_CRONOLOGIA, "
    "       TMP.MES_MAXIMO_CRONOLOGIA, TMP.MOTIVO_DESCLASS_CRONOLOGIA, TMP.IMPRIMIR_ETIQUETA_COURO, "
    "       NVL(D.SIGLA, TMP.SIGLA_DESTINO) AS SIGLA_DESTINO_REBAIXADA "
    "  FROM (SELECT L.ID_LOTE_ABATE, L.SEQUENCIA AS SEQUENCIA_LOTE, L.NUMERO_LOTE, L.RASTREADO, "
    "               CASE WHEN L.RASTREADO = 1 THEN 'RASTR.' ELSE '' END AS DESCRICAO_RASTREADO, "
    "               SUBSTR(MORVA_PEC.PKG_LOTE_ABATE.CURRAIS(L.ID_LOTE_ABATE), 1, 40) AS CURRAL, "
    "               ") + TConsultasLote::SqlCabecasLote("L.ID_LOTE_ABATE") + " AS QUANTIDADE_CABECAS, "
    "               (SELECT SUM(C.QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL C "
    "                  JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO "
    "                  JOIN MORVA_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO "
    "                  JOIN MORVA_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO "
    "                 WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND R.ID_ORDEM_COMPRA_GADO = O.ID_ORDEM_COMPRA_GADO "
    "                   AND E.SEXO = 'M') AS QTDE_MACHO, "
    "               (SELECT SUM(C.QUANTIDADE) FROM MORVA_PEC.LOTE_ABATE_CURRAL C "
    "                  JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO "
    "                  JOIN MORVA_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO "
    "                  JOIN MORVA_PEC.ESPECIE_GADO E ON E.ID_ESPECIE_GADO = I.ID_ESPECIE_GADO "
    "                 WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND R.ID_ORDEM_COMPRA_GADO = O.ID_ORDEM_COMPRA_GADO "
    "                   AND E.SEXO = 'F') AS QTDE_FEMEA, "
    "               " + TConsultasLote::SqlAbatidosLote("L.ID_LOTE_ABATE") + " AS QUANTIDADE_CABECAS_ABATIDAS, "
    "               L.ID_ORDEM_COMPRA_GADO, "
    "               NVL(NVL(SUBSTR(MORVA_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA_LOTE(L.ID_LOTE_ABATE), 1, 200), "
    "                       CASE WHEN O.ID_ENTIDADE_PROPRIETARIO IS NULL THEN A.NOME END), "
    "                   NVL(SUBSTR(MORVA_PEC.PKG_LOTE_ABATE.NOME_PECUARISTA(O.ID_ORDEM_COMPRA_GADO), 1, 200), "
    "                       CASE WHEN O.ID_ENTIDADE_PROPRIETARIO IS NULL THEN A.NOME END)) AS PECUARISTA, "
    "               SUBSTR(NVL(MORVA_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL_LOTE(L.ID_LOTE_ABATE), "
    "                          MORVA_PEC.PKG_LOTE_ABATE.PROPRIEDADE_RURAL(O.ID_ORDEM_COMPRA_GADO)), 1, 200) "
    "               AS PROCEDENCIA, "
    "               PR.DESCRICAO AS PROPRIEDADE_RURAL, DL.SIGLA AS SIGLA_DESTINO, "
    "               DL.UTILIZA_CRONOLOGIA AS DESTINO_UTILIZA_CRONOLOGIA, DL.FORMA_CLASSIFICACAO_CRONOLOGIA, "
    "               (SELECT COUNT(DISTINCT I.ID_ESPECIE_GADO) FROM MORVA_PEC.LOTE_ABATE_CURRAL C "
    "                  JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO "
    "                  JOIN MORVA_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO "
    "                 WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND R.ID_ORDEM_COMPRA_GADO = O.ID_ORDEM_COMPRA_GADO) "
    "               AS QUANTIDADE_ESPECIE, "
    "               SUBSTR(MORVA_PEC.PKG_ESPECIE_GADO.ESPECIE_GADO(O.ID_ORDEM_COMPRA_GADO, NULL, L.ID_LOTE_ABATE), 1, 200) "
    "               AS ESPECIE, "
    "               MORVA_PEC.PKG_HISTORICO_ANOMALIA_DIA.RETORNA_PROXIMA_PROCEDENCIA(0, 0, L.ID_LOTE_ABATE) "
    "               AS ID_DESTINO_ABATE_REBAIXADO, "
    "               DL.EXIGENCIA_CRONOLOGIA, DL.MES_MININO_CRONOLOGIA, DL.MES_MAXIMO_CRONOLOGIA, "
    "               DL.MOTIVO_DESCLASS_CRONOLOGIA, "
    "               CASE WHEN NVL(P.IMPRIMIR_ETIQUETA_COURO_P1, 0) = 0 THEN 0 "
    "                    ELSE NVL(O.IMPRIMIR_ETIQUETA_COURO, 0) END AS IMPRIMIR_ETIQUETA_COURO "
    "          FROM MORVA_PEC.LOTE_ABATE L "
    "          JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
    "          JOIN MORVA_PEC.PARAMETROS P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA "
    "          LEFT JOIN MORVA_VEN.ENTIDADE A ON A.ID_ENTIDADE = O.ID_ENTIDADE_ACESSOR "
    "          LEFT JOIN MORVA_PEC.PROPRIEDADE_RURAL PR ON PR.ID_PROPRIEDADE_RURAL = O.ID_PROPRIEDADE_RURAL "
    "          LEFT JOIN MORVA_PEC.DESTINO_ABATE DL ON DL.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE "
    "         WHERE L.DATA = :DATA_ABATE AND O.CODIGO_EMPRESA = :EMPRESA) TMP "
    "  LEFT JOIN MORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = TMP.ID_DESTINO_ABATE_REBAIXADO "
    " ORDER BY TMP.SEQUENCIA_LOTE, TMP.NUMERO_LOTE";

// Computes the same kind of blocks by running sum, then picks one lot. The lot condition has to
// stay in the outermost query: inside, the window would see that lot alone and its block would
// begin at 1. For lots of 30, 20 and 25 heads, the third has a running sum of 75 and MINIMA_SEQ 75
// - 25 + 1 = 51. SEQ_LIDA_LOTE is the lot's own highest sequence, 0 while it has no records.
constexpr const char* kSeqLote =
    "SELECT X.SEQ_LIDA_LOTE, X.MINIMA_SEQ "
    "  FROM (SELECT B.ID_LOTE_ABATE, B.MAXIMA_SEQ_LOTE - B.QUANTIDADE + 1 AS MINIMA_SEQ, "
    "               (SELECT NVL(MAX(RA.SEQUENCIA_ABATE), 0) FROM MORVA_PEC.REGISTRO_ABATE RA "
    "                 WHERE RA.ID_LOTE_ABATE = B.ID_LOTE_ABATE) AS SEQ_LIDA_LOTE "
    "          FROM (SELECT A.*, SUM(A.QUANTIDADE) OVER (ORDER BY A.SEQUENCIA, A.ID_LOTE_ABATE "
    "                       ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS MAXIMA_SEQ_LOTE "
    "                  FROM (SELECT L.SEQUENCIA, L.ID_LOTE_ABATE, L.ID_ORDEM_COMPRA_GADO, "
    "                               SUM(C.QUANTIDADE) AS QUANTIDADE "
    "                          FROM MORVA_PEC.ORDEM_COMPRA_GADO O "
    "                          JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_ORDEM_COMPRA_GADO = O.ID_ORDEM_COMPRA_GADO "
    "                          JOIN MORVA_PEC.LOTE_ABATE_CURRAL C ON C.ID_LOTE_ABATE = L.ID_LOTE_ABATE "
    "                         WHERE O.CODIGO_EMPRESA = :CODIGO_EMPRESA AND O.DATA_ABATE = :DATA "
    "                         GROUP BY L.SEQUENCIA, L.ID_LOTE_ABATE, L.ID_ORDEM_COMPRA_GADO) A) B) X "
    " WHERE X.ID_LOTE_ABATE = :ID_LOTE_ABATE";

// Returns the last sequence used, not the next one; the schedule query adds the 1 itself. Being a
// maximum, it does not fill gaps: with 1, 2 and 5 recorded it gives 5. The NVL makes a date
// without records read 0 instead of NULL.
constexpr const char* kSeqGlobal =
    "SELECT NVL(MAX(RA.SEQUENCIA_ABATE), 0) AS SEQUENCIAL_ABATE FROM MORVA_PEC.REGISTRO_ABATE RA "
    " WHERE RA.DATA_ABATE = :DATA AND (:CODIGO_EMPRESA = 0 OR RA.CODIGO_EMPRESA = :CODIGO_EMPRESA)";

// Matches on the lot's own ID_DESTINO_ABATE, not on the downgraded destination, so a lot without a
// destination yields no row.
constexpr const char* kSiglaRastreabilidade =
    "SELECT V.SIGLA, V.IDENTIFICACAO_SIGLA FROM MORVA_PEC.V_SIGLA_IDENT_RASTREABILIDADE V "
    "  JOIN MORVA_PEC.LOTE_ABATE LO ON V.ID_DESTINO_PROCEDENCIA = LO.ID_DESTINO_ABATE "
    " WHERE LO.ID_LOTE_ABATE = :ID_LOTE_ABATE";

// The joins reach a GTA once for each pen and reception item, so the inner DISTINCT reduces it to
// one row before summing: a GTA of 10 males reached through three pens counts 10, not 30. ID_GTA
// must stay in that list, or two GTAs with equal figures would merge into one. NVL inside the
// totals keeps one empty band from turning a GTA's whole total into NULL. GTAs are counted whole,
// even if their reception also feeds another lot. Having no GROUP BY, the statement returns one
// row even without a GTA, with NULL sums.
constexpr const char* kGta =
    "SELECT SUM(G.FAIXA1_M) AS FAIXA1_M, SUM(G.FAIXA1_F) AS FAIXA1_F, SUM(G.FAIXA2_M) AS FAIXA2_M, "
    "       SUM(G.FAIXA2_F) AS FAIXA2_F, SUM(G.FAIXA3_M) AS FAIXA3_M, SUM(G.FAIXA3_F) AS FAIXA3_F, "
    "       SUM(G.FAIXA4_M) AS FAIXA4_M, SUM(G.FAIXA4_F) AS FAIXA4_F, SUM(G.FAIXA5_M) AS FAIXA5_M, "
    "       SUM(G.FAIXA5_F) AS FAIXA5_F, "
    "       SUM(NVL(G.FAIXA1_M, 0) + NVL(G.FAIXA2_M, 0) + NVL(G.FAIXA3_M, 0) + NVL(G.FAIXA4_M, 0) "
    "           + NVL(G.FAIXA5_M, 0)) AS QTD_MACHO, "
    "       SUM(NVL(G.FAIXA1_F, 0) + NVL(G.FAIXA2_F, 0) + NVL(G.FAIXA3_F, 0) + NVL(G.FAIXA4_F, 0) "
    "           + NVL(G.FAIXA5_F, 0)) AS QTD_FEMEA, "
    "       SUM(G.QUANTIDADE_DIA) AS QUANTIDADE_DIA "
    "  FROM (SELECT DISTINCT GT.ID_GTA, GT.FAIXA1_M, GT.FAIXA1_F, GT.FAIXA2_M, GT.FAIXA2_F, GT.FAIXA3_M, "
    "               GT.FAIXA3_F, GT.FAIXA4_M, GT.FAIXA4_F, GT.FAIXA5_M, GT.FAIXA5_F, "
    "               (SELECT COUNT(*) FROM MORVA_PEC.DIA D WHERE D.ID_GTA = GT.ID_GTA) AS QUANTIDADE_DIA "
    "          FROM MORVA_PEC.LOTE_ABATE L "
    "          JOIN MORVA_PEC.LOTE_ABATE_CURRAL C ON C.ID_LOTE_ABATE = L.ID_LOTE_ABATE "
    "          JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO "
    "          JOIN MORVA_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO "
    "          JOIN MORVA_PEC.GTA GT ON GT.ID_RECEBIMENTO_GADO = R.ID_RECEBIMENTO_GADO "
    "         WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE) G";

// No row comes back both when the destination has no rule for the reason and when the reason is
// inactive, so an empty result is different from a row whose DESCLASSIFICA is 0. A reason with
// NULL in ATIVO counts as active.
constexpr const char* kMotivoDesclassifica =
    "SELECT DM.DESCLASSIFICA FROM MORVA_PEC.DESTINO_ABATE_MOTIVO DM, MORVA_PEC.DESTINO_ABATE D, "
    "       MORVA_PEC.MOTIVO_DESCLASSIFICACAO M "
    " WHERE DM.MOTIVO_DESCLASSIFICACAO = :SIGLA_MOTIVO AND D.SIGLA = :SIGLA_DESTINO "
    "   AND M.SIGLA = DM.MOTIVO_DESCLASSIFICACAO AND NVL(M.ATIVO, 1) = 1 "
    "   AND D.ID_DESTINO_ABATE = DM.ID_DESTINO_ABATE";

// Binds codes as 64-bit integers; a double holds whole numbers exactly only up to 2^53.
Value Numero(int64_t n) { return Value::Integer(n, IntWidth::S64); }

}  // namespace

DataSet TConsultasLote::Q_LoteAbateAutomaticoEscala(int64_t empresa, const DateTime& dataAbate,
                                                    int64_t empresaSequencia) {
  // The time of day is dropped because the statement compares dates by equality: a value bound as
  // 14:30 would not match a date stored at midnight. Parameters are listed once and in their own
  // order although the statement repeats some of them, so they depend on being matched by name.
  return c_.Query(kLoteAbateAutomaticoEscala, {{"EMPRESA", Numero(empresa)},
                                               {"DATA_ABATE", Value(dataAbate.DateOnly())},
                                               {"EMPRESA_SEQUENCIA", Numero(empresaSequencia)}});
}

// The result has at most one row, since the statement groups by the lot's id and that id is fixed.
DataSet TConsultasLote::Q_LoteAbate(const Value& idLoteAbate) {
  return c_.Query(kLoteAbate, {{"ID_LOTE_ABATE", idLoteAbate}});
}

// Here heads and sexes come from subqueries instead of joins, so a lot without pens is still
// listed, with NULL heads and 0 males and females. The sexes count only items received under the
// lot's own order, so they can add up to less than QUANTIDADE_CABECAS. PECUARISTA takes the lot's
// name first, then that of the order's ID_ENTIDADE_ACESSOR if the order has no
// ID_ENTIDADE_PROPRIETARIO, and last the name found for the order.
DataSet TConsultasLote::Q_PesquisaLote(int64_t empresa, const DateTime& dataAbate) {
  return c_.Query(kPesquisaLote, {{"EMPRESA", Numero(empresa)}, {"DATA_ABATE", Value(dataAbate.DateOnly())}});
}

// Runs the item that SeqLote builds, so a single read and a batched one cannot differ in statement
// or parameters.
DataSet TConsultasLote::Q_SeqLote(const DateTime& data, int64_t codigoEmpresa, const Value& idLoteAbate) {
  const db::QueryItem i = SeqLote(data, codigoEmpresa, idLoteAbate);
  return c_.Query(i.sql, i.params);
}

DataSet TConsultasLote::Q_SeqGlobal(const DateTime& data, int64_t codigoEmpresa) {
  const db::QueryItem i = SeqGlobal(data, codigoEmpresa);
  return c_.Query(i.sql, i.params);
}

DataSet TConsultasLote::Q_AbatidosLote(const Value& idLoteAbate) {
  const db::QueryItem i = AbatidosLote(idLoteAbate);
  return c_.Query(i.sql, i.params);
}

db::QueryItem TConsultasLote::SeqLote(const DateTime& data, int64_t codigoEmpresa, const Value& idLoteAbate) {
  return {kSeqLote, {{"DATA", Value(data.DateOnly())}, {"CODIGO_EMPRESA", Numero(codigoEmpresa)}, {"ID_LOTE_ABATE", idLoteAbate}}};
}

// Company 0 switches off the company condition, giving one sequence shared by all companies on the
// date; another code limits the maximum to that company's records.
db::QueryItem TConsultasLote::SeqGlobal(const DateTime& data, int64_t codigoEmpresa) {
  return {kSeqGlobal, {{"DATA", Value(data.DateOnly())}, {"CODIGO_EMPRESA", Numero(codigoEmpresa)}}};
}

// Selecting from DUAL guarantees exactly one row: an unknown lot reads 0 here, so this count
// cannot tell whether the lot exists. VagaLote can.
db::QueryItem TConsultasLote::AbatidosLote(const Value& idLoteAbate) {
  return {"SELECT " + SqlAbatidosLote(":ID_LOTE_ABATE") + " AS QUANTIDADE_CABECAS_ABATIDAS FROM DUAL",
          {{"ID_LOTE_ABATE", idLoteAbate}}};
}

// Reads from LOTE_ABATE itself under the alias L that ColunasVagaLote expects. A lot that exists
// without pens gives a row with NULL heads, which is not the same as no row.
db::QueryItem TConsultasLote::VagaLote(const Value& idLoteAbate) {
  return {std::string("SELECT ") + ColunasVagaLote() + " FROM MORVA_PEC.LOTE_ABATE L WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE",
          {{"ID_LOTE_ABATE", idLoteAbate}}};
}

// Both arguments are strings, destination first and reason second; swapped, they still compile and
// the statement looks for a rule under the wrong initials.
DataSet TConsultasLote::Q_MotivoDesclassifica(const std::string& siglaDestino, const std::string& siglaMotivo) {
  const db::QueryItem i = MotivoDesclassifica(siglaDestino, siglaMotivo);
  return c_.Query(i.sql, i.params);
}

db::QueryItem TConsultasLote::SiglaRastreabilidade(const Value& idLoteAbate) {
  return {kSiglaRastreabilidade, {{"ID_LOTE_ABATE", idLoteAbate}}};
}

db::QueryItem TConsultasLote::Gta(const Value& idLoteAbate) { return {kGta, {{"ID_LOTE_ABATE", idLoteAbate}}}; }

db::QueryItem TConsultasLote::MotivoDesclassifica(const std::string& siglaDestino, const std::string& siglaMotivo) {
  return {kMotivoDesclassifica, {{"SIGLA_DESTINO", Value(siglaDestino)}, {"SIGLA_MOTIVO", Value(siglaMotivo)}}};
}

}  // namespace morva::controlpoint
