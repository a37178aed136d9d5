/*
 * Traces slaughter records in the database and gives them to the panel as JSON: a search text
 * leads to records, a record to its full history and label picture, and a lot to its animals and
 * the documents still waiting. An unknown id gives a null JSON value, or an empty string for a
 * picture, while a search text that cannot be used raises std::invalid_argument. Columns are read
 * by position, so each SELECT list and the indexes below it have to change together. Listing
 * labels and drawing one go through the same layout choice, so both agree on which labels an
 * animal has.
 */
#include "tools/morva-painel/Rastreio.h"
#include "tools/morva-painel/Valores.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <cmath>
#include <regex>
#include <stdexcept>
#include <vector>

#include "controlpoint/ConsultasAnimal.h"
#include "controlpoint/ConsultasLote.h"
#include "controlpoint/RegraLote.h"
#include "labels/TEtiquetasAbate.h"
#include "labels/TParametrosEtiquetaList.h"
#include "platform/core/DataSet.h"
#include "platform/core/TextoExibido.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/zplpreview/ZplPreview.h"
#include "tools/morva-painel/PainelDados.h"

namespace morva::painel {
namespace {

using nlohmann::json;

// Null and unassigned values become JSON null, which keeps a missing number distinct from a real
// 0. The date and time helpers below follow the same rule.
json InteiroOuNulo(const Value& v) { return v.IsNull() || v.IsUnassigned() ? json(nullptr) : json(v.ToInt64()); }
json DataOuNulo(const Value& v) {
  return v.IsNull() || v.IsUnassigned() ? json(nullptr) : json(v.ToDateTime().ToIsoDate());
}
json HoraOuNulo(const Value& v) {
  // In these formats nn is the minutes; mm is the month, as in the date and time format below.
  return v.IsNull() || v.IsUnassigned() ? json(nullptr) : json(v.ToDateTime().Format("hh:nn:ss"));
}
json DataHoraOuNulo(const Value& v) {
  return v.IsNull() || v.IsUnassigned() ? json(nullptr) : json(v.ToDateTime().Format("dd/mm/yyyy hh:nn:ss"));
}
// Empty text is not a number. Callers also check the length before converting with std::stoll, so
// the conversion cannot overflow.
bool SoDigitos(const std::string& t) { return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos; }

// The search text as typed: blanks at both ends and runs of blanks inside made one space.
std::string Normaliza(const std::string& texto) {
  // With blanks at both ends and three inside, "  12   345 " becomes "12 345". Leading blanks are
  // skipped because t is still empty, and at most one space can remain at the end, so a single
  // pop_back is enough.
  std::string t;
  for (char ch : texto) {
    const bool branco = ch == ' ' || ch == '\t';
    if (branco) {
      if (!t.empty() && t.back() != ' ') t += ' ';
    } else {
      t += ch;
    }
  }
  if (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

std::optional<DateTime> Data(const std::string& t) {
  // A slash selects the day-first reading, anything else the ISO one. The search patterns check
  // only the shape of a date, so whether it exists is left to the parser, and a refusal becomes a
  // message for the user. A returned optional therefore always holds a date.
  const auto d = t.find('/') != std::string::npos ? DateTime::ParseText(t) : DateTime::ParseIso(t);
  if (!d) throw std::invalid_argument("Data inválida na busca: " + t + " (use DD/MM/AAAA ou AAAA-MM-DD)");
  return d->DateOnly();
}

// The columns a hit of the search shows, of record R with its lot L and document D.
constexpr const char* kColunasAchado =
    "SELECT R.ID_REGISTRO_ABATE, R.DATA_ABATE, R.CODIGO_EMPRESA, R.SEQUENCIA_ABATE, R.NUMERO_BRINCO, L.NUMERO_LOTE, "
    "R.ID_LOTE_ABATE, D.NUMERO_DIA, R.TAG_RFID, R.ESTACAO, R.DATA_HORA_REGISTRO "
    "FROM MORVA_PEC.REGISTRO_ABATE R LEFT JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE "
    "LEFT JOIN MORVA_PEC.DIA D ON D.ID_DIA = R.ID_DIA ";

}  // namespace

json Rastreio::Busca(const std::string& bruto, const DateTime& dia, int empresa) {
  // A wide limit on the raw bytes, applied before any work is done on the text. The strict limit
  // comes after normalizing, so extra blanks do not count against the user.
  if (bruto.size() > 4 * kMaxBusca)
    throw std::invalid_argument("A busca tem " + std::to_string(bruto.size()) + " bytes; o painel aceita até " +
                                std::to_string(kMaxBusca) +
                                " caracteres: um brinco, um documento, uma etiqueta RFID ou uma data e sequência");
  const std::string texto = Normaliza(bruto);
  // Refuses text that TextoGuardavel would change, and control characters. The cast matters: where
  // char is signed, the bytes of an accented letter are negative and would pass for values below
  // 0x20. Tabs have already become spaces by now.
  if (TextoGuardavel(texto) != texto || std::any_of(texto.begin(), texto.end(), [](char ch) {
        return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
      }))
    throw std::invalid_argument("A busca tem caracteres que não são texto");
  if (texto.empty())
    throw std::invalid_argument("Digite na busca um brinco, um documento (ou os 6 dígitos SISBOV), uma etiqueta "
                                "RFID, uma data e sequência ou o código da etiqueta");
  if (texto.size() > kMaxBusca)
    throw std::invalid_argument("A busca tem mais de " + std::to_string(kMaxBusca) +
                                " caracteres: um brinco, um documento, uma etiqueta RFID ou uma data e sequência");

  // Each reading of the text is one branch, each on its own index; a record found by two is
  // listed once, with both.
  std::vector<std::pair<std::string, std::string>> ramos;  // (how found, SELECT of ids)
  // A parameter is set only along with the branch that names it, and each branch has bind names of
  // its own. The typed text reaches the statement only through these parameters, never through the
  // SQL itself.
  db::Params p;
  ramos.push_back({"brinco", "SELECT B.ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE B WHERE B.NUMERO_BRINCO = :T1"});
  ramos.push_back({"etiqueta RFID", "SELECT B.ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE B WHERE B.TAG_RFID = :T2"});
  ramos.push_back({"documento", "SELECT B.ID_REGISTRO_ABATE FROM MORVA_PEC.DIA X JOIN MORVA_PEC.REGISTRO_ABATE B "
                                "ON B.ID_DIA = X.ID_DIA WHERE X.NUMERO_DIA = :T3"});
  p.Set("T1", Value(texto));
  p.Set("T2", Value(texto));
  p.Set("T3", Value(texto));
  // Six digits may be a part of a longer document number. SUBSTR counts from 1, so a 16-character
  // number is compared on characters 10 to 15 and a 14-character one on 8 to 13:
  // "1234567890123456" is found by 012345 and "12345678901234" by 890123.
  if (texto.size() == 6 && SoDigitos(texto)) {
    ramos.push_back({"SISBOV", "SELECT B.ID_REGISTRO_ABATE FROM MORVA_PEC.DIA X JOIN MORVA_PEC.REGISTRO_ABATE B "
                               "ON B.ID_DIA = X.ID_DIA WHERE SUBSTR(X.NUMERO_DIA, 10, 6) = :S16 "
                               "AND LENGTH(X.NUMERO_DIA) = 16"});
    ramos.push_back({"SISBOV", "SELECT B.ID_REGISTRO_ABATE FROM MORVA_PEC.DIA X JOIN MORVA_PEC.REGISTRO_ABATE B "
                               "ON B.ID_DIA = X.ID_DIA WHERE SUBSTR(X.NUMERO_DIA, 8, 6) = :S14 "
                               "AND LENGTH(X.NUMERO_DIA) = 14"});
    p.Set("S16", Value(texto));
    p.Set("S14", Value(texto));
  }
  // Both orders are accepted: "05/03/2024 17" and "17 05/03/2024" give the same date and sequence
  // 17. The single space in the patterns relies on Normaliza, and nine digits at most keep
  // std::stoll in range.
  static const std::regex dataSeq(R"(^(\d{2}/\d{2}/\d{4}|\d{4}-\d{2}-\d{2}) (\d{1,9})$)");
  static const std::regex seqData(R"(^(\d{1,9}) (\d{2}/\d{2}/\d{4}|\d{4}-\d{2}-\d{2})$)");
  std::smatch m;
  std::optional<DateTime> dataSequencia;
  int64_t sequencia = 0;
  if (std::regex_match(texto, m, dataSeq)) {
    dataSequencia = Data(m[1].str());
    sequencia = std::stoll(m[2].str());
  } else if (std::regex_match(texto, m, seqData)) {
    dataSequencia = Data(m[2].str());
    sequencia = std::stoll(m[1].str());
  }
  if (dataSequencia) {
    // No company in this condition, so the same date and sequence can bring one record from each
    // company.
    ramos.push_back({"data e sequência", "SELECT B.ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE B "
                                         "WHERE B.DATA_ABATE = :DS AND B.SEQUENCIA_ABATE = :NS"});
    p.Set("DS", Value(*dataSequencia));
    p.Set("NS", Value(sequencia));
  }
  // A short plain number is also tried as a sequence on the day and company chosen in the panel.
  // The readings add up: 123456 gives six branches, numbered 0 to 5, with the two SISBOV ones at 3
  // and 4 and this one at 5.
  if (SoDigitos(texto) && texto.size() <= 9) {
    ramos.push_back({"etiqueta de identificação", "SELECT B.ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE B "
                                                  "WHERE B.DATA_ABATE = :DE AND B.CODIGO_EMPRESA = :EE "
                                                  "AND B.SEQUENCIA_ABATE = :NE"});
    p.Set("DE", Value(dia.DateOnly()));
    p.Set("EE", Value(static_cast<int64_t>(empresa)));
    p.Set("NE", Value(static_cast<int64_t>(std::stoll(texto))));
  }
  // One statement: the branch that found each record comes back with it.
  std::string sql = std::string(kColunasAchado) + ", (";
  // Puts the branch number right after "SELECT ", so branch 3 begins "SELECT 3 RAMO,
  // B.ID_REGISTRO_ABATE". Every branch must therefore start with exactly that word and one space.
  // The number is the position in ramos and leads back to the label when the rows are read.
  for (size_t i = 0; i < ramos.size(); ++i) {
    std::string r = ramos[i].second;
    r.insert(std::string("SELECT ").size(), std::to_string(i) + " RAMO, ");
    sql += (i ? " UNION ALL " : "") + r;
  }
  sql += ") A WHERE R.ID_REGISTRO_ABATE = A.ID_REGISTRO_ABATE "
         "ORDER BY R.DATA_ABATE DESC, R.CODIGO_EMPRESA, R.SEQUENCIA_ABATE DESC, R.ID_REGISTRO_ABATE DESC, A.RAMO";
  // The branch number is the last column.
  sql.replace(sql.find(" FROM MORVA_PEC.REGISTRO_ABATE R "), 0, ", A.RAMO");
  DataSet d = c_.Query(sql, p);
  json achados = json::array();
  bool cortado = false;
  // Merging only compares with the previous row. That works because the ORDER BY keeps all rows of
  // one record together, sorted by branch.
  int64_t anterior = -1;
  for (d.First(); !d.Eof(); d.Next()) {
    const int64_t id = Inteiro(d.FieldValue(0));
    const std::string como = ramos[static_cast<size_t>(Inteiro(d.FieldValue(11)))].first;
    if (id == anterior) {
      json& ultimo = achados.back()["comoAchado"];
      // The two SISBOV branches share one label, so a record found by both lists it once.
      if (std::find(ultimo.begin(), ultimo.end(), como) == ultimo.end()) ultimo.push_back(como);
      continue;
    }
    // Tested after the merge, so the last listed record still collects its other readings. The cut
    // is reported only when a further record exists: exactly kMaxAchados records leave cortado
    // false.
    if (static_cast<int>(achados.size()) >= kMaxAchados) {
      cortado = true;
      break;
    }
    anterior = id;
    // Lot and document come from outer joins, so a record without them is still a hit, with nulls
    // in those fields.
    achados.push_back({{"id", id},
                       {"data", DataOuNulo(d.FieldValue(1))},
                       {"empresa", Inteiro(d.FieldValue(2))},
                       {"sequencia", InteiroOuNulo(d.FieldValue(3))},
                       {"brinco", TextoOuNulo(d.FieldValue(4))},
                       {"lote", TextoOuNulo(d.FieldValue(5))},
                       {"idLote", InteiroOuNulo(d.FieldValue(6))},
                       {"documento", TextoOuNulo(d.FieldValue(7))},
                       {"rfid", TextoOuNulo(d.FieldValue(8))},
                       {"estacao", TextoOuNulo(d.FieldValue(9))},
                       {"hora", HoraOuNulo(d.FieldValue(10))},
                       {"comoAchado", json::array({como})}});
  }
  return {{"busca", texto}, {"achados", achados}, {"cortado", cortado}};
}

// Starts from the record and its document, then follows the lot, the anomalies, the labels and the
// report. Later parts depend on the lot query, which supplies the order's hide label choice and
// the pieces of the report identifier.
json Rastreio::Animal(int64_t id) {
  const Value vId(id);
  // The document's stored age comes first; without one, it is the whole months from birth to
  // slaughter. Born on 10/01/2022 and slaughtered on 05/03/2024 gives 25.8, cut to 25.
  const DataSet r = c_.Query(
      "SELECT R.ID_REGISTRO_ABATE, R.DATA_ABATE, R.CODIGO_EMPRESA, NVL(E.NOME_FANTASIA, E.RAZAO_SOCIAL) EMPRESA_NOME, "
      "R.SEQUENCIA_ABATE, R.ESTACAO, R.DATA_HORA_REGISTRO, R.NUMERO_BRINCO, R.CRACHA, R.TAG_RFID, R.MANUAL, "
      "R.RESULTADO_CLASSIFICACAO, R.SEXO, R.IDADE_MESES, I.DESCRICAO IDADE, RC.DESCRICAO RACA, R.ID_LOTE_ABATE, "
      "D.NUMERO_DIA, D.SEXO DOC_SEXO, NVL(D.IDADE_MESES, TRUNC(MONTHS_BETWEEN(R.DATA_ABATE, D.DATA_NASCIMENTO))) "
      "DOC_IDADE, DR.DESCRICAO DOC_RACA, G.NUMERO_GTA, G.SERIE, R.ID_DIA "
      "FROM MORVA_PEC.REGISTRO_ABATE R "
      "LEFT JOIN MORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = R.CODIGO_EMPRESA "
      "LEFT JOIN MORVA_PEC.IDADE I ON I.ID_IDADE = R.ID_IDADE "
      "LEFT JOIN MORVA_PEC.RACA RC ON RC.ID_RACA = R.ID_RACA "
      "LEFT JOIN MORVA_PEC.DIA D ON D.ID_DIA = R.ID_DIA "
      "LEFT JOIN MORVA_PEC.RACA DR ON DR.ID_RACA = D.ID_RACA "
      "LEFT JOIN MORVA_PEC.GTA G ON G.ID_GTA = D.ID_GTA "
      "WHERE R.ID_REGISTRO_ABATE = :ID",
      {{"ID", vId}});
  if (r.IsEmpty()) return nullptr;
  json a;
  a["id"] = id;
  a["data"] = DataOuNulo(r.FieldValue(1));
  a["empresa"] = {{"codigo", Inteiro(r.FieldValue(2))}, {"nome", Texto(r.FieldValue(3))}};
  a["sequencia"] = InteiroOuNulo(r.FieldValue(4));
  a["estacao"] = TextoOuNulo(r.FieldValue(5));
  a["hora"] = HoraOuNulo(r.FieldValue(6));
  a["brinco"] = TextoOuNulo(r.FieldValue(7));
  a["cracha"] = TextoOuNulo(r.FieldValue(8));
  a["rfid"] = TextoOuNulo(r.FieldValue(9));
  a["manual"] = Inteiro(r.FieldValue(10)) == 1;
  a["resultado"] = TextoOuNulo(r.FieldValue(11));
  // What was entered on the record is kept apart from what the document says, so the page can show
  // both when they differ.
  a["informado"] = {{"sexo", TextoOuNulo(r.FieldValue(12))},
                    {"idadeMeses", InteiroOuNulo(r.FieldValue(13))},
                    {"idade", TextoOuNulo(r.FieldValue(14))},
                    {"raca", TextoOuNulo(r.FieldValue(15))}};
  // The document comes from an outer join, and a null number is taken as no document. This null
  // also decides below whether the lot's GTAs are looked up.
  a["documento"] = r.FieldValue(17).IsNull()
                       ? json(nullptr)
                       : json{{"numero", Texto(r.FieldValue(17))},
                              {"sexo", TextoOuNulo(r.FieldValue(18))},
                              {"idadeMeses", InteiroOuNulo(r.FieldValue(19))},
                              {"raca", TextoOuNulo(r.FieldValue(20))},
                              {"gta", TextoOuNulo(r.FieldValue(21))},
                              {"gtaSerie", TextoOuNulo(r.FieldValue(22))}};
  const Value idLote = r.FieldValue(16);
  const Value idDia = r.FieldValue(23);

  // The lot with its room (the lot rule's columns), order, supplier and rural property.
  a["lote"] = nullptr;
  json imprimeCouro = nullptr;
  // Both stay empty when no lot row is found, and an empty ordemLog later means that no report
  // identifier can be formed.
  std::string ordemLog, seqLoteLog;
  if (!idLote.IsNull()) {
    // The shared column list fills indexes 0 to 4, which is why this query's own columns start at
    // 5. A column added to that list shifts every index below. Owner and property set on the lot
    // win over those of the order, and the inner join on the order means a lot without one gives
    // no row.
    const DataSet l = c_.Query(
        std::string("SELECT ") + controlpoint::TConsultasLote::ColunasVagaLote() +
            ", L.DATA, DS.SIGLA, DS.DESCRICAO, O.ID_ORDEM_COMPRA_GADO, O.NUMERO_ORDEM_PRODUCAO, F.NOME, F.CPF_CNPJ, "
            "F.RG_INSCRICAO, PR.DESCRICAO, PR.CNPJ_PROPRIEDADE, PR.INSCRICAO_PRODUTOR, PR.CIDADE, PR.UF, "
            "O.IMPRIMIR_ETIQUETA_COURO, L.SEQUENCIA "
            "FROM MORVA_PEC.LOTE_ABATE L JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
            "LEFT JOIN MORVA_PEC.DESTINO_ABATE DS ON DS.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE "
            "LEFT JOIN MORVA_VEN.ENTIDADE F ON F.ID_ENTIDADE = NVL(L.ID_ENTIDADE_PROPRIETARIO, O.ID_ENTIDADE_PROPRIETARIO) "
            "LEFT JOIN MORVA_PEC.PROPRIEDADE_RURAL PR ON PR.ID_PROPRIEDADE_RURAL = "
            "NVL(L.ID_PROPRIEDADE_RURAL, O.ID_PROPRIEDADE_RURAL) "
            "WHERE L.ID_LOTE_ABATE = :L",
        {{"L", idLote}});
    if (!l.IsEmpty()) {
      const controlpoint::TVagaLote vaga = controlpoint::TVagaLote::De(l);
      a["lote"] = {{"id", Inteiro(vaga.idLoteAbate)},
                   {"numero", Texto(vaga.numeroLote)},
                   {"sequencia", InteiroOuNulo(vaga.sequenciaLote)},
                   {"data", DataOuNulo(l.FieldValue(5))},
                   {"destino", TextoOuNulo(l.FieldValue(6))},
                   {"destinoDescricao", TextoOuNulo(l.FieldValue(7))},
                   {"cabecas", vaga.cabecas},
                   {"registrados", vaga.abatidos},
                   {"completo", vaga.Completo()}};
      a["ordem"] = {{"id", Inteiro(l.FieldValue(8))}, {"numero", TextoOuNulo(l.FieldValue(9))}};
      a["fornecedor"] = {{"nome", TextoOuNulo(l.FieldValue(10))},
                         {"cpfCnpj", TextoOuNulo(l.FieldValue(11))},
                         {"inscricaoEstadual", TextoOuNulo(l.FieldValue(12))}};
      a["propriedade"] = {{"nome", TextoOuNulo(l.FieldValue(13))},
                          {"cnpj", TextoOuNulo(l.FieldValue(14))},
                          {"inscricaoEstadual", TextoOuNulo(l.FieldValue(15))},
                          {"cidade", TextoOuNulo(l.FieldValue(16))},
                          {"uf", TextoOuNulo(l.FieldValue(17))}};
      // Null when the order leaves the choice open, which LayoutsDaEmpresa treats differently from
      // an explicit 0.
      imprimeCouro = InteiroOuNulo(l.FieldValue(18));
      ordemLog = Texto(l.FieldValue(8));
      seqLoteLog = Texto(l.FieldValue(19));
      // An animal without a document: the lot's GTAs.
      if (a["documento"].is_null()) {
        // A GTA belongs here when it names the lot itself, or when it came with a cattle receipt
        // that has an item among the lot's LOTE_ABATE_CURRAL rows. At most 20 are listed, and the
        // gtasDoLote key exists only for an animal without a document.
        const DataSet g = c_.Query(
            "SELECT G.NUMERO_GTA, G.SERIE FROM MORVA_PEC.GTA G WHERE G.ID_LOTE_ABATE = :L1 OR G.ID_RECEBIMENTO_GADO IN "
            "(SELECT I.ID_RECEBIMENTO_GADO FROM MORVA_PEC.LOTE_ABATE_CURRAL C JOIN MORVA_PEC.ITEM_RECEBIMENTO_GADO I "
            "ON I.ID_ITEM_RECEBIMENTO_GADO = C.ID_ITEM_RECEBIMENTO_GADO WHERE C.ID_LOTE_ABATE = :L2) ORDER BY G.NUMERO_GTA",
            {{"L1", idLote}, {"L2", idLote}});
        json gtas = json::array();
        for (int i = 0; i < g.RecordCount() && i < 20; ++i) gtas.push_back(Texto(g.ValueAt(i, 0)));
        a["gtasDoLote"] = gtas;
      }
    }
  }

  // Every anomaly: the control point's rows, then the document's own.
  json anomalias = json::array();
  // The reason's description is an outer join, so an anomaly whose code is not in the reasons
  // table still appears, with a null description.
  const DataSet h = c_.Query(
      "SELECT H.MOTIVO_DESCLASSIFICACAO, M.DESCRICAO, H.PONTO_CONTROLE, H.RESULTADO_CLASSIFICACAO "
      "FROM MORVA_PEC.HISTORICO_ANOMALIA H LEFT JOIN MORVA_PEC.MOTIVO_DESCLASSIFICACAO M ON M.SIGLA = H.MOTIVO_DESCLASSIFICACAO "
      "WHERE H.ID_REGISTRO_ABATE = :ID ORDER BY H.ID_HISTORICO_ANOMALIA",
      {{"ID", vId}});
  for (int i = 0; i < h.RecordCount(); ++i)
    anomalias.push_back({{"motivo", Texto(h.ValueAt(i, 0))},
                         {"descricao", TextoOuNulo(h.ValueAt(i, 1))},
                         {"pontoControle", TextoOuNulo(h.ValueAt(i, 2))},
                         {"resultado", TextoOuNulo(h.ValueAt(i, 3))},
                         {"origem", "registro"}});
  // Rows of the document have no control point, hence the null; origem tells the two sources apart
  // in the single list.
  if (!idDia.IsNull()) {
    const DataSet hd = c_.Query(
        "SELECT H.MOTIVO_DESCLASSIFICACAO, M.DESCRICAO, H.RESULTADO_CLASSIFICACAO FROM MORVA_PEC.HISTORICO_ANOMALIA_DIA H "
        "LEFT JOIN MORVA_PEC.MOTIVO_DESCLASSIFICACAO M ON M.SIGLA = H.MOTIVO_DESCLASSIFICACAO "
        "WHERE H.ID_DIA = :D ORDER BY H.ID_HISTORICO_ANOMALIA_DIA",
        {{"D", idDia}});
    for (int i = 0; i < hd.RecordCount(); ++i)
      anomalias.push_back({{"motivo", Texto(hd.ValueAt(i, 0))},
                           {"descricao", TextoOuNulo(hd.ValueAt(i, 1))},
                           {"pontoControle", nullptr},
                           {"resultado", TextoOuNulo(hd.ValueAt(i, 2))},
                           {"origem", "documento"}});
  }
  a["anomalias"] = anomalias;

  a["etiquetas"] = Etiquetas(Inteiro(r.FieldValue(2)), imprimeCouro);

  // The EcoTrace report: the log rows of the record's identifier, and its outbox row.
  json relato = {{"identificador", nullptr}, {"log", json::array()}, {"saida", nullptr}};
  // The identifier needs the order, the lot's sequence and the animal's sequence. Without a lot
  // row or an animal sequence it stays null and the log stays empty, while the outbox is still
  // searched by record id.
  if (!ordemLog.empty() && !r.FieldValue(4).IsNull()) {
    const std::string ident = IdentificadorRelato(ordemLog, seqLoteLog, Inteiro(r.FieldValue(4)));
    relato["identificador"] = ident;
    const DataSet g = c_.Query(
        "SELECT G.ID_INTEGRACAO_LOG, RR.NOME_RECURSO, G.DATA_HORA, G.SITUACAO, G.MENSAGEM_RETORNO, G.JSON_ENVIO, "
        "G.JSON_RETORNO FROM MORVA_MAT.INTEGRACAO_LOG G LEFT JOIN MORVA_MAT.INTEGRACAO_RECURSO RR "
        "ON RR.ID_INTEGRACAO_RECURSO = G.ID_INTEGRACAO_RECURSO WHERE G.IDENTIFICADOR = :I ORDER BY G.ID_INTEGRACAO_LOG",
        {{"I", Value(ident)}});
    // Rows come in id order, so the limit of 50 keeps the lowest ids.
    for (int i = 0; i < g.RecordCount() && i < 50; ++i)
      relato["log"].push_back({{"recurso", TextoOuNulo(g.ValueAt(i, 1))},
                               {"quando", TextoOuNulo(g.ValueAt(i, 2))},
                               {"situacao", TextoOuNulo(g.ValueAt(i, 3))},
                               {"mensagem", TextoOuNulo(g.ValueAt(i, 4))},
                               {"enviado", TextoOuNulo(g.ValueAt(i, 5))},
                               {"resposta", TextoOuNulo(g.ValueAt(i, 6))}});
  }
  try {
    // Newest row first, and only that one is shown. A failure in this block leaves saida null and
    // the rest of the answer intact.
    const DataSet s = c_.Query(
        "SELECT SITUACAO, TENTATIVAS, DATA_CRIACAO, DATA_ENVIO, PROXIMA_TENTATIVA, ULTIMA_RESPOSTA, MENSAGEM, "
        "ENVIANDO_POR FROM MORVA_MAT.ECOTRACE_SAIDA WHERE ID_REGISTRO_ABATE = :ID ORDER BY ID_ECOTRACE_SAIDA DESC",
        {{"ID", vId}});
    if (!s.IsEmpty())
      relato["saida"] = {{"situacao", Texto(s.FieldValue(0))},
                         {"tentativas", Inteiro(s.FieldValue(1))},
                         {"criada", DataHoraOuNulo(s.FieldValue(2))},
                         {"enviada", DataHoraOuNulo(s.FieldValue(3))},
                         {"proximaTentativa", DataHoraOuNulo(s.FieldValue(4))},
                         {"resposta", TextoOuNulo(s.FieldValue(5))},
                         {"enviado", TextoOuNulo(s.FieldValue(6))},
                         {"enviandoPor", TextoOuNulo(s.FieldValue(7))}};
  } catch (const std::exception&) {
    // A host without the outbox: reports go direct only.
  }
  a["relato"] = relato;
  return a;
}

namespace {

// One label the company prints: tipo is the key that Etiqueta is asked with, titulo the text shown
// to the user, and id the layout's row.
struct LayoutEtiqueta {
  std::string tipo, titulo;
  Value id;
};

// The company's label layouts of the control point, as its parameters choose them: the
// identification label when animals are identified by printed label, the hide label when
// the control point prints it and the animal's order asks for it.
std::vector<LayoutEtiqueta> LayoutsDaEmpresa(db::Connection& c, int64_t empresa, const json& imprimeCouro) {
  const DataSet p = c.Query(
      "SELECT METODO_IDENTIFICA_ANIMAL_ABATE, ID_LAYOUT_ETQ_IDENTIFICA_ABATE, IMPRIMIR_ETIQUETA_COURO_P1, "
      "ID_LAYOUT_ETIQUETA_COURO FROM MORVA_PEC.PARAMETROS WHERE CODIGO_EMPRESA = :E",
      {{"E", Value(empresa)}});
  std::vector<LayoutEtiqueta> out;
  // A company without a parameters row has no labels at all.
  if (p.IsEmpty()) return out;
  if (Texto(p.FieldValue(0)) == "E" && !p.FieldValue(1).IsNull())
    out.push_back({"identificacao", "Etiqueta de identificação", p.FieldValue(1)});
  // Only an explicit 0 on the order suppresses the hide label. A null, from an order without a
  // choice or an animal without a lot, leaves the decision to the company's parameter.
  if (Inteiro(p.FieldValue(2)) == 1 && !p.FieldValue(3).IsNull() &&
      !(imprimeCouro.is_number() && imprimeCouro.get<int64_t>() == 0))
    out.push_back({"couro", "Etiqueta do couro", p.FieldValue(3)});
  return out;
}

}  // namespace

json Rastreio::Etiquetas(int64_t codigoEmpresa, const json& imprimeCouro) {
  json out = json::array();
  for (const LayoutEtiqueta& l : LayoutsDaEmpresa(c_, codigoEmpresa, imprimeCouro)) {
    // A layout named in the parameters but absent from the table is still listed, with no
    // description and no picture.
    const DataSet d = c_.Query("SELECT DESCRICAO, NOVO_LAYOUT FROM MORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :I",
                               {{"I", l.id}});
    out.push_back({{"tipo", l.tipo},
                   {"titulo", l.titulo},
                   {"layout", Inteiro(l.id)},
                   {"descricao", d.IsEmpty() ? json(nullptr) : TextoOuNulo(d.FieldValue(0))},
                   // Only the engine's ZPL layouts have a picture; a fixed-width one is text.
                   {"desenho", !d.IsEmpty() && Inteiro(d.FieldValue(1)) == 1}});
  }
  return out;
}

// Gives the PNG bytes of one label, or an empty string when the record is unknown, the company
// does not use this tipo for the animal, the layout has no picture or no label program comes out.
std::string Rastreio::Etiqueta(int64_t id, const std::string& tipo) {
  const DataSet r = c_.Query(
      "SELECT R.CODIGO_EMPRESA, R.DATA_ABATE, R.CRACHA, O.IMPRIMIR_ETIQUETA_COURO FROM MORVA_PEC.REGISTRO_ABATE R "
      "LEFT JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE "
      "LEFT JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
      "WHERE R.ID_REGISTRO_ABATE = :ID",
      {{"ID", Value(id)}});
  if (r.IsEmpty()) return "";
  // Passes the same order column that Animal uses, so a label offered on the animal's page is also
  // accepted here.
  for (const LayoutEtiqueta& l : LayoutsDaEmpresa(c_, Inteiro(r.FieldValue(0)), InteiroOuNulo(r.FieldValue(3)))) {
    if (l.tipo != tipo) continue;
    // The NOVO_LAYOUT condition matches the desenho flag given by Etiquetas: a layout listed
    // without a picture ends here with an empty result.
    const DataSet d = c_.Query(
        "SELECT SQL FROM MORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :I AND NOVO_LAYOUT = 1", {{"I", l.id}});
    if (d.IsEmpty()) return "";
    // The label as the control point printed it: its layout's query with the same key.
    db::Query q(c_);
    q.SetSQL(d.FieldText(0));
    // The key is the record id, its CRACHA, the slaughter date and the company, in that order. The
    // layout's SQL is set first, and the bound parameters are then read back from the query to
    // fill the list.
    labels::TEtiquetasAbate::LigaChave(
        q, {Value(static_cast<double>(id)), Value(Texto(r.FieldValue(2))), r.FieldValue(1).ToDateTime(),
            Value(static_cast<double>(Inteiro(r.FieldValue(0))))});
    labels::TParametrosEtiquetaList lista(c_);
    for (const db::QueryParam& qp : q.Params())
      lista.Add(std::make_unique<labels::TParametrosEtiqueta>(labels::TParametrosEtiqueta{qp.name, qp.value, qp.dataType}));
    std::string programa;
    lista.codigoResolucao = "1";
    lista.registraUso = false;
    // Receives the label program in place of a printer. Only the first non-empty one is kept, so a
    // layout that sends several labels is drawn by its first. It has to be set before
    // ImprimirLayout, and programa is read as soon as that call returns.
    lista.envio = [&](const std::string& zpl, const std::string&) {
      if (programa.empty()) programa = zpl;
    };
    lista.ImprimirLayout("", "", l.id.ToDouble());
    if (programa.empty()) return "";
    return zplpreview::DesenhaZpl(programa, 203).png;
  }
  return "";
}

// Builds the lot in three steps: its header, its animals with their anomalies, and the documents
// not yet used. A lot without an order gives null, as the order is an inner join.
json Rastreio::Lote(int64_t id) {
  const Value vId(id);
  // The shared columns again take indexes 0 to 4, so DATA is read at 5. The company here is the
  // order's.
  const DataSet l = c_.Query(
      std::string("SELECT ") + controlpoint::TConsultasLote::ColunasVagaLote() +
          ", L.DATA, DS.SIGLA, O.CODIGO_EMPRESA, NVL(E.NOME_FANTASIA, E.RAZAO_SOCIAL), O.NUMERO_ORDEM_PRODUCAO, "
          "F.NOME, PR.DESCRICAO FROM MORVA_PEC.LOTE_ABATE L "
          "JOIN MORVA_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO "
          "LEFT JOIN MORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = O.CODIGO_EMPRESA "
          "LEFT JOIN MORVA_PEC.DESTINO_ABATE DS ON DS.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE "
          "LEFT JOIN MORVA_VEN.ENTIDADE F ON F.ID_ENTIDADE = NVL(L.ID_ENTIDADE_PROPRIETARIO, O.ID_ENTIDADE_PROPRIETARIO) "
          "LEFT JOIN MORVA_PEC.PROPRIEDADE_RURAL PR ON PR.ID_PROPRIEDADE_RURAL = "
          "NVL(L.ID_PROPRIEDADE_RURAL, O.ID_PROPRIEDADE_RURAL) "
          "WHERE L.ID_LOTE_ABATE = :L",
      {{"L", vId}});
  if (l.IsEmpty()) return nullptr;
  const controlpoint::TVagaLote vaga = controlpoint::TVagaLote::De(l);
  json out = {{"id", id},
              {"numero", Texto(vaga.numeroLote)},
              {"sequencia", InteiroOuNulo(vaga.sequenciaLote)},
              {"data", DataOuNulo(l.FieldValue(5))},
              {"destino", TextoOuNulo(l.FieldValue(6))},
              {"empresa", {{"codigo", Inteiro(l.FieldValue(7))}, {"nome", Texto(l.FieldValue(8))}}},
              {"ordem", TextoOuNulo(l.FieldValue(9))},
              {"fornecedor", TextoOuNulo(l.FieldValue(10))},
              {"propriedade", TextoOuNulo(l.FieldValue(11))},
              {"cabecas", vaga.cabecas},
              {"registrados", vaga.abatidos},
              {"completo", vaga.Completo()},
              {"aguarda", vaga.Aguarda()}};

  const DataSet r = c_.Query(
      "SELECT R.ID_REGISTRO_ABATE, R.SEQUENCIA_ABATE, R.NUMERO_BRINCO, R.RESULTADO_CLASSIFICACAO, R.DATA_HORA_REGISTRO, "
      "R.ESTACAO, D.NUMERO_DIA, R.DATA_ABATE FROM MORVA_PEC.REGISTRO_ABATE R LEFT JOIN MORVA_PEC.DIA D ON D.ID_DIA = R.ID_DIA "
      "WHERE R.ID_LOTE_ABATE = :L ORDER BY R.SEQUENCIA_ABATE, R.ID_REGISTRO_ABATE",
      {{"L", vId}});
  json animais = json::array();
  // From record id to position in animais, so that the anomalies of the whole lot can be read with
  // one query and spread over the animals.
  std::map<int64_t, size_t> porId;
  for (int i = 0; i < r.RecordCount(); ++i) {
    porId[Inteiro(r.ValueAt(i, 0))] = animais.size();
    animais.push_back({{"id", Inteiro(r.ValueAt(i, 0))},
                       {"sequencia", InteiroOuNulo(r.ValueAt(i, 1))},
                       {"brinco", TextoOuNulo(r.ValueAt(i, 2))},
                       {"resultado", TextoOuNulo(r.ValueAt(i, 3))},
                       {"hora", HoraOuNulo(r.ValueAt(i, 4))},
                       {"estacao", TextoOuNulo(r.ValueAt(i, 5))},
                       {"documento", TextoOuNulo(r.ValueAt(i, 6))},
                       {"data", DataOuNulo(r.ValueAt(i, 7))},
                       {"anomalias", json::array()}});
  }
  const DataSet h = c_.Query(
      "SELECT H.ID_REGISTRO_ABATE, H.MOTIVO_DESCLASSIFICACAO, H.PONTO_CONTROLE FROM MORVA_PEC.REGISTRO_ABATE R "
      "JOIN MORVA_PEC.HISTORICO_ANOMALIA H ON H.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE WHERE R.ID_LOTE_ABATE = :L "
      "ORDER BY H.ID_HISTORICO_ANOMALIA",
      {{"L", vId}});
  int64_t comAnomalia = 0;
  for (int i = 0; i < h.RecordCount(); ++i) {
    const auto it = porId.find(Inteiro(h.ValueAt(i, 0)));
    // The two queries run one after the other, so an anomaly may belong to a record saved in
    // between, which is not in the list.
    if (it == porId.end()) continue;
    json& lista = animais[it->second]["anomalias"];
    // Counts animals, not anomalies: only the first row of each finds its list empty, so an animal
    // with three anomalies adds 1.
    if (lista.empty()) ++comAnomalia;
    // The control point follows the reason in brackets, and is left out when null.
    lista.push_back(Texto(h.ValueAt(i, 1)) + (h.ValueAt(i, 2).IsNull() ? "" : " (" + Texto(h.ValueAt(i, 2)) + ")"));
  }
  // This copies the array, so it has to come after the anomalies have been filled in.
  out["animais"] = animais;
  out["animaisComAnomalia"] = comAnomalia;

  // The lot's documents no record has taken yet (the documents that belong to a lot: the
  // control point's one definition).
  const DataSet d = c_.Query(std::string("SELECT D.NUMERO_DIA, D.SEXO, G.NUMERO_GTA ") +
                                 controlpoint::TConsultasAnimal::kDocumento + " WHERE " +
                                 controlpoint::TConsultasAnimal::PertenceAoLote(":LOTE") +
                                 " AND NOT EXISTS (SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA) "
                                 "ORDER BY D.NUMERO_DIA",
                             {{"LOTE", vId}});
  // The NOT EXISTS test looks at all records, not just this lot's, so a document used by an animal
  // of another lot is not waiting either. The array is empty when every document has been taken.
  json aguardando = json::array();
  for (int i = 0; i < d.RecordCount(); ++i)
    aguardando.push_back({{"numero", Texto(d.ValueAt(i, 0))},
                          {"sexo", TextoOuNulo(d.ValueAt(i, 1))},
                          {"gta", TextoOuNulo(d.ValueAt(i, 2))}});
  out["documentosAguardando"] = aguardando;
  return out;
}

}  // namespace morva::painel
