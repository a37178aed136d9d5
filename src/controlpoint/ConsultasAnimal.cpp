/*
 * Holds the SQL the control point uses to match an animal to its document and lot, to find it
 * already registered, and to write, list or delete its slaughter record. The longer statements are
 * constants, and several splice in the same document joins and lot membership test, so those rules
 * are worded once. Some reads come in two forms: a builder returning text and binds without
 * running them, and a Q_ method that runs that builder's result on c_. The methods share only that
 * connection and contain no commit or rollback, so grouping the writes into a transaction is the
 * caller's work. A record goes in before its anomaly rows and comes out after them.
 */
#include "controlpoint/ConsultasAnimal.h"

#include "controlpoint/ConsultasLote.h"
#include "controlpoint/EstadoPontoControle.h"
#include "platform/db/Connection.h"

namespace morva::controlpoint {

// A document D (of GTA G, reception R, order O with parameters P) belongs to a lot: with
// CADASTRAR_GTA_LOTE_ABATE 0 its reception has an item in one of the lot's pens, with 1 its
// GTA is registered to the lot. One definition for every read that asks.
std::string TConsultasAnimal::PertenceAoLote(const std::string& lote) {
  // `lote` is pasted into the text twice, so pass a bind name or a column (":LOTE",
  // "L.ID_LOTE_ABATE"), not a value. The surrounding query must supply the aliases P, R and G. A
  // null CADASTRAR_GTA_LOTE_ABATE counts as 0, and a value other than 0 or 1 matches neither
  // branch. EXISTS keeps a document to one row even when several of its items sit in the lot's
  // pens, and the outer parentheses keep the OR from escaping the caller's AND.
  return "((NVL(P.CADASTRAR_GTA_LOTE_ABATE, 0) = 0 AND EXISTS ( "
         "     SELECT 1 FROM MORVA_PEC.ITEM_RECEBIMENTO_GADO I "
         "       JOIN MORVA_PEC.LOTE_ABATE_CURRAL C ON C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO "
         "      WHERE I.ID_RECEBIMENTO_GADO = R.ID_RECEBIMENTO_GADO AND C.ID_LOTE_ABATE = " +
         lote + ")) OR (P.CADASTRAR_GTA_LOTE_ABATE = 1 AND G.ID_LOTE_ABATE = " + lote + "))";
}

// These are inner joins, so a document missing its GTA, reception, order or company parameters
// disappears from the reads built on this fragment. PertenceAoLote and the select lists depend on
// these aliases. A plain pointer to a literal is set before the std::string constants below are
// built from it at start-up.
const char* const TConsultasAnimal::kDocumento =
    "  FROM MORVA_PEC.DIA D "
    "  JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
    "  JOIN MORVA_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO "
    "  JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO "
    "  JOIN MORVA_PEC.PARAMETROS P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA ";

namespace {

using TC = TConsultasAnimal;

// :DIA accepts the whole number or the six characters at positions 10 to 15: "1234567890123456" is
// also found by "012345". The short form can fit several documents, hence the fixed order by
// ID_DIA. Age is the stored months, or else the whole months from birth to today. The left join
// keeps a document that has no breed.
const std::string kVerificaDia =
    std::string(
        "SELECT D.ID_DIA, D.SEXO, NVL(D.IDADE_MESES, TRUNC(MONTHS_BETWEEN(SYSDATE, D.DATA_NASCIMENTO))) AS IDADE_MESES, "
        "       D.ID_RACA, RC.DESCRICAO AS DESCRICAO_RACA ") +
    TC::kDocumento +
    "  LEFT JOIN MORVA_PEC.RACA RC ON RC.ID_RACA = D.ID_RACA "
    " WHERE (D.NUMERO_DIA = :DIA OR SUBSTR(D.NUMERO_DIA, 10, 6) = :DIA) AND " +
    TC::PertenceAoLote(":LOTE") + " ORDER BY D.ID_DIA";

// The lots of the date a document belongs to, each with its room (the lot rule's columns).
const std::string kLotesDoDocumento =
    std::string("SELECT D.ID_DIA, ") + TConsultasLote::ColunasVagaLote() +
    ", (SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE RD WHERE RD.ID_DIA = D.ID_DIA AND RD.DATA_ABATE = :DATA_ABATE) "
    "AS REGISTRADO " + TC::kDocumento +
    "  JOIN MORVA_PEC.LOTE_ABATE L ON L.DATA = :DATA_ABATE "
    " WHERE (D.NUMERO_DIA = :DIA OR SUBSTR(D.NUMERO_DIA, 10, 6) = :DIA) AND " +
    TC::PertenceAoLote("L.ID_LOTE_ABATE") + " ORDER BY L.SEQUENCIA, L.ID_LOTE_ABATE";

// Each branch reads one expression index of the SISBOV part.
constexpr const char* k14Digitos =
    "WITH C AS ( "
    "  SELECT D.ID_DIA, D.NUMERO_DIA, O.DATA_ABATE "
    "    FROM MORVA_PEC.DIA D "
    "    JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
    "    JOIN MORVA_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO "
    "    JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO "
    "   WHERE SUBSTR(D.NUMERO_DIA, 8, 6) = :SISBOV AND LENGTH(D.NUMERO_DIA) = 14 "
    "     AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA) "
    "  UNION ALL "
    "  SELECT D.ID_DIA, D.NUMERO_DIA, O.DATA_ABATE "
    "    FROM MORVA_PEC.DIA D "
    "    JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
    "    JOIN MORVA_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO "
    "    JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO "
    "   WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV AND LENGTH(D.NUMERO_DIA) = 16 "
    "     AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA)) "
    "SELECT C.NUMERO_DIA, (SELECT COUNT(*) FROM C C2 WHERE C2.DATA_ABATE = C.DATA_ABATE) AS QTDE_DATA "
    "  FROM C "
    " WHERE C.DATA_ABATE = (SELECT MAX(C3.DATA_ABATE) FROM C C3) "
    " ORDER BY C.ID_DIA";

// COUNT(*) OVER () repeats the total on each row, so the first row alone tells whether the six
// characters point to one document or several. A document with a slaughter record on whatever date
// is left out. Date and company are those of the purchase order, not of a lot.
constexpr const char* kSisbov =
    "SELECT D.NUMERO_DIA, COUNT(*) OVER () AS QUANTIDADE "
    "  FROM MORVA_PEC.DIA D "
    "  JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
    "  JOIN MORVA_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO "
    "  JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO "
    " WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV AND O.DATA_ABATE = :DATA_ABATE AND O.CODIGO_EMPRESA = :EMPRESA "
    "   AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA) "
    " ORDER BY D.ID_DIA";

// The lot's own documents: the same membership as the document's check (PertenceAoLote).
const std::string kSisbovLote = std::string("SELECT D.NUMERO_DIA ") + TConsultasAnimal::kDocumento +
                                " WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV "
                                "   AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA) "
                                "   AND " + TConsultasAnimal::PertenceAoLote(":LOTE") + " ORDER BY D.ID_DIA";

// Sex, breed and age come from the pen's record of the animal; the document serves to match the
// number and, when the pen has no months, to work them out from the birth date. The age join is
// inner because CODIGO_IDADE is read from it, while a missing breed still returns the row.
constexpr const char* kVerificaDiaCurral =
    "SELECT RC.ID_DIA, RC.SEXO, I.CODIGO_IDADE, "
    "       NVL(RC.IDADE_MESES, TRUNC(MONTHS_BETWEEN(SYSDATE, D.DATA_NASCIMENTO))) AS IDADE_MESES, "
    "       RC.ID_RACA, RC.ID_IDADE, RA.DESCRICAO AS DESCRICAO_RACA "
    "  FROM MORVA_PEC.REGISTRO_CURRAL RC "
    "  JOIN MORVA_PEC.DIA D ON D.ID_DIA = RC.ID_DIA "
    "  JOIN MORVA_PEC.IDADE I ON I.ID_IDADE = RC.ID_IDADE "
    "  LEFT JOIN MORVA_PEC.RACA RA ON RA.ID_RACA = RC.ID_RACA "
    " WHERE RC.ID_LOTE_ABATE = :LOTE AND (D.NUMERO_DIA = :DIA OR SUBSTR(D.NUMERO_DIA, 10, 6) = :DIA) "
    " ORDER BY RC.ID_REGISTRO_CURRAL";

// The first half reads reasons recorded on the GTA, the second those on the document itself. Both
// need the DESCLASSIFICADO flag set and the reason marked as disqualifying for the given
// destination. Only the GTA half checks that the reception has an item in the lot's pens. UNION
// ALL keeps duplicates, so a reason recorded at both levels comes back twice. :DIA is the ID_DIA
// here, not the document's number.
constexpr const char* kDesclassificacao =
    "SELECT HD.MOTIVO_DESCLASSIFICACAO AS MOTIVO, HD.RESULTADO_CLASSIFICACAO, M.DESCRICAO "
    "  FROM MORVA_PEC.HISTORICO_ANOMALIA_GTA HD "
    "  JOIN MORVA_PEC.GTA G ON G.ID_GTA = HD.ID_GTA "
    "  JOIN MORVA_PEC.DIA DD ON DD.ID_GTA = G.ID_GTA "
    "  JOIN MORVA_PEC.DESTINO_ABATE_MOTIVO DM ON DM.MOTIVO_DESCLASSIFICACAO = HD.MOTIVO_DESCLASSIFICACAO "
    "  JOIN MORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = DM.ID_DESTINO_ABATE "
    "  JOIN MORVA_PEC.MOTIVO_DESCLASSIFICACAO M ON M.SIGLA = HD.MOTIVO_DESCLASSIFICACAO "
    " WHERE DD.ID_DIA = :DIA AND G.DESCLASSIFICADO = 1 AND D.SIGLA = :SIGLA_DESTINO AND DM.DESCLASSIFICA = 1 "
    "   AND EXISTS (SELECT 1 FROM MORVA_PEC.LOTE_ABATE_CURRAL C "
    "                 JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO I ON I.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO "
    "                WHERE C.ID_LOTE_ABATE = :ID_LOTE_ABATE AND I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO) "
    "UNION ALL "
    "SELECT HD.MOTIVO_DESCLASSIFICACAO AS MOTIVO, HD.RESULTADO_CLASSIFICACAO, M.DESCRICAO "
    "  FROM MORVA_PEC.HISTORICO_ANOMALIA_DIA HD "
    "  JOIN MORVA_PEC.DIA DD ON DD.ID_DIA = HD.ID_DIA "
    "  JOIN MORVA_PEC.DESTINO_ABATE_MOTIVO DM ON DM.MOTIVO_DESCLASSIFICACAO = HD.MOTIVO_DESCLASSIFICACAO "
    "  JOIN MORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = DM.ID_DESTINO_ABATE "
    "  JOIN MORVA_PEC.MOTIVO_DESCLASSIFICACAO M ON M.SIGLA = HD.MOTIVO_DESCLASSIFICACAO "
    " WHERE HD.ID_DIA = :DIA AND DD.DESCLASSIFICADO = 1 AND D.SIGLA = :SIGLA_DESTINO AND DM.DESCLASSIFICA = 1";

// An ear tag is a duplicate only within the same date and lot. The NOT EXISTS passes over records
// whose NUMERO_BRINCO is just one of the destination's identification codes: many animals may
// carry that same text, and without the exception the second of them would look already
// registered.
constexpr const char* kRegistroAbateBrinco =
    "SELECT RA.ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE RA "
    "  JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = RA.ID_LOTE_ABATE "
    " WHERE RA.DATA_ABATE = :DATA_ABATE AND RA.ID_LOTE_ABATE = :ID_LOTE_ABATE AND RA.NUMERO_BRINCO = :NUMERO_BRINCO "
    "   AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.V_SIGLA_IDENT_RASTREABILIDADE V "
    "                    WHERE V.ID_DESTINO_PROCEDENCIA = L.ID_DESTINO_ABATE "
    "                      AND V.IDENTIFICACAO_SIGLA = RA.NUMERO_BRINCO)";

// Has no lot filter, so a document registered on the date is found whichever lot took it. A null
// ID_DIA matches nothing, which leaves animals without a document to the ear tag read.
constexpr const char* kRegistroAbateDia =
    "SELECT RA.ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE RA "
    "WHERE RA.DATA_ABATE = :DATA_ABATE AND RA.ID_DIA = :ID_DIA";

// The bind is named BRINCO but is compared with CRACHA. The search covers the whole date, with no
// lot or company filter.
constexpr const char* kVerificaCracha =
    "SELECT ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE WHERE CRACHA = :BRINCO AND DATA_ABATE = :DATA";

// Compared within one lot, whatever the date. A null tag equals nothing in SQL, so animals without
// a tag are not reported as repeats.
constexpr const char* kVerificaRFIDLote =
    "SELECT ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = :LOTE AND TAG_RFID = :TAG_RFID";

// A lot with no records still gives one row, with both sums null rather than 0. A record whose sex
// is neither M nor F adds to neither sum, so the two may total less than the lot's records.
constexpr const char* kFaixaAnimaisAbatidos =
    "SELECT SUM(CASE WHEN SEXO = 'M' THEN 1 ELSE 0 END) AS QTD_MACHO, "
    "       SUM(CASE WHEN SEXO = 'F' THEN 1 ELSE 0 END) AS QTD_FEMEA "
    "  FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE";

// Ends inside its WHERE clause so that the "after" filter, which starts with AND, can be appended
// before the ordering. PROCEDENCIA_CALHA takes precedence over the lot's destination when SIGLA is
// looked up, but a lot without a destination shows a blank either way.
constexpr const char* kSequenciaGerada =
    "SELECT R.SEQUENCIA_ABATE, LA.SEQUENCIA AS NUMERO_LOTE, R.NUMERO_BRINCO, "
    "       CASE WHEN LA.ID_DESTINO_ABATE IS NULL THEN '' ELSE DA.SIGLA END AS SIGLA, R.ID_REGISTRO_ABATE, "
    "       R.ID_LOTE_ABATE, R.IDADE_MESES, I.DESCRICAO AS IDADE_DESCRICAO, R.SEXO "
    "  FROM MORVA_PEC.REGISTRO_ABATE R "
    "  JOIN MORVA_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = R.ID_LOTE_ABATE "
    "  JOIN MORVA_PEC.IDADE I ON I.ID_IDADE = R.ID_IDADE "
    "  LEFT JOIN MORVA_PEC.DESTINO_ABATE DA ON DA.ID_DESTINO_ABATE = NVL(R.PROCEDENCIA_CALHA, LA.ID_DESTINO_ABATE) "
    " WHERE R.CODIGO_EMPRESA = :CODIGO_EMPRESA AND R.DATA_ABATE = :DATA_ABATE ";
constexpr const char* kSequenciaGeradaOrdem = " ORDER BY R.ID_REGISTRO_ABATE DESC";
// The same rows, only those after the newest one the grid shows. Records of one company and
// date take their id under the sequence lock, so they commit in the order of their ids.
constexpr const char* kSequenciaGeradaApos = " AND R.ID_REGISTRO_ABATE > :ULTIMO_ID_REGISTRO_ABATE ";

}  // namespace

DataSet TConsultasAnimal::Q_VerificaDia(const std::string& dia, const Value& lote) {
  const db::QueryItem i = VerificaDia(dia, lote);
  return c_.Query(i.sql, i.params);
}

db::QueryItem TConsultasAnimal::VerificaDia(const std::string& dia, const Value& lote) {
  return {kVerificaDia, {{"DIA", Value(dia)}, {"LOTE", lote}}};
}

db::QueryItem TConsultasAnimal::VerificaDiaCurral(const std::string& dia, const Value& lote) {
  return {kVerificaDiaCurral, {{"DIA", Value(dia)}, {"LOTE", lote}}};
}

// Both ends of a range are inclusive. With ranges 12 to 24 and 24 to 36, an age of 24 returns both
// rows, the lower range first. Null months match no range.
db::QueryItem TConsultasAnimal::IdadePorMeses(const Value& meses) {
  return {"SELECT ID_IDADE, CODIGO_IDADE, MESES_INICIO, MESES_FIM FROM MORVA_PEC.IDADE "
          "WHERE MESES_INICIO <= :IDADE_MESES AND MESES_FIM >= :IDADE_MESES ORDER BY MESES_INICIO",
          {{"IDADE_MESES", meses}}};
}

db::QueryItem TConsultasAnimal::DesclassificacaoLinhas(const Value& lote, const Value& idDia, const std::string& sigla) {
  return {kDesclassificacao, {{"ID_LOTE_ABATE", lote}, {"DIA", idDia}, {"SIGLA_DESTINO", Value(sigla)}}};
}

// The lot date is compared for equality, so the time of day is cut off first. One row comes back
// per document and lot, in schedule order; ID_DIA tells documents apart when a short number fits
// several. REGISTRADO is the document's count of records on that date, so this one read also shows
// whether the animal is already registered.
db::QueryItem TConsultasAnimal::LotesDoDocumento(const std::string& dia, const DateTime& data) {
  return {kLotesDoDocumento, {{"DIA", Value(dia)}, {"DATA_ABATE", Value(data.DateOnly())}}};
}

// Pairs a label with the text only, so whoever runs an entry must supply its binds. The list is
// kept by hand: the age, age and ID_GENERO, and generated sequence reads are not in it. It is
// built on the first call and lives until the program ends, so the returned reference stays valid.
const std::vector<std::pair<std::string, std::string>>& TConsultasAnimal::ConsultasDeLeitura() {
  static const std::vector<std::pair<std::string, std::string>> consultas = {
      {"Q_VerificaDia", kVerificaDia},
      {"Q_LotesDoDocumento", kLotesDoDocumento},
      {"Q_14Digitos", k14Digitos},
      {"Q_SISBOV", kSisbov},
      {"Q_SISBOVLote", kSisbovLote},
      {"Q_RegistroAbate BRINCO", kRegistroAbateBrinco},
      {"Q_RegistroAbate DIA", kRegistroAbateDia},
      {"Q_Desclassificacao", kDesclassificacao},
      {"Q_VerificaDiaCurral", kVerificaDiaCurral},
      {"Q_VerificaCracha", kVerificaCracha},
      {"Q_VerificaIdentificadorRFIDLote", kVerificaRFIDLote},
      {"Q_FaixaAnimaisAbatidos", kFaixaAnimaisAbatidos},
  };
  return consultas;
}

// Numbers of 14 characters are matched at positions 8 to 13 and those of 16 at 10 to 15; the
// lengths exclude each other, so UNION ALL cannot repeat a document. Only the latest order date
// among the matches is kept. With two matches on that date and one on an earlier date, two rows
// return, each with QTDE_DATA 2.
DataSet TConsultasAnimal::Q_14Digitos(const std::string& sisbov) {
  return c_.Query(k14Digitos, {{"SISBOV", Value(sisbov)}});
}

DataSet TConsultasAnimal::Q_SISBOV(const std::string& sisbov, const DateTime& data, const Value& empresa) {
  return c_.Query(kSisbov, {{"SISBOV", Value(sisbov)}, {"DATA_ABATE", Value(data)}, {"EMPRESA", empresa}});
}

// Returns no count column, unlike Q_SISBOV: ambiguity shows as more than one row. The lot stands
// in for the date and company filters.
DataSet TConsultasAnimal::Q_SISBOVLote(const std::string& sisbov, const Value& lote) {
  return c_.Query(kSisbovLote, {{"SISBOV", Value(sisbov)}, {"LOTE", lote}});
}

DataSet TConsultasAnimal::Q_VerificaDiaCurral(const std::string& dia, const Value& lote) {
  const db::QueryItem i = VerificaDiaCurral(dia, lote);
  return c_.Query(i.sql, i.params);
}

// `valor` is an age in months or a CODIGO_IDADE, depending on the flag. Both statements select the
// same four columns, so the caller reads either result alike.
DataSet TConsultasAnimal::Q_Idade(bool porMeses, const Value& valor) {
  if (porMeses) {
    const db::QueryItem i = IdadePorMeses(valor);
    return c_.Query(i.sql, i.params);
  }
  return c_.Query("SELECT ID_IDADE, CODIGO_IDADE, MESES_INICIO, MESES_FIM FROM MORVA_PEC.IDADE "
                  "WHERE CODIGO_IDADE = :CODIGO_IDADE",
                  {{"CODIGO_IDADE", valor}});
}

DataSet TConsultasAnimal::Q_RegistroAbatePorBrinco(const std::string& numero, const DateTime& data, const Value& lote) {
  const db::QueryItem i = RegistroAbatePorBrinco(numero, data, lote);
  return c_.Query(i.sql, i.params);
}

DataSet TConsultasAnimal::Q_RegistroAbatePorDia(const Value& idDia, const DateTime& data) {
  const db::QueryItem i = RegistroAbatePorDia(idDia, data);
  return c_.Query(i.sql, i.params);
}

db::QueryItem TConsultasAnimal::RegistroAbatePorBrinco(const std::string& numero, const DateTime& data,
                                                       const Value& lote) {
  return {kRegistroAbateBrinco, {{"DATA_ABATE", Value(data)}, {"ID_LOTE_ABATE", lote}, {"NUMERO_BRINCO", Value(numero)}}};
}

db::QueryItem TConsultasAnimal::RegistroAbatePorDia(const Value& idDia, const DateTime& data) {
  return {kRegistroAbateDia, {{"DATA_ABATE", Value(data)}, {"ID_DIA", idDia}}};
}

DataSet TConsultasAnimal::Q_DesclassificacaoLinhas(const Value& lote, const Value& idDia, const std::string& sigla) {
  const db::QueryItem i = DesclassificacaoLinhas(lote, idDia, sigla);
  return c_.Query(i.sql, i.params);
}

DataSet TConsultasAnimal::Q_VerificaCracha(const std::string& cracha, const DateTime& data) {
  return c_.Query(kVerificaCracha, {{"BRINCO", Value(cracha)}, {"DATA", Value(data)}});
}

DataSet TConsultasAnimal::Q_VerificaIdentificadorRFIDLote(const Value& lote, const Value& tag) {
  return c_.Query(kVerificaRFIDLote, {{"LOTE", lote}, {"TAG_RFID", tag}});
}

DataSet TConsultasAnimal::Q_FaixaAnimaisAbatidos(const Value& lote) {
  return c_.Query(kFaixaAnimaisAbatidos, {{"ID_LOTE_ABATE", lote}});
}

// Pass 0, not null, to leave a filter out: null fails both the "= 0" test and the comparison. The
// second half adds each ID_GENERO that has no age configured, which therefore accepts any age. If
// 1 is configured for age 5 alone and 2 has no ages, age 5 gives 1 and 2, while age 7 gives only
// 2.
DataSet TConsultasAnimal::Q_ValidaIdadeGenero(const Value& idIdade, const Value& idEspecie) {
  return c_.Query(
      "SELECT DISTINCT GI.ID_GENERO FROM MORVA_PEC.GENERO_IDADE GI "
      " WHERE (:ID_IDADE = 0 OR GI.ID_IDADE = :ID_IDADE) "
      "   AND (:ID_ESPECIE_GADO = 0 OR GI.ID_GENERO IN (SELECT E.ID_GENERO FROM MORVA_PEC.ESPECIE_GADO E "
      "                                                   WHERE E.ID_ESPECIE_GADO = :ID_ESPECIE_GADO)) "
      "UNION "
      "SELECT G.ID_GENERO FROM MORVA_PEC.GENERO G "
      " WHERE NOT EXISTS (SELECT 1 FROM MORVA_PEC.GENERO_IDADE GI WHERE GI.ID_GENERO = G.ID_GENERO) "
      "   AND (:ID_ESPECIE_GADO = 0 OR G.ID_GENERO IN (SELECT E.ID_GENERO FROM MORVA_PEC.ESPECIE_GADO E "
      "                                                  WHERE E.ID_ESPECIE_GADO = :ID_ESPECIE_GADO))",
      {{"ID_IDADE", idIdade}, {"ID_ESPECIE_GADO", idEspecie}});
}

// The caller supplies the id, so it can link anomaly rows to the record without reading it back.
// `p` must bind each name in VALUES. The registration time is the database's clock, which keeps
// stations with different clocks consistent. The statement has no duplicate guard of its own; that
// check belongs before the call, under the sequence lock.
void TConsultasAnimal::Q_InsereRegistro(const db::Params& p) {
  c_.Execute(
      "BEGIN INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, CRACHA, "
      "NUMERO_BRINCO, ID_DIA, ID_LOTE_ABATE, SEQUENCIA_ABATE, SEXO, ID_IDADE, IDADE_MESES, ID_RACA, "
      "RESULTADO_CLASSIFICACAO, MANUAL, ID_LINHA_ABATE, ID_ESPECIE, ID_RECEBIMENTO_GADO, TAG_RFID, ID_TIPIFICACAO, "
      "ID_QUALIDADE, DATA_HORA_REGISTRO, ESTACAO) VALUES (:ID_REGISTRO_ABATE, :DATA_ABATE, :CODIGO_EMPRESA, :CRACHA, :NUMERO_BRINCO, :ID_DIA, "
      ":ID_LOTE_ABATE, :SEQUENCIA_ABATE, :SEXO, :ID_IDADE, :IDADE_MESES, :ID_RACA, :RESULTADO_CLASSIFICACAO, "
      ":MANUAL, :ID_LINHA_ABATE, :ID_ESPECIE, :ID_RECEBIMENTO_GADO, :TAG_RFID, :ID_TIPIFICACAO, :ID_QUALIDADE, SYSDATE, :ESTACAO); END;",
      p);
}

// A missing id becomes null, which equals no row, so both deletes then remove nothing. Run the two
// in one transaction: if the second failed alone, the record would remain stripped of its anomaly
// rows.
void TConsultasAnimal::Q_ExcluiRegistro(const Value& idRegistroAbate) {
  // The anomaly rows first: a host whose foreign key does not cascade must not keep rows that
  // point at nothing.
  const Value id = Presente(idRegistroAbate) ? Value(idRegistroAbate.ToDouble()) : Value::Null();
  c_.Execute("DELETE FROM MORVA_PEC.HISTORICO_ANOMALIA WHERE ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE",
             {{"ID_REGISTRO_ABATE", id}});
  c_.Execute("DELETE FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE",
             {{"ID_REGISTRO_ABATE", id}});
}

// A repeated call for the same record, reason and point inserts nothing and leaves the earlier row
// as it is, even when `resultado` differs. A null point is stored as 'CAL' and compared as 'CAL',
// so the two count as the same point.
void TConsultasAnimal::Q_AuxiliarUpd(const Value& idRegistroAbate, const std::string& motivo,
                                     const std::string& ponto, const std::string& resultado) {
  // The host's block, as one portable statement: insert unless the row is there.
  c_.Execute(
      "INSERT INTO MORVA_PEC.HISTORICO_ANOMALIA (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, MOTIVO_DESCLASSIFICACAO, "
      "PONTO_CONTROLE, RESULTADO_CLASSIFICACAO) "
      "SELECT MORVA_PEC.SQ_HISTORICO_ANOMALIA.NEXTVAL, :ID_REGISTRO_ABATE, :MOTIVO_DESCLASSIFICACAO, "
      "NVL(:PONTO_CONTROLE, 'CAL'), :RESULTADO_CLASSIFICACAO FROM DUAL "
      "WHERE NOT EXISTS (SELECT 1 FROM MORVA_PEC.HISTORICO_ANOMALIA H WHERE H.ID_REGISTRO_ABATE = :REGISTRO "
      "AND H.MOTIVO_DESCLASSIFICACAO = :MOTIVO AND NVL(H.PONTO_CONTROLE, 'CAL') = NVL(:PONTO, 'CAL'))",
      // Each value bound twice under two names: PostgreSQL deduces one type per parameter, and
      // a select list and a comparison would deduce two.
      {{"ID_REGISTRO_ABATE", idRegistroAbate}, {"MOTIVO_DESCLASSIFICACAO", Value(motivo)},
       {"PONTO_CONTROLE", Value(ponto)}, {"RESULTADO_CLASSIFICACAO", Value(resultado)},
       {"REGISTRO", idRegistroAbate}, {"MOTIVO", Value(motivo)}, {"PONTO", Value(ponto)}});
}

DataSet TConsultasAnimal::Q_SequenciaGerada(int64_t empresa, const DateTime& data) {
  static const std::string sql = std::string(kSequenciaGerada) + kSequenciaGeradaOrdem;
  return c_.Query(sql, {{"CODIGO_EMPRESA", Value::Integer(empresa, IntWidth::S64)}, {"DATA_ABATE", Value(data)}});
}

// `ultimoId` is the highest id already shown. After 120, with 121 and 122 since written, it
// returns 122 then 121. A null id matches nothing, so an empty grid has to start from
// Q_SequenciaGerada. Rows deleted since the last read are not signalled here; only a full read
// reveals them.
DataSet TConsultasAnimal::Q_SequenciaGeradaApos(int64_t empresa, const DateTime& data, const Value& ultimoId) {
  static const std::string sql = std::string(kSequenciaGerada) + kSequenciaGeradaApos + kSequenciaGeradaOrdem;
  return c_.Query(sql, {{"CODIGO_EMPRESA", Value::Integer(empresa, IntWidth::S64)},
                        {"DATA_ABATE", Value(data)},
                        {"ULTIMO_ID_REGISTRO_ABATE", ultimoId}});
}

}  // namespace morva::controlpoint
