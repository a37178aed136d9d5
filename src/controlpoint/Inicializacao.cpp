// Start-up: parameters, lists, readers and the screen's layout by the parameters; closing.
#include "controlpoint/ParametrosEmpresa.h"
#include "controlpoint/TDiarioOperador.h"
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "devices/CarregarParametrizacaoPeriferico.h"
#include "host/Utilitarios.h"
#include "platform/core/Texto.h"
#include "platform/db/Connection.h"
#include "ui/OrganizaBarraFerramentas.h"

namespace morva::controlpoint {

using namespace forms;

// Null and unassigned both count as absent.
bool Presente(const Value& v) { return !v.IsNull() && !v.IsUnassigned(); }

bool Comparando(const TParametros& p) { return Igual(p.modoDesclassificacaoRastreab, 2); }

// An absent value equals no number, not even 0, so Igual(v, 0) and Igual(v, 1) can both be false
// and callers must allow for that third case. Text is trimmed and compared as text: " 1 " equals
// 1, but "01" does not. A failed conversion counts as not equal.
bool Igual(const Value& v, int64_t n) {
  if (v.IsNull() || v.IsUnassigned()) return false;
  try {
    if (v.IsNumeric()) return v.ToDecimal() == Decimal::FromInt64(n);
    return Trim(v.ToText()) == std::to_string(n);
  } catch (...) {
    return false;
  }
}

// Compares the text exactly, with no trimming here, and null matches nothing, not even an empty
// string.
bool IgualTexto(const Value& v, const std::string& s) { return !v.IsNull() && v.ToText() == s; }

std::string TextoDe(const Value& v) { return Trim(v.ToText()); }

void TF_PontoControleRastreabilidade1::FormCreate() {
  vDIAOld.clear();
  // The height is noted at creation, before FormShow rearranges the panels.
  vAlturaForm = height;
  LoteCorrelacionamentoEcoTrace = 0;
}

// The edit field is itself the store of the slaughter date; SetDataAbate writes it and this reads
// it back. Text that is no date gives a default DateTime, not an error.
DateTime TF_PontoControleRastreabilidade1::DataAbate() const {
  const auto d = DateTime::ParseText(edtDataAbate.Text());
  return d ? d->DateOnly() : DateTime();
}

void TF_PontoControleRastreabilidade1::SetDataAbate(const DateTime& data) {
  edtDataAbate.SetText(data.DateOnly().ToDateText());
}

// Company and station come first because the queries below are keyed by them. The listed
// parameters are then set to null, so a failing query leaves no value from an earlier load.
void TF_PontoControleRastreabilidade1::CarregaParametros() {
  TParametros& p = Parametros;
  p.defaultCompany = Value(BuscaEmpresa(conexao_));
  p.estacao = Value(NomeEstacao());
  for (Value* v : {&p.pontoLeituraCracha, &p.metodoIdentificaAnimalAbate, &p.idLayoutEtqIdentificaAbate,
                   &p.modoDesclassificacaoRastreab, &p.motivoDesclassificacaoCanaleta, &p.utilizaSeqLoteAutomatica,
                   &p.permiteAlterarSeq, &p.limpa_brinco_primeiro_ponto, &p.tolerancia_mes,
                   &p.utiliza_tolerancia_descl_idade, &p.layout_etiqueta_ativo, &p.ponto_desclass_cronologia,
                   &p.novo_layout, &p.NaoAlteraClassifPontoAnt, &p.layout_etiqueta_couro,
                   &p.imprimir_etiqueta_couro_p1, &p.layout_etiqueta_couro_ativo, &p.novo_layout_etiqueta_couro})
    *v = Value::Null();
  p.portaImpressora = "TSPRN";
  p.portaImpressoraCouro = "TSPRN";
  p.buscaSequenciaRastreabilidade = BuscaConfiguracao(conexao_, "BUSCAR_SEQ_RASTREABILIDADE");
  p.tipo_sequencia_abate = BuscaConfiguracao(conexao_, "TIPO_SEQUENCIA_ABATE");

  const int64_t empresa = p.defaultCompany.ToInt64();
  // A failing parameter query leaves the defaults.
  empresaParametrizada = true;
  try {
    DataSet q = referencia_.Parametros(empresa);
    empresaParametrizada = !q.IsEmpty();
    if (!q.IsEmpty()) {
      LeParametrosEmpresa(q, p);
      const Value layout = q.FieldValue("ID_LAYOUT_ETQ_IDENTIFICA_ABATE");
      // A null layout is held as 0.
      FLayout_EXP_GRF = layout.IsNull() ? 0 : layout.ToDouble();
    }
  } catch (const std::exception&) {
  }
  try {
    DataSet q = referencia_.TipoLeitor(TextoDe(p.estacao), empresa);
    // With no row for this station, or with a failing query, `tipo_leitor` keeps the value it had.
    if (!q.IsEmpty()) p.tipo_leitor = q.FieldValue("TIPO_LEITOR");
  } catch (const std::exception&) {
  }
  RegistroAbate.anomalias.DIA.siglaMotivo = "B#D.I.A.";
  RegistroAbate.anomalias.sexo.siglaMotivo = "S#D.I.A.";
  RegistroAbate.anomalias.idade.siglaMotivo = "I#D.I.A.";
  RegistroAbate.anomalias.raca.siglaMotivo = "R#D.I.A.";
  RegistroAbate.anomalias.sexoRecebimento.siglaMotivo = "S#RECEB";
}

// The order matters: the parameters are loaded before the title, the lists, the readers and the
// layout that depend on them. The peripheral settings are loaded before the readers open and
// before AjustaTelaParametros, which decides the RFID panels by them. The first steps are
// triggered only once the lists are filled.
void TF_PontoControleRastreabilidade1::FormShow() {
  vCodigoBarraUSB.clear();
  Q_TestaMetodo = referencia_.Q_TestaMetodo();
  Q_TestaMetodoAberto = true;
  // The date comes from the server's clock, so a wrong clock on the station does not shift the
  // slaughter date.
  SetDataAbate(relogioServidor(conexao_));
  segundaVia = false;
  ultimaEtiqueta = false;
  PanelSequenciaAbate.visible = false;

  CarregaParametros();
  AjustaTitulo();
  B_Impressora.visible =
      IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E") && Igual(Parametros.pontoLeituraCracha, 1);

  CDS_Raca = referencia_.Q_Raca();
  // The list control receives the address of the data set, so the set has to be a member that
  // lives as long as the control uses it.
  dblkRaca.SetList(&CDS_Raca);
  Q_MotivoDesclassificacao = referencia_.Q_MotivoDesclassificacao();
  CDS_Tipificacao = referencia_.Q_Tipificacao();
  DBLkTipificacao.SetList(&CDS_Tipificacao);
  CDS_Qualidade = referencia_.Q_Qualidade();
  DBLkQualidade.SetList(&CDS_Qualidade);

  parametroPeriferico = devices::CarregarParametrizacaoPeriferico(
      conexao_, static_cast<int32_t>(Parametros.defaultCompany.ToInt64()), NomeEstacao());
  Leitores.Abre(parametroPeriferico);

  dblkDesclassificacao.ClearItems();
  for (int r = 0; r < Q_MotivoDesclassificacao.RecordCount(); ++r)
    dblkDesclassificacao.AddItem(Q_MotivoDesclassificacao.TextAt(r, Q_MotivoDesclassificacao.FieldIndex("SIGLA")));

  AjustaQuadroSequencias();

  const bool cracha = IgualTexto(Parametros.metodoIdentificaAnimalAbate, "C");
  lblCracha.caption = cracha ? "Crachá" : "Etiqueta";
  pnlAtalhoCracha.caption = cracha ? "F4" : "";

  mmLegendaIdade.lines.clear();
  try {
    // The legend is only an aid: a failing query empties it, partly read lines included, and the
    // screen still opens.
    DataSet legenda = referencia_.LegendaIdade();
    for (int r = 0; r < legenda.RecordCount(); ++r) mmLegendaIdade.lines.push_back(legenda.TextAt(r, 0));
  } catch (const std::exception&) {
    mmLegendaIdade.lines.clear();
  }

  Atalho(passo::Inicio);
  CarregaGeneros();
  // With the automatic lot sequence the screen goes on to the lot step by itself.
  if (Igual(Parametros.utilizaSeqLoteAutomatica, 1)) Atalho(passo::Lote);

  AjustaTelaParametros();
  // Read again only if the flag has been cleared since the top of this method.
  if (!Q_TestaMetodoAberto) {
    Q_TestaMetodo = referencia_.Q_TestaMetodo();
    Q_TestaMetodoAberto = true;
  }
  ui::OrganizaBarraFerramentas(ToolBar1);
  try {
    // A failure here costs only the button that depends on this list; the toolbar is then laid out
    // again without it.
    Q_Grf = referencia_.Q_Grf();
  } catch (const std::exception&) {
    B_CarregarGRF.visible = false;
    ui::OrganizaBarraFerramentas(ToolBar1);
  }
  // Told last, so that the start's own messages do not hide them.
  if (!empresaParametrizada)
    Mensagem("Empresa " + TextoDe(Parametros.defaultCompany) +
                 " sem parâmetros do Ponto de Controle (MORVA_PEC.PARAMETROS): a tela funciona sem eles. "
                 "Cadastre-os no sistema.",
             colors::Red);
  Leitores.AvisaAusentes();
}

// The first name column is used, then the second, then the code alone: "empresa 5" when no name is
// found, "NAME (empresa 5)" otherwise.
void TF_PontoControleRastreabilidade1::AjustaTitulo() {
  const std::string empresa = TextoDe(Parametros.defaultCompany);
  std::string nome;
  try {
    const DataSet q = referencia_.NomeEmpresa(Parametros.defaultCompany.ToInt64());
    if (!q.IsEmpty()) {
      nome = Trim(q.FieldText(0));
      if (nome.empty()) nome = Trim(q.FieldText(1));
    }
  } catch (const std::exception&) {
    // The title then names the company by its code alone.
  }
  caption = std::string(kTitulo) + " - " + (nome.empty() ? "empresa " + empresa : nome + " (empresa " + empresa + ")");
}

// Hides the panels the parameters switch off and gives their room to the neighbours. Toolbar,
// height and lines are arranged at the end, once the visible panels are settled.
void TF_PontoControleRastreabilidade1::AjustaTelaParametros() {
  const TParametros& p = Parametros;
  const bool genero = Igual(p.informa_genero_primeiro_ponto, 1);
  const bool carimbo = Igual(p.informar_veiculo_ponto1, 1);
  if (!carimbo && !genero) {
    pnlGeneroCarimbo.visible = false;
  } else {
    pnlGeneroCarimbo.visible = true;
    // Tested apart from `genero` because a null parameter is neither 1 nor 0. In that case, with
    // the stamp on, neither branch below applies and both panels keep their places.
    const bool generoZero = Igual(p.informa_genero_primeiro_ponto, 0);
    if (!generoZero && Igual(p.informar_veiculo_ponto1, 0)) {
      // The width is read before the panel is hidden and passed to the gender side. If the stamp
      // panel is 200 wide, the gender field and its frame grow by 200 and the container by 210.
      const int w = pnlCarimboContainer.width;
      pnlCarimboContainer.visible = false;
      pnlEdtGenero.width += w;
      DBLkGenero.width += w;
      pnlGeneroContainer.width += w + 10;
    } else if (generoZero) {
      const int w = pnlGeneroContainer.width;
      pnlGeneroContainer.visible = false;
      // The stamp panel also moves left into the place of the hidden gender panel; widening alone
      // would leave a gap there.
      pnlCarimboContainer.left = pnlGeneroContainer.left;
      pnlEdtCarimbo.width += w + 3;
      dblkCarimbo.width += w - 7;
      pnlCarimboContainer.width += w + 3;
    }
  }

  operacaoTela.erroLeituraRFID = false;
  const bool rfid = parametroPeriferico.AtivaLeitor2 == 1;
  pnlRFID.visible = rfid;
  btnLeitorRFID.visible = rfid;
  btnLeitorRFID.enabled = rfid;
  ComLedRFID.visible = rfid;
  if (!rfid) {
    // Without the RFID panel the badge panel, its notice, its frame and its field grow by the same
    // amount, so they stay aligned.
    pnlCracha.width += 128;
    pnlAvisoPontoCracha.width += 128;
    pnlEdtCracha.width += 128;
    edtCracha.width += 128;
  }
  ui::OrganizaBarraFerramentas(ToolBar1);
  AjustaAltura();
  PosicionaLinhas();
}

void TF_PontoControleRastreabilidade1::AjustaQuadroSequencias() {
  // Works out the form's width without the panel first, so repeated calls do not drift. With a
  // form 1000 wide and a visible panel of 200 this gives 800; showing the panel returns it to 1000
  // and hiding it leaves 800.
  const int semQuadro = pnlSequenciasGeradas.visible ? width - pnlSequenciasGeradas.width : width;
  if (Igual(Parametros.exibi_quadro_sequencia_gerada, 1)) {
    pnlSequenciasGeradas.visible = true;
    width = semQuadro + pnlSequenciasGeradas.width;
    AtualizaSequenciasGeradas();
  } else {
    pnlSequenciasGeradas.visible = false;
    width = semQuadro;
  }
  PosicionaLinhas();
}

// Drops the data set together with its flag, so the two agree until FormShow reads them again. The
// readers are closed with the same settings they were opened with.
void TF_PontoControleRastreabilidade1::FormClose() {
  Q_TestaMetodo = DataSet();
  Q_TestaMetodoAberto = false;
  Leitores.Fecha(parametroPeriferico);
}

}  // namespace morva::controlpoint
