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
  if (operacaoTela.atalhoAcionado != passo::Brinco) return t;
  const TSiglaRastreabilidade& s = SiglaRastreabilidade;
  if (t.compare(0, 3, "SB ") == 0) return s.SB;
  if (!s.SB_EX.empty() && t.substr(0, 5) == s.SB_EX) return s.SB_EX;
  if (!s.NR.empty() && t.substr(0, 2) == s.NR) return s.NR;
  std::string resultado = t;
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
          if (!lote.IsEmpty()) resultado = lote.FieldValue("NUMERO_DIA").ToText();
        }
      }
    }
  }
  if (utf8::Decode(resultado).size() == 15) resultado = "0" + resultado;
  return resultado;
}

void TF_PontoControleRastreabilidade1::LeBrinco(const std::string& numero) {
  TRegistroAbate& r = RegistroAbate;
  TOperacao& op = operacaoTela;
  LimpaDadosAnimal();
  pnlAguardandoBrinco.visible = false;
  const std::string n = Trim(numero);
  if (op.selecionouLoteAbate && Igual(Parametros.utilizaSeqLoteAutomatica, 1)) AcompanhaEscala();
  if (!op.selecionouLoteAbate) {
    Mensagem("Selecione o Lote para informar o Brinco!", colors::Red);
  } else if (LoteEsgotado()) {
    Mensagem("Lote Esgotado !", colors::Red);
  } else if (n == "?" || n.empty()) {
    op.atalhoAcionado = passo::Brinco;
    Mensagem("Informe o Número do BRINCO antes!", colors::White);
  } else {
    bool jaLido = false;
    const DataSet dia = animal_.Q_VerificaDia(numero, r.idLoteAbate);
    auto col = [&dia](const char* nome) { return dia.IsEmpty() ? Value::Null() : dia.FieldValue(nome); };
    r.DIA.idDIA = col("ID_DIA");
    r.DIA.sexo.value = col("SEXO");
    r.DIA.idade.meses = col("IDADE_MESES");
    r.DIA.Raca.idRaca = col("ID_RACA");
    r.DIA.Raca.descricao = col("DESCRICAO_RACA");
    if (Presente(r.DIA.idade.meses)) {
      const DataSet faixa = animal_.Q_Idade(true, r.DIA.idade.meses);
      r.DIA.idade.idFaixa = faixa.IsEmpty() ? Value::Null() : faixa.FieldValue("ID_IDADE");
      r.DIA.idade.codigoFaixa = faixa.IsEmpty() ? Value::Null() : faixa.FieldValue("CODIGO_IDADE");
      // Months outside every band: the genders of any band. A new animal reads the list anew.
      generosListados_.reset();
      ListaGenerosDaFaixa(r.DIA.idade.idFaixa, false);
      CarregaGeneros();
    }
    r.numeroBrinco = Value(numero);
    const bool sigla = SiglaRastreabilidade.Contem(numero);
    if (!sigla) {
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
    if (Presente(r.DIA.idDIA)) {
      if (!animal_.Q_RegistroAbatePorDia(r.DIA.idDIA, DataAbate()).IsEmpty()) {
        jaLido = true;
        op.leuBrinco = false;
        Mensagem("Brinco já foi lido", colors::Red);
      } else {
        op.leuBrinco = true;
        const DataSet d =
            animal_.Q_DesclassificacaoLinhas(r.idLoteAbate, r.DIA.idDIA, TextoDe(r.destino.siglaDestinoAbate));
        if (d.IsEmpty()) {
          Mensagem("Brinco OK", colors::White);
        } else {
          std::string descricao;
          a.preAbate.clear();
          for (int i = 0; i < d.RecordCount(); ++i) {
            descricao += (i ? "," : "") + d.TextAt(i, d.FieldIndex("DESCRICAO"));
            TAnomaliaItem item;
            item.siglaMotivo = d.TextAt(i, d.FieldIndex("MOTIVO"));
            item.resultadoClassificacao = d.TextAt(i, d.FieldIndex("RESULTADO_CLASSIFICACAO"));
            a.preAbate.push_back(item);
          }
          Mensagem(utf8::Encode(utf8::Decode(descricao).substr(0, 100)), colors::Red);
          a.desclassificadoPreAbate = true;
        }
      }
    } else {
      a.DIA.desclassificado = a.sexo.desclassificado = a.idade.desclassificado = a.raca.desclassificado = true;
      if (!animal_.Q_RegistroAbatePorBrinco(numero, DataAbate(), r.idLoteAbate).IsEmpty()) {
        jaLido = true;
        op.leuBrinco = false;
        Mensagem("Brinco já foi lido", colors::Red);
      } else {
        op.leuBrinco = true;
        const TSiglaRastreabilidade& s = SiglaRastreabilidade;
        if (!sigla) lblMensagem.caption = "D.I.A. Não Localizado!";
        else if (numero == s.SB_EX) Mensagem("Animal sem Brinco - Exportável!", colors::White);
        else if (numero == s.SB) Mensagem("Animal Sem Brinco!", colors::White);
        else Mensagem("Animal Não Rastreado!", colors::White);
      }
    }
    AplicaRegistroCurral(numero);
    ValidaSexo();
    ConfirmaGenero();
    if (jaLido) RecusaBrincoLido();
  }
  AtualizaIndicadores();
  AtualizaBotaoConfirma();
  CarregaLinhaAbate();
}

// An animal already registered: refused, and its fields no longer look like an animal read.
void TF_PontoControleRastreabilidade1::RecusaBrincoLido() {
  LimpaDadosAnimal();
  edtBrinco.SetText("?");
  operacaoTela.leuBrinco = false;
  Mensagem("Brinco já foi lido", colors::Red);
}

// The classification recorded at the lot's pen wins over the document's where they differ:
// the field shows the pen's value and its check runs again.
void TF_PontoControleRastreabilidade1::AplicaRegistroCurral(const std::string& numero) {
  const DataSet rc = animal_.Q_VerificaDiaCurral(numero, RegistroAbate.idLoteAbate);
  if (rc.IsEmpty()) return;
  const TDia& d = RegistroAbate.DIA;
  if (!(rc.FieldValue("SEXO") == d.sexo.value)) {
    edtSexo.SetText(rc.FieldValue("SEXO").ToText());
    ExecutaAtalho();
  }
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

void TF_PontoControleRastreabilidade1::LeCracha(const std::string& numero) {
  TOperacao& op = operacaoTela;
  op.leuCracha = false;
  if (!op.leuBrinco) {
    DesativaCampos();
    AtualizaIndicadores();
    op.atalhoAcionado = passo::Brinco;
    Mensagem("Informe o BRINCO para poder continuar!", colors::White);
  } else if (!IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E")) {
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
  if (t.size() >= 34) return utf8::Encode(t.substr(7, 15));
  return utf8::Encode(t);
}

bool TF_PontoControleRastreabilidade1::ValidaIdentificadorRFID() {
  TOperacao& op = operacaoTela;
  op.erroLeituraRFID = false;
  pnlEdtRFID.color = edtIdentificadorRFID.color = colors::BtnFace;
  edtIdentificadorRFID.font.color = colors::Blue;
  if (parametroPeriferico.AtivaLeitor2 != 1) return true;
  if (animal_.Q_VerificaIdentificadorRFIDLote(RegistroAbate.idLoteAbate, RegistroAbate.tagRFID).IsEmpty()) return true;
  Mensagem("O Identificador RFID já foi lido neste lote!", colors::White);
  op.erroLeituraRFID = true;
  pnlEdtRFID.color = edtIdentificadorRFID.color = colors::Red;
  edtIdentificadorRFID.font.color = colors::White;
  RegistroAbate.tagRFID = Value::Null();
  TimerLimpaMensagem.enabled = true;
  AtualizaBotaoConfirma();
  return false;
}

void TF_PontoControleRastreabilidade1::LimpaIdentificadorRFID() {
  RegistroAbate.tagRFID = Value::Null();
  edtIdentificadorRFID.SetText("?");
  operacaoTela.erroLeituraRFID = false;
}

void TF_PontoControleRastreabilidade1::LimpaDadosAnimal() {
  TRegistroAbate& r = RegistroAbate;
  generosListados_.reset();
  r.idRegistroAbate = r.resultadoClassificacao = r.idLinhaAbate = Value::Null();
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
  operacaoTela.leuBrinco = false;
}

}  // namespace morva::controlpoint
