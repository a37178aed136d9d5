// Identification of the animal: ear tag, badge, RFID tag, and clearing the previous animal.
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/Utilitarios.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"
#include "platform/forms/ScreenServices.h"
#include "ui/MostraAviso.h"

namespace morva::controlpoint {

using namespace forms;

// An empty result abandons the reading: the notice about an ambiguous SISBOV part was shown
// and nothing else is to happen.
std::string TF_PontoControleRastreabilidade1::ResolveNumeroBrinco(const std::string& texto) {
  const std::string t = Trim(texto);
  // Only the ear tag step resolves signs and short numbers; a reading for another step goes back
  // merely trimmed.
  if (operacaoTela.atalhoAcionado != passo::Brinco) return t;
  const TSiglaRastreabilidade& s = SiglaRastreabilidade;
  // `t` is already trimmed, so this matches only when something follows the blank: "SB 123" yields
  // the sign alone and the rest is dropped.
  if (t.compare(0, 3, "SB ") == 0) return s.SB;
  // The next two checks compare the first 5 and the first 2 bytes with the configured sign.
  // Whatever follows the sign in the reading is dropped.
  if (!s.SB_EX.empty() && t.substr(0, 5) == s.SB_EX) return s.SB_EX;
  if (!s.NR.empty() && t.substr(0, 2) == s.NR) return s.NR;
  std::string resultado = t;
  // Six characters are taken as part of a longer number and looked up. Q_14Digitos goes first, and
  // more than one match there stops the reading. Only when it finds nothing is Q_SISBOV asked,
  // where several matches are narrowed by the current lot instead.
  if (utf8::Decode(t).size() == 6) {
    const DataSet q14 = animal_.Q_14Digitos(t);
    if (!q14.IsEmpty()) {
      if (q14.FieldValue("QTDE_DATA").ToInt64() > 1) {
        ui::MostraAviso("Operação não permitida! \rIdentificado mais de um brinco com o número informado.\rInforme o "
                    "brinco inteiro.",
                    15, false);
        return "";
      }
      resultado = q14.FieldValue("NUMERO_DIA").ToText();
    } else {
      const DataSet dia = animal_.Q_SISBOV(t, DataAbate(), Parametros.defaultCompany);
      if (!dia.IsEmpty()) {
        resultado = dia.FieldValue("NUMERO_DIA").ToText();
        if (dia.FieldValue("QUANTIDADE").ToInt64() > 1) {
          const DataSet lote = animal_.Q_SISBOVLote(t, RegistroAbate.idLoteAbate);
          // When the lot has no match either, the number from Q_SISBOV's result stays.
          if (!lote.IsEmpty()) resultado = lote.FieldValue("NUMERO_DIA").ToText();
        }
      }
    }
  }
  // Applies to a number typed whole as well as to one found by the queries: 15 characters become
  // 16 with a leading zero.
  if (utf8::Decode(resultado).size() == 15) resultado = "0" + resultado;
  return resultado;
}

// Gathers what the reading needs from the screen into one value, so `leitura_` works from a
// snapshot. The lot and the date are those shown at the moment of the call.
TEntradaLeitura TF_PontoControleRastreabilidade1::EntradaLeitura(const std::string& numero) const {
  TEntradaLeitura e;
  e.numero = numero;
  e.dataAbate = DataAbate();
  e.lote = VagaDaTela();
  e.escala = Igual(Parametros.utilizaSeqLoteAutomatica, 1);
  e.siglaDestino = TextoDe(RegistroAbate.destino.siglaDestinoAbate);
  e.siglas = SiglaRastreabilidade;
  return e;
}

// The previous animal is cleared first, because PintaLeitura fills the same fields and flags.
// AcompanhaEscala must come before EntradaLeitura, which takes the lot from the screen. After the
// clearing `leuBrinco` is false, and it turns true only if PintaLeitura reaches an identified
// animal.
void TF_PontoControleRastreabilidade1::LeBrinco(const std::string& numero) {
  LimpaDadosAnimal();
  pnlAguardandoBrinco.visible = false;
  if (operacaoTela.selecionouLoteAbate && Igual(Parametros.utilizaSeqLoteAutomatica, 1)) AcompanhaEscala();
  PintaLeitura(leitura_.LeBrinco(EntradaLeitura(numero)));
  AtualizaIndicadores();
  AtualizaBotaoConfirma();
  CarregaLinhaAbate();
}

// Has three outcomes. A refusal clears the animal and shows "?"; an unidentified reading only
// shows its message; an identified animal fills the record and the fields. The first two return
// before `leuBrinco` is set.
void TF_PontoControleRastreabilidade1::PintaLeitura(const TAnimalLido& lido) {
  auto mensagem = [this, &lido] {
    if (lido.cor == TCorMensagem::Atual) lblMensagem.caption = lido.mensagem;
    else Mensagem(lido.mensagem, lido.cor == TCorMensagem::Vermelha ? colors::Red : colors::White);
  };
  if (lido.resultado == TAnimalLido::Resultado::Recusa) {
    RecusaLeitura(lido.mensagem);
    // Set after RecusaLeitura. A zero `passo` leaves the current step as it was, here and in the
    // unidentified case below.
    if (lido.passo) operacaoTela.atalhoAcionado = lido.passo;
    return;
  }
  if (!lido.Identificado()) {
    if (lido.passo) operacaoTela.atalhoAcionado = lido.passo;
    mensagem();
    return;
  }
  TRegistroAbate& r = RegistroAbate;
  const TDia& d = lido.documento;
  r.DIA.idDIA = d.idDIA;
  r.DIA.sexo.value = d.sexo.value;
  r.DIA.idade.meses = d.idade.meses;
  r.DIA.Raca = d.Raca;
  if (Presente(d.idade.meses)) {
    r.DIA.idade.idFaixa = d.idade.idFaixa;
    r.DIA.idade.codigoFaixa = d.idade.codigoFaixa;
    // Months outside every band: the genders of any band. A new animal reads the list anew.
    generosListados_.reset();
    ListaGenerosDaFaixa(r.DIA.idade.idFaixa, false);
    CarregaGeneros();
  }
  r.numeroBrinco = Value(lido.numero);
  // For a sign, the document's values stay in `DIA` only. The record's own sex, age and breed, and
  // their fields, are left as they are, which fits LimpaDadosAnimal keeping them from one sign to
  // the next.
  if (!lido.sigla) {
    r.sexo = r.DIA.sexo;
    r.idade.idFaixa = r.DIA.idade.idFaixa;
    r.idade.codigoFaixa = r.DIA.idade.codigoFaixa;
    r.idade.meses = r.DIA.idade.meses;
    r.raca = r.DIA.Raca;
    edtIdade.SetText(r.idade.codigoFaixa.ToText());
    lblDescricaoIdadeMeses.caption = Presente(r.idade.meses) ? r.idade.meses.ToText() + " meses" : "";
    edtSexo.SetText(r.sexo.value.ToText());
    dblkRaca.SetKeyValue(r.DIA.Raca.idRaca);
    DBLkGenero.SetKeyValue(r.especie.idEspecieGado);
  }
  TAnomalia& a = r.anomalias;
  // With no document id the animal still counts as read, but the document, sex, age and breed
  // anomalies are all flagged at once.
  if (!Presente(d.idDIA))
    a.DIA.desclassificado = a.sexo.desclassificado = a.idade.desclassificado = a.raca.desclassificado = true;
  if (lido.desclassificadoPreAbate) {
    a.preAbate = lido.preAbate;
    a.desclassificadoPreAbate = true;
  }
  operacaoTela.leuBrinco = true;
  mensagem();
  // The pen's record is applied before the sex and gender checks, so these run after any value it
  // has replaced. It compares against `RegistroAbate.DIA`, which therefore has to be filled by
  // this point.
  AplicaRegistroCurral(lido.curral);
  ValidaSexo();
  ConfirmaGenero();
}

// An animal already registered: refused, and its fields no longer look like an animal read.
void TF_PontoControleRastreabilidade1::RecusaBrincoLido() { RecusaLeitura("Brinco já foi lido"); }

// Clearing comes first, since the "?" and the red message must be what remains on the screen.
// ValidaNumeroDigitado treats that "?" as no number, so confirming the field again cannot send it
// as a reading.
void TF_PontoControleRastreabilidade1::RecusaLeitura(const std::string& mensagem) {
  LimpaDadosAnimal();
  edtBrinco.SetText("?");
  operacaoTela.leuBrinco = false;
  Mensagem(mensagem, colors::Red);
}

// The classification recorded at the lot's pen wins over the document's where they differ:
// the field shows the pen's value and its check runs again.
void TF_PontoControleRastreabilidade1::AplicaRegistroCurral(const DataSet& rc) {
  if (rc.IsEmpty()) return;
  const TDia& d = RegistroAbate.DIA;
  if (!(rc.FieldValue("SEXO") == d.sexo.value)) {
    edtSexo.SetText(rc.FieldValue("SEXO").ToText());
    ExecutaAtalho();
  }
  // The comparison uses the band's id, while the field takes the band's code. ValidaFaixaIdade
  // runs before ExecutaAtalho, as ValidaRaca does for the breed below.
  if (!(rc.FieldValue("ID_IDADE") == d.idade.idFaixa)) {
    edtIdade.SetText(rc.FieldValue("CODIGO_IDADE").ToText());
    ValidaFaixaIdade();
    ExecutaAtalho();
  }
  if (!(rc.FieldValue("ID_RACA") == d.Raca.idRaca)) {
    dblkRaca.SetKeyValue(rc.FieldValue("ID_RACA"));
    ValidaRaca();
    ExecutaAtalho();
  }
}

// Needs an ear tag read first, otherwise it sends the operator back to that step. With
// identification method "E" no number is checked or stored and the step moves on to sex. With
// other methods a number already used is refused and the step does not change, so another badge
// can be read at once.
void TF_PontoControleRastreabilidade1::LeCracha(const std::string& numero) {
  TOperacao& op = operacaoTela;
  op.leuCracha = false;
  if (!op.leuBrinco) {
    DesativaCampos();
    AtualizaIndicadores();
    op.atalhoAcionado = passo::Brinco;
    Mensagem("Informe o BRINCO para poder continuar!", colors::White);
  } else if (!IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E")) {
    // Use is checked per slaughter date, so the same badge is accepted again on another date.
    const bool usado = !animal_.Q_VerificaCracha(numero, DataAbate()).IsEmpty();
    op.leuCracha = !usado;
    if (usado) {
      RegistroAbate.numeroCracha = Value::Null();
      lblMensagem.caption = "Crachá já lido nesta data de abate (" + DataAbate().ToDateText() + ") !";
    } else {
      RegistroAbate.numeroCracha = Value(numero);
      DesativaCampos();
      AtualizaIndicadores();
      op.atalhoAcionado = passo::Sexo;
    }
  } else {
    DesativaCampos();
    AtualizaIndicadores();
    op.atalhoAcionado = passo::Sexo;
  }
  AtualizaBotaoConfirma();
}

// Typed numbers join the path of scanned ones through ProcessaLeitura. The trimmed copy serves
// only the checks; the field's text is passed on as typed. An ear tag with a non-digit, such as
// "12A", is refused unless the configured signs contain it. At any other step nothing happens.
void TF_PontoControleRastreabilidade1::ValidaNumeroDigitado() {
  const std::string t = Trim(operacaoTela.atalhoAcionado == passo::Cracha ? edtCracha.Text() : edtBrinco.Text());
  if (operacaoTela.atalhoAcionado == passo::Brinco) {
    if (t == "?" || t.empty() || (ContemNaoNumerico(t) && !SiglaRastreabilidade.Contem(t))) {
      operacaoTela.atalhoAcionado = passo::Brinco;
      Mensagem("NÚMERO DO BRINCO INVÁLIDO!", colors::White);
    } else {
      ProcessaLeitura(edtBrinco.Text());
    }
  } else if (operacaoTela.atalhoAcionado == passo::Cracha) {
    if (t == "?" || t.empty()) {
      operacaoTela.atalhoAcionado = passo::Cracha;
      Mensagem("NÚMERO DO CRACHÁ INVÁLIDO!", colors::White);
    } else {
      ProcessaLeitura(edtCracha.Text());
    }
  }
}

std::string TF_PontoControleRastreabilidade1::NormalizaTagRFID(const std::string& texto) {
  // A reader's frame of 34 characters or more carries the tag from its 8th character; any
  // other reading is the tag itself, whole (one longer than its field is refused, not cut).
  const std::u32string t = utf8::Decode(Trim(texto));
  // Index 7 is the 8th character, so the tag is characters 8 to 22 of the frame. Counting is done
  // on decoded characters and not on bytes.
  if (t.size() >= 34) return utf8::Encode(t.substr(7, 15));
  return utf8::Encode(t);
}

// Checks the tag already placed in RegistroAbate, so the caller must store it there first. Each
// call begins by undoing the error state and colours of the previous one. An empty text from
// ChecaRFID means accepted; with the second reader off there is no check at all.
bool TF_PontoControleRastreabilidade1::ValidaIdentificadorRFID() {
  TOperacao& op = operacaoTela;
  op.erroLeituraRFID = false;
  pnlEdtRFID.color = edtIdentificadorRFID.color = colors::BtnFace;
  edtIdentificadorRFID.font.color = colors::Blue;
  if (parametroPeriferico.AtivaLeitor2 != 1) return true;
  const std::string recusa = leitura_.ChecaRFID(RegistroAbate.idLoteAbate, RegistroAbate.tagRFID);
  if (recusa.empty()) return true;
  Mensagem(recusa, colors::White);
  op.erroLeituraRFID = true;
  pnlEdtRFID.color = edtIdentificadorRFID.color = colors::Red;
  edtIdentificadorRFID.font.color = colors::White;
  // A refused tag is taken off the record so that it cannot be saved with the animal.
  RegistroAbate.tagRFID = Value::Null();
  TimerLimpaMensagem.enabled = true;
  AtualizaBotaoConfirma();
  return false;
}

// Separate from LimpaDadosAnimal, which does not touch the RFID tag: a caller that wants both
// cleared has to call both.
void TF_PontoControleRastreabilidade1::LimpaIdentificadorRFID() {
  RegistroAbate.tagRFID = Value::Null();
  edtIdentificadorRFID.SetText("?");
  operacaoTela.erroLeituraRFID = false;
}

// Empties the record for the next animal in two parts: the classification, which may be kept, and
// the document id, anomalies and read flag, which are reset in either case.
void TF_PontoControleRastreabilidade1::LimpaDadosAnimal() {
  TRegistroAbate& r = RegistroAbate;
  generosListados_.reset();
  r.idRegistroAbate = r.resultadoClassificacao = r.idLinhaAbate = Value::Null();
  // The classification is kept only when `vDIAOld` is one of the signs and the parameter is not 1.
  // After an ordinary number it is always cleared; after a sign, a parameter of 1 clears it and 0
  // or null keeps it.
  if (!(SiglaRastreabilidade.Contem(vDIAOld) && !Igual(Parametros.limpa_brinco_primeiro_ponto, 1))) {
    r.numeroBrinco = Value::Null();
    r.sexo.value = Value::Null();
    r.idade = TIdade{Value::Null(), Value::Null(), Value::Null(), Value::Null(), Value::Null()};
    r.raca = TRaca{Value::Null(), Value::Null()};
    r.DIA.idade.idFaixa = r.DIA.idade.codigoFaixa = r.DIA.idade.meses = Value::Null();
    r.DIA.Raca = TRaca{Value::Null(), Value::Null()};
    r.DIA.sexo.value = Value::Null();
    for (TLookupList* l : {&dblkRaca, &DBLkGenero, &dblkCarimbo, &DBLkTipificacao, &DBLkQualidade}) l->Clear();
    edtCracha.SetText("?");
    edtSexo.SetText("");
    edtIdade.SetText("");
    lblDescricaoIdadeMeses.caption.clear();
  }
  dblkDesclassificacao.ClearItems();
  r.DIA.idDIA = Value::Null();
  TAnomalia& a = r.anomalias;
  a.desclassificadoPreAbate = a.desclassificadoCanaleta = false;
  for (TAnomaliaItem* i : {&a.DIA, &a.sexo, &a.idade, &a.raca, &a.cronologia, &a.sexoRecebimento})
    i->desclassificado = false;
  // LeCracha refuses to go on while this is false, so a badge cannot be tied to the animal just
  // cleared.
  operacaoTela.leuBrinco = false;
}

}  // namespace morva::controlpoint
