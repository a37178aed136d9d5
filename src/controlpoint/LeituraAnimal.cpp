// The ear-tag reading: which lot, which document, whether it was read before, and what the
// document and the pen say about the animal.
#include "controlpoint/LeituraAnimal.h"

#include "controlpoint/ConsultasAnimal.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"
#include "platform/db/Connection.h"

namespace morva::controlpoint {

namespace {

using Resultado = TAnimalLido::Resultado;

TAnimalLido Aviso(const std::string& mensagem, TCorMensagem cor, int passo = 0) {
  TAnimalLido a;
  a.resultado = Resultado::Aviso;
  a.mensagem = mensagem;
  a.cor = cor;
  a.passo = passo;
  return a;
}

// `passo`: the ear-tag step for a number to read again (0: the step stays).
TAnimalLido Recusa(const std::string& mensagem, int passo = 0) {
  TAnimalLido a = Aviso(mensagem, TCorMensagem::Vermelha, passo);
  a.resultado = Resultado::Recusa;
  return a;
}

Value Coluna(const DataSet& q, const char* nome) { return q.IsEmpty() ? Value::Null() : q.FieldValue(nome); }

}  // namespace

TAnimalLido TLeituraAnimal::LeBrinco(const TEntradaLeitura& e) {
  if (!e.lote) return Aviso("Selecione o Lote para informar o Brinco!", TCorMensagem::Vermelha);
  if (e.lote->Completo()) return Aviso("Lote Esgotado !", TCorMensagem::Vermelha);
  const std::string& numero = e.numero;
  if (Trim(numero) == "?" || Trim(numero).empty())
    return Aviso("Informe o Número do BRINCO antes!", TCorMensagem::Branca, passo::Brinco);
  const Value& lote = e.lote->idLoteAbate;
  const bool sigla = e.siglas.Contem(numero);

  // What depends on nothing read: the document in the lot, the lots of the date that have it,
  // the pen's classification, and a record of the number in the lot.
  std::vector<db::QueryItem> leituras{TConsultasAnimal::VerificaDia(numero, lote),
                                      TConsultasAnimal::VerificaDiaCurral(numero, lote),
                                      TConsultasAnimal::RegistroAbatePorBrinco(numero, e.dataAbate, lote)};
  if (!sigla) leituras.push_back(TConsultasAnimal::LotesDoDocumento(numero, e.dataAbate));
  const std::vector<DataSet> lidas = c_.QueryAll(leituras);
  const DataSet& dia = lidas[0];

  // A number that is no document of this lot may be another lot's document: never an animal
  // without document then.
  if (dia.IsEmpty() && !sigla && !lidas[3].IsEmpty()) {
    const DataSet& q = lidas[3];
    for (int i = 0; i < q.RecordCount(); ++i)
      if (q.ValueAt(i, q.FieldIndex("REGISTRADO")).ToInt64() > 0) return Recusa("Brinco já foi lido");
    const TLoteDoAnimal regra = LoteQueRecebe(e.lote, TVagaLote::Todas(q), e.escala);
    if (!regra.Recebe()) return Recusa(regra.MensagemDocumento(), passo::Brinco);
  }

  TAnimalLido a;
  a.resultado = Resultado::Identificado;
  a.numero = numero;
  a.sigla = sigla;
  a.curral = lidas[1];
  TDia& d = a.documento;
  d.idDIA = Coluna(dia, "ID_DIA");
  d.sexo.value = Coluna(dia, "SEXO");
  d.idade.meses = Coluna(dia, "IDADE_MESES");
  d.Raca.idRaca = Coluna(dia, "ID_RACA");
  d.Raca.descricao = Coluna(dia, "DESCRICAO_RACA");

  if (!Presente(d.idDIA)) {
    if (!lidas[2].IsEmpty()) return Recusa("Brinco já foi lido");
    const TSiglaRastreabilidade& s = e.siglas;
    if (!sigla) {
      a.mensagem = "D.I.A. Não Localizado!";
      a.cor = TCorMensagem::Atual;
    } else {
      a.cor = TCorMensagem::Branca;
      a.mensagem = numero == s.SB_EX ? "Animal sem Brinco - Exportável!"
                   : numero == s.SB  ? "Animal Sem Brinco!"
                                     : "Animal Não Rastreado!";
    }
    return a;
  }

  // The document's: a record of the date, its reasons, its age band.
  std::vector<db::QueryItem> doDocumento{TConsultasAnimal::RegistroAbatePorDia(d.idDIA, e.dataAbate),
                                         TConsultasAnimal::DesclassificacaoLinhas(lote, d.idDIA, e.siglaDestino)};
  if (Presente(d.idade.meses)) doDocumento.push_back(TConsultasAnimal::IdadePorMeses(d.idade.meses));
  const std::vector<DataSet> doc = c_.QueryAll(doDocumento);
  if (!doc[0].IsEmpty()) return Recusa("Brinco já foi lido");
  if (doc.size() > 2) {
    d.idade.idFaixa = Coluna(doc[2], "ID_IDADE");
    d.idade.codigoFaixa = Coluna(doc[2], "CODIGO_IDADE");
  }
  const DataSet& motivos = doc[1];
  if (motivos.IsEmpty()) {
    a.mensagem = "Brinco OK";
    a.cor = TCorMensagem::Branca;
    return a;
  }
  std::string descricao;
  for (int i = 0; i < motivos.RecordCount(); ++i) {
    descricao += (i ? "," : "") + motivos.TextAt(i, motivos.FieldIndex("DESCRICAO"));
    TAnomaliaItem item;
    item.siglaMotivo = motivos.TextAt(i, motivos.FieldIndex("MOTIVO"));
    item.resultadoClassificacao = motivos.TextAt(i, motivos.FieldIndex("RESULTADO_CLASSIFICACAO"));
    a.preAbate.push_back(item);
  }
  a.desclassificadoPreAbate = true;
  a.mensagem = utf8::Encode(utf8::Decode(descricao).substr(0, 100));
  a.cor = TCorMensagem::Vermelha;
  return a;
}

std::string TLeituraAnimal::ChecaRFID(const Value& idLoteAbate, const Value& tag) {
  return TConsultasAnimal(c_).Q_VerificaIdentificadorRFIDLote(idLoteAbate, tag).IsEmpty() ? "" : kRFIDLido;
}

}  // namespace morva::controlpoint
