#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/DataSet.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

namespace morva::controlpoint {

// The named queries of documents, slaughter records and the animal's classification lists.
// Each runs one statement; database errors reach the caller unchanged.
class TConsultasAnimal {
 public:
  explicit TConsultasAnimal(db::Connection& c) : c_(c) {}

  // (name, statement) of every look-up an ear-tag, badge or RFID reading makes: each must be
  // served by an index, also with a year of data.
  static const std::vector<std::pair<std::string, std::string>>& ConsultasDeLeitura();

  // The one definition of the documents that belong to a lot: kDocumento joins a document D
  // to its GTA G, reception R, order O and the order company's parameters P; PertenceAoLote
  // is the condition that D belongs to lot `lote` (an SQL expression: a column or :PARAM).
  static const char* const kDocumento;
  static std::string PertenceAoLote(const std::string& lote);

  // The lot's document with that number (whole, or its SISBOV part).
  DataSet Q_VerificaDia(const std::string& dia, const Value& lote);
  // The lots of the date the document (whole number or SISBOV part) belongs to, in schedule
  // order: ID_DIA, the lot rule's columns (TConsultasLote::ColunasVagaLote()) and REGISTRADO
  // (the document's records of the date).
  static db::QueryItem LotesDoDocumento(const std::string& dia, const DateTime& data);
  // Unregistered documents of any order whose SISBOV part is `sisbov` (characters 8 to 13 of
  // a 14-character number, 10 to 15 of a 16-character one), those of the most recent
  // slaughter date first: NUMERO_DIA, QTDE_DATA (candidates sharing that date).
  DataSet Q_14Digitos(const std::string& sisbov);
  // Unregistered documents of the company's orders of the date with that SISBOV part:
  // NUMERO_DIA, QUANTIDADE (matches).
  DataSet Q_SISBOV(const std::string& sisbov, const DateTime& data, const Value& empresa);
  // The same among the documents received through the lot's pens: NUMERO_DIA.
  DataSet Q_SISBOVLote(const std::string& sisbov, const Value& lote);
  // The classification recorded at the lot's pen for the document (whole number or SISBOV
  // part): ID_DIA, SEXO, CODIGO_IDADE, IDADE_MESES, ID_RACA, ID_IDADE, DESCRICAO_RACA.
  DataSet Q_VerificaDiaCurral(const std::string& dia, const Value& lote);
  // The band of a number of months (`porMeses`) or of a band code.
  DataSet Q_Idade(bool porMeses, const Value& valor);
  // Records of the date: by ear-tag number in the lot (acronym identifications excluded) or by
  // document; ID_REGISTRO_ABATE rows.
  DataSet Q_RegistroAbatePorBrinco(const std::string& numero, const DateTime& data, const Value& lote);
  DataSet Q_RegistroAbatePorDia(const Value& idDia, const DateTime& data);
  // Reads as items to send together (db::Connection::QueryAll): the same as the Q_ of their
  // name (IdadePorMeses: Q_Idade by months).
  static db::QueryItem VerificaDia(const std::string& dia, const Value& lote);
  static db::QueryItem VerificaDiaCurral(const std::string& dia, const Value& lote);
  static db::QueryItem IdadePorMeses(const Value& meses);
  static db::QueryItem DesclassificacaoLinhas(const Value& lote, const Value& idDia, const std::string& siglaDestino);
  static db::QueryItem RegistroAbatePorBrinco(const std::string& numero, const DateTime& data, const Value& lote);
  static db::QueryItem RegistroAbatePorDia(const Value& idDia, const DateTime& data);
  // The document's and its GTA's recorded reasons that disqualify for the destination:
  // MOTIVO, RESULTADO_CLASSIFICACAO, DESCRICAO per inner row.
  DataSet Q_DesclassificacaoLinhas(const Value& lote, const Value& idDia, const std::string& siglaDestino);
  DataSet Q_VerificaCracha(const std::string& cracha, const DateTime& data);
  DataSet Q_VerificaIdentificadorRFIDLote(const Value& lote, const Value& tag);
  // QTD_MACHO, QTD_FEMEA: the lot's records by sex.
  DataSet Q_FaixaAnimaisAbatidos(const Value& lote);
  // ID_GENERO of the groups allowed for the band (0: any) and gender row (0: any).
  DataSet Q_ValidaIdadeGenero(const Value& idIdade, const Value& idEspecie);
  // The company's records of the date for the generated-sequences grid, newest first.
  DataSet Q_SequenciaGerada(int64_t empresa, const DateTime& data);
  // The rows of Q_SequenciaGerada whose record id is above `ultimoId`, newest first.
  DataSet Q_SequenciaGeradaApos(int64_t empresa, const DateTime& data, const Value& ultimoId);
  // The slaughter record; raises the database's error.
  void Q_InsereRegistro(const db::Params& p);
  // The record and its anomaly rows, in the open transaction; raises the database's error.
  void Q_ExcluiRegistro(const Value& idRegistroAbate);
  // One anomaly row, unless the record has one for that reason at that point already.
  void Q_AuxiliarUpd(const Value& idRegistroAbate, const std::string& motivo, const std::string& ponto,
                     const std::string& resultado);

 private:
  db::Connection& c_;
};

}  // namespace morva::controlpoint
