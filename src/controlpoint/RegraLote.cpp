/*
 * Decides whether a lot is full and which lot may take the next animal. Rows become TVagaLote
 * records through Todas and De, LoteQueRecebe weighs the active lot against the lots of the
 * animal's document, and MensagemDocumento words the refusal from the result. No state is kept
 * between calls.
 */
#include "controlpoint/RegraLote.h"

#include "controlpoint/EstadoPontoControle.h"

namespace morva::controlpoint {

// Passing the head count is full too: 40 of 40 and 41 of 40 are full, 39 of 40 is not.
bool LoteCompleto(int64_t abatidos, int64_t cabecas) { return abatidos >= cabecas; }

bool LoteCompleto(const Value& abatidos, const Value& cabecas) {
  if (!Presente(abatidos) || !Presente(cabecas)) return false;
  return abatidos.ToDecimal().Compare(cabecas.ToDecimal()) >= 0;
}

bool LoteEscolhido(const Value& idLoteAbate) {
  if (!Presente(idLoteAbate) || TextoDe(idLoteAbate).empty()) return false;
  // An id that cannot be read as a number still names a lot; among non-empty ids only a numeric 0
  // means none.
  try {
    return idLoteAbate.ToDouble() != 0;
  } catch (...) {
    return true;
  }
}

TVagaLote TVagaLote::De(const DataSet& q, int linha) {
  auto col = [&](const char* nome) { return q.ValueAt(linha, q.FieldIndex(nome)); };
  auto inteiro = [&](const char* nome) {
    const Value v = col(nome);
    return Presente(v) ? v.ToInt64() : 0;
  };
  TVagaLote v;
  v.idLoteAbate = col("ID_LOTE_ABATE");
  v.numeroLote = col("NUMERO_LOTE");
  v.sequenciaLote = col("SEQUENCIA_LOTE");
  v.cabecas = inteiro("QUANTIDADE_CABECAS");
  v.abatidos = inteiro("QUANTIDADE_CABECAS_ABATIDAS");
  return v;
}

std::vector<TVagaLote> TVagaLote::Todas(const DataSet& q) {
  std::vector<TVagaLote> lotes;
  for (int i = 0; i < q.RecordCount(); ++i) lotes.push_back(De(q, i));
  return lotes;
}

TLoteDoAnimal LoteQueRecebe(const std::optional<TVagaLote>& atual, const std::vector<TVagaLote>& lotesDoDocumento,
                            bool escala) {
  using Caso = TLoteDoAnimal::Caso;
  TLoteDoAnimal r;
  if (!atual) return r;
  r.lote = *atual;
  // Tested before the document, so a full active lot is reported as full even when the document
  // belongs elsewhere.
  if (atual->Completo()) {
    r.caso = Caso::Completo;
    return r;
  }
  // No lots for the document means nothing to contradict the active lot, so it takes the animal.
  if (lotesDoDocumento.empty()) {
    r.caso = Caso::Recebe;
    return r;
  }
  for (const TVagaLote& l : lotesDoDocumento)
    if (l.idLoteAbate == atual->idLoteAbate) {
      r.caso = Caso::Recebe;
      return r;
    }
  // The document is another lot's: the first of its lots with room speaks for it.
  r.documento = lotesDoDocumento.front();
  for (const TVagaLote& l : lotesDoDocumento)
    if (!l.Completo()) {
      r.documento = l;
      break;
    }
  // An absent sequence on either side makes this false. With the active lot at 3, a document lot
  // at 5 is later and one at 2 is not.
  const bool seguinte = Presente(r.documento.sequenciaLote) && Presente(atual->sequenciaLote) &&
                        r.documento.sequenciaLote.ToDecimal().Compare(atual->sequenciaLote.ToDecimal()) > 0;
  // Fullness wins over the schedule: a later lot that is full gives DocumentoDeLoteCompleto.
  r.caso = r.documento.Completo()  ? Caso::DocumentoDeLoteCompleto
           : escala && seguinte    ? Caso::DocumentoDeLoteSeguinte
                                   : Caso::DocumentoDeOutroLote;
  return r;
}

std::string TLoteDoAnimal::MensagemDocumento() const {
  const std::string doc = "D.I.A. do Lote " + TextoDe(documento.numeroLote) + " - ";
  switch (caso) {
    case Caso::DocumentoDeLoteCompleto:
      return doc + "lote completo!";
    case Caso::DocumentoDeLoteSeguinte: {
      // At least 1 when the result came from LoteQueRecebe, which has already turned away a full
      // `lote`; 39 of 40 gives "1 animal!".
      const int64_t n = lote.Aguarda();
      return doc + "o Lote " + TextoDe(lote.numeroLote) + " ainda aguarda " + std::to_string(n) +
             (n == 1 ? " animal!" : " animais!");
    }
    case Caso::DocumentoDeOutroLote:
      return doc + "não é do Lote " + TextoDe(lote.numeroLote) + "!";
    default:
      return "";
  }
}

}  // namespace morva::controlpoint
