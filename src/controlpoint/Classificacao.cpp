// Classification entry: sex, age band, breed, gender, stamp, typification, quality and the
// manual disqualification, with the anomaly flags they set.
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/Utilitarios.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"

namespace morva::controlpoint {

using namespace forms;

namespace {
// The list's choice (its key and text) becomes the state's id and description; both null when
// the screen does not take that choice.
void CopiaEscolha(const TLookupList& lista, Value& id, Value& descricao, bool usa = true) {
  if (!usa) {
    id = descricao = Value::Null();
    return;
  }
  id = lista.KeyValue();
  descricao = Value(lista.Text());
}
int64_t Inteiro(const DataSet& q, const char* campo) {
  return q.IsEmpty() || q.FieldValue(campo).IsNull() ? 0 : q.FieldValue(campo).ToInt64();
}
// Two values the same, an absent value (null or never set) only the same as another absent one.
bool Mesmo(const Value& a, const Value& b) {
  if (!Presente(a) || !Presente(b)) return Presente(a) == Presente(b);
  return a == b;
}
// An age band by its id where the code has one, else by the code's text.
bool MesmaFaixa(const TIdade& a, const TIdade& b) {
  if (Presente(a.idFaixa) && Presente(b.idFaixa)) return a.idFaixa == b.idFaixa;
  return TextoDe(a.codigoFaixa) == TextoDe(b.codigoFaixa);
}
// Toggling mode: only an entry that changes the value moves its flag, and it then says
// whether the new value differs from the document's. A step or a check run again changes
// nothing, and entering the document's own value again clears the mark.
void Alterna(TAnomaliaItem& item, bool mudou, bool igualAoDocumento) {
  if (mudou) item.desclassificado = !igualAoDocumento;
}
}  // namespace

bool TF_PontoControleRastreabilidade1::ExcedeQuantidadeSexoGta(const std::string& campo) {
  if (campo != "SEXO") return false;
  const DataSet q = animal_.Q_FaixaAnimaisAbatidos(RegistroAbate.idLoteAbate);
  const std::string sexo = TextoDe(RegistroAbate.sexo.value);
  if (sexo == "M") return RegistroAbate.Gta.qtdMacho < Inteiro(q, "QTD_MACHO") + 1;
  if (sexo == "F") return RegistroAbate.Gta.qtdFemea < Inteiro(q, "QTD_FEMEA") + 1;
  return false;
}

// The field's sex becomes the animal's; typing a letter does the same (edtSexoKeyPress).
void TF_PontoControleRastreabilidade1::AtribuiSexo() {
  TRegistroAbate& r = RegistroAbate;
  const std::string antes = TextoDe(r.sexo.value);
  r.sexo.value = Value(Trim(edtSexo.Text()));
  const std::string sexo = TextoDe(r.sexo.value);
  if (r.anomalias.formaClassificacao == "DIA" && !Comparando(Parametros))
    Alterna(r.anomalias.sexo, sexo != antes, sexo == TextoDe(r.DIA.sexo.value));
}

void TF_PontoControleRastreabilidade1::ValidaSexo() {
  TRegistroAbate& r = RegistroAbate;
  TAnomalia& a = r.anomalias;
  AtribuiSexo();
  if (a.formaClassificacao == "DIA") {
    if (Comparando(Parametros))
      a.sexo.desclassificado = Presente(r.DIA.sexo.value) && !(r.sexo.value == r.DIA.sexo.value);
  } else if (a.formaClassificacao == "GTA") {
    a.sexo.desclassificado = ExcedeQuantidadeSexoGta("SEXO");
  }
  if (!Presente(r.DIA.idDIA) && Presente(r.idLoteAbate)) {
    const DataSet q = animal_.Q_FaixaAnimaisAbatidos(r.idLoteAbate);
    const std::string sexo = TextoDe(r.sexo.value);
    auto recebidos = [](const Value& v) { return Presente(v) ? v.ToInt64() : 0; };
    if (sexo == "M") a.sexoRecebimento.desclassificado = recebidos(r.qtdeMachoRecebimento) < Inteiro(q, "QTD_MACHO") + 1;
    if (sexo == "F") a.sexoRecebimento.desclassificado = recebidos(r.qtdeFemeaRecebimento) < Inteiro(q, "QTD_FEMEA") + 1;
  }
  AtualizaIndicadores();
}

void TF_PontoControleRastreabilidade1::ResolveFaixaIdade() {
  if (!operacaoTela.leuBrinco) return;
  TIdade& i = RegistroAbate.idade;
  const TIdade antes = i;
  const std::string codigo = Trim(edtIdade.Text());
  i.codigoFaixa = codigo.empty() ? Value::Null() : Value(codigo);
  DataSet q;
  if (!codigo.empty() && codigo.size() <= 9 && codigo.find_first_not_of("0123456789") == std::string::npos)
    q = animal_.Q_Idade(false, Value(static_cast<int64_t>(std::stoll(codigo))));
  i.idFaixa = q.IsEmpty() ? Value::Null() : q.FieldValue("ID_IDADE");
  i.faixaInicial = q.IsEmpty() ? Value::Null() : q.FieldValue("MESES_INICIO");
  i.faixaFinal = q.IsEmpty() ? Value::Null() : q.FieldValue("MESES_FIM");
  // In toggling mode the field's exit and keys resolve the typed band: it is the entry that
  // moves the age mark.
  if (!Comparando(Parametros))
    Alterna(RegistroAbate.anomalias.idade, !MesmaFaixa(antes, i), MesmaFaixa(i, RegistroAbate.DIA.idade));
  ListaGenerosDaFaixa(i.idFaixa, q.IsEmpty());
  CarregaGeneros();
}

void TF_PontoControleRastreabilidade1::ValidaFaixaIdade() {
  if (!operacaoTela.leuBrinco) return;
  ResolveFaixaIdade();
  TRegistroAbate& r = RegistroAbate;
  TAnomalia& a = r.anomalias;
  // In toggling mode ResolveFaixaIdade has judged the entry.
  if (Comparando(Parametros) && Igual(Parametros.utiliza_tolerancia_descl_idade, 0)) {
    a.idade.desclassificado = Presente(r.DIA.idade.idFaixa) && !(r.idade.idFaixa == r.DIA.idade.idFaixa);
  } else if (Comparando(Parametros)) {
    const int64_t t = Presente(Parametros.tolerancia_mes) ? Parametros.tolerancia_mes.ToInt64() : 0;
    const bool dentro = Presente(r.idade.meses) && Presente(r.idade.faixaInicial) && Presente(r.idade.faixaFinal) &&
                        r.idade.faixaInicial.ToInt64() - t <= r.idade.meses.ToInt64() &&
                        r.idade.meses.ToInt64() <= r.idade.faixaFinal.ToInt64() + t;
    a.idade.desclassificado = !dentro && Presente(r.DIA.idade.idFaixa);
  }
  const TDestino& d = r.destino;
  if (IgualTexto(Parametros.ponto_desclass_cronologia, "CAL") && Igual(d.exigenciaCronologia, 1) &&
      Presente(d.motivoDesclassCronologia)) {
    if (Presente(r.idade.faixaInicial) && Presente(d.mesMaximoCronologia) &&
        r.idade.faixaInicial.ToDecimal().Compare(d.mesMaximoCronologia.ToDecimal()) >= 0) {
      a.cronologia.siglaMotivo = TextoDe(d.motivoDesclassCronologia);
      a.cronologia.desclassificado = true;
    } else {
      a.cronologia.desclassificado = false;
      a.cronologia.siglaMotivo.clear();
    }
  }
  AtualizaIndicadores();
}

// The list's breed becomes the animal's (leaving the list, ValidaRaca); in toggling mode the
// choice is the entry that moves the breed mark.
void TF_PontoControleRastreabilidade1::AtribuiRaca() {
  TRegistroAbate& r = RegistroAbate;
  const Value antes = r.raca.idRaca;
  CopiaEscolha(dblkRaca, r.raca.idRaca, r.raca.descricao);
  if (!Comparando(Parametros))
    Alterna(r.anomalias.raca, !Mesmo(antes, r.raca.idRaca), Mesmo(r.raca.idRaca, r.DIA.Raca.idRaca));
}

void TF_PontoControleRastreabilidade1::ValidaRaca() {
  TRegistroAbate& r = RegistroAbate;
  AtribuiRaca();
  if (Comparando(Parametros))
    r.anomalias.raca.desclassificado = Presente(r.DIA.Raca.idRaca) && !(r.raca.idRaca == r.DIA.Raca.idRaca);
  AtualizaIndicadores();
  CarregaLinhaAbate();
}

// Without a row (no breed line and no default line) the line keeps its value.
void TF_PontoControleRastreabilidade1::CarregaLinhaAbate() {
  const Value& raca = RegistroAbate.raca.idRaca;
  const DataSet q = referencia_.Q_LinhaAbate(Presente(raca) ? raca : Value(0));
  if (!q.IsEmpty()) RegistroAbate.idLinhaAbate = q.FieldValue("ID_LINHA_ABATE");
}

void TF_PontoControleRastreabilidade1::ListaGenerosDaFaixa(const Value& faixa, bool nenhum) {
  const auto& g = generosListados_;
  if (g && g->sessao == conexao_.SessionNumber() && g->nenhum == nenhum && Mesmo(g->faixa, faixa)) return;
  generosListados_.reset();
  LimpaClausulaIn(conexao_, 10);
  if (!nenhum) CarregaGenerosIdade(faixa, Value(0));
  generosListados_ = GenerosListados{faixa, nenhum, conexao_.SessionNumber()};
}

void TF_PontoControleRastreabilidade1::CarregaGenerosIdade(const Value& idIdade, const Value& idEspecie) {
  const DataSet q = animal_.Q_ValidaIdadeGenero(Presente(idIdade) ? idIdade : Value(0),
                                                Presente(idEspecie) ? idEspecie : Value(0));
  for (int r = 0; r < q.RecordCount(); ++r) InsereClausulaIn(conexao_, 10, Value(q.ValueAt(r, 0).ToDouble()));
}

void TF_PontoControleRastreabilidade1::CarregaGeneros() {
  if (!Igual(Parametros.informa_genero_primeiro_ponto, 1)) return;
  pnlGeneroContainer.visible = true;
  const std::string sexo = Trim(edtSexo.Text());
  CDS_Genero = referencia_.Q_Genero(sexo.empty() ? "X" : sexo, RegistroAbate.idLoteAbate);
  DBLkGenero.SetList(&CDS_Genero);
  Value& especie = RegistroAbate.especie.idEspecieGado;
  if (Presente(especie) && especie.ToDouble() > 0) {
    bool achou = false;
    const int k = CDS_Genero.FindField("ID_ESPECIE_GADO");
    for (int r = 0; k >= 0 && r < CDS_Genero.RecordCount(); ++r) achou = achou || CDS_Genero.ValueAt(r, k) == especie;
    if (!achou) especie = Value::Null();
  }
}

void TF_PontoControleRastreabilidade1::ConfirmaGenero() {
  TEspecieGado& e = RegistroAbate.especie;
  CopiaEscolha(DBLkGenero, e.idEspecieGado, e.descricao, Igual(Parametros.informa_genero_primeiro_ponto, 1));
}

// Leaving the gender list with a gender the typed age band does not allow clears the age.
// Without a chosen gender any gender counts.
void TF_PontoControleRastreabilidade1::ValidaGeneroIdade() {
  TIdade& i = RegistroAbate.idade;
  const Value especie = DBLkGenero.KeyValue();
  const DataSet q = animal_.Q_ValidaIdadeGenero(Presente(i.idFaixa) ? i.idFaixa : Value(0),
                                                Presente(especie) ? especie : Value(0));
  if (!q.IsEmpty()) return;
  edtIdade.SetText("");
  lblDescricaoIdadeMeses.caption.clear();
  i.codigoFaixa = i.idFaixa = Value::Null();
}

bool TF_PontoControleRastreabilidade1::ExisteClassificacaoPesagem(const Value& empresa, const Value& idEspecieGado) {
  if (!Presente(empresa) || !Presente(idEspecieGado)) return false;
  return referencia_.ExisteClassificacaoPesagem(Value(empresa.ToInt64()), Value(idEspecieGado.ToInt64()));
}

bool TF_PontoControleRastreabilidade1::SexoConfereGenero(const Value& idEspecieGado, const std::string& sexo) {
  if (!Presente(idEspecieGado)) return true;
  const DataSet q = referencia_.Q_SexoGenero(Value(idEspecieGado.ToInt64()));
  return q.IsEmpty() || TextoDe(q.FieldValue("SEXO_GENERO")) == sexo;
}

void TF_PontoControleRastreabilidade1::AtribuiTipificacao() {
  CopiaEscolha(DBLkTipificacao, RegistroAbate.Tipificacao.idTipificacao, RegistroAbate.Tipificacao.descricao);
}

void TF_PontoControleRastreabilidade1::AtribuiQualidade() {
  CopiaEscolha(DBLkQualidade, RegistroAbate.Qualidade.idQualidade, RegistroAbate.Qualidade.descricao);
}

void TF_PontoControleRastreabilidade1::ConfirmaTipificacao() {
  TTipificacao& t = RegistroAbate.Tipificacao;
  CopiaEscolha(DBLkTipificacao, t.idTipificacao, t.descricao, Igual(Parametros.NaoAlteraClassifPontoAnt, 1));
}

void TF_PontoControleRastreabilidade1::ConfirmaQualidade() {
  TQualidade& q = RegistroAbate.Qualidade;
  CopiaEscolha(DBLkQualidade, q.idQualidade, q.descricao, Igual(Parametros.NaoAlteraClassifPontoAnt, 1));
}

void TF_PontoControleRastreabilidade1::CarregaCarimbos(const Value& idLoteAbate) {
  if (!Igual(Parametros.informar_veiculo_ponto1, 1)) return;
  CDS_Carimbo = referencia_.Q_Carimbo(idLoteAbate);
  dblkCarimbo.SetList(&CDS_Carimbo);
}

void TF_PontoControleRastreabilidade1::ConfirmaCarimbo() {
  RegistroAbate.id_recebimento_gado =
      Igual(Parametros.informar_veiculo_ponto1, 1) ? dblkCarimbo.KeyValue() : Value::Null();
}

void TF_PontoControleRastreabilidade1::MarcaDesclassificacaoManual() {
  RegistroAbate.anomalias.desclassificadoCanaleta = true;
  AtualizaIndicadores();
}

void TF_PontoControleRastreabilidade1::AtualizaDesclassificacaoManual() {
  RegistroAbate.anomalias.desclassificadoCanaleta = dblkDesclassificacao.AnyChecked();
}

// The sex-reception check and the manual disqualification are anomaly rows only.
std::string TF_PontoControleRastreabilidade1::ResultadoClassificacao() const {
  const Value& n = RegistroAbate.numeroBrinco;
  return controlpoint::ResultadoClassificacao(n.IsNull() || n.IsUnassigned() ? "" : n.ToText(), SiglaRastreabilidade,
                                              RegistroAbate.anomalias);
}

// The parameter's reasons, as the box's text, become its checked items.
void TF_PontoControleRastreabilidade1::MarcaMotivoCanaleta() {
  const std::string texto = TextoDe(Parametros.motivoDesclassificacaoCanaleta);
  for (auto& item : dblkDesclassificacao.items) {
    item.checked = false;
    size_t pos = 0;
    while (pos <= texto.size()) {
      const size_t fim = std::min(texto.find_first_of(",;", pos), texto.size());
      if (Trim(texto.substr(pos, fim - pos)) == item.text) item.checked = true;
      pos = fim + 1;
    }
  }
}

bool TF_PontoControleRastreabilidade1::ExisteCodigoIdade(const std::string& codigo) {
  return referencia_.ExisteCodigoIdade(codigo);
}

}  // namespace morva::controlpoint
