// The workflow: steps, keys, the message lines and the painting of the screen's state.
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "host/Utilitarios.h"
#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"
#include "platform/forms/ScreenServices.h"
#include "ui/MostraAviso.h"

namespace morva::controlpoint {

using namespace forms;

namespace {
constexpr Color kDestaque = colors::Highlight;  // the active step
}

void TF_PontoControleRastreabilidade1::Mensagem(const std::string& texto, Color cor) {
  lblMensagem.caption = texto;
  lblMensagem.font.color = cor;
}

void TF_PontoControleRastreabilidade1::MensagemTecnica(const std::string& texto, Color cor, int tamanho) {
  lblMensagemTecnica.caption = texto;
  lblMensagemTecnica.font.color = cor;
  lblMensagemTecnica.font.size = tamanho;
}

void TF_PontoControleRastreabilidade1::LimpaMensagens() {
  lblMensagem.caption.clear();
  // An empty line starts again in the guidance colour; a message keeps its own until the next.
  lblMensagem.font.color = colors::White;
  // Colour and size are left alone here because MensagemTecnica sets both with each text.
  lblMensagemTecnica.caption.clear();
}

// The step is passed through operacaoTela and not as an argument, because a step may replace it to
// send the operator elsewhere.
void TF_PontoControleRastreabilidade1::Atalho(int p) {
  operacaoTela.atalhoAcionado = p;
  ExecutaAtalho();
}

void TF_PontoControleRastreabilidade1::MostraRotulosLote() {
  auto texto = [](const Value& v) { return v.IsNull() ? std::string("?") : v.ToText(); };
  const TRegistroAbate& r = RegistroAbate;
  lblSeqLote.caption = texto(r.sequenciaLote);
  // The question mark appears only when both counts are null. With 12 slaughtered out of 80 the
  // caption reads "12 - 80".
  lblQuantidade.caption = r.quantidadeCbAbatidaLote.IsNull() && r.quantidadeCbLote.IsNull()
                              ? "?"
                              : r.quantidadeCbAbatidaLote.ToText() + " - " + r.quantidadeCbLote.ToText();
  lblHabilitacao.caption = texto(r.destino.siglaDestinoRebaixada);
}

// Sex, age, breed, typification, quality and the reasons: the fields of the classification.
void TF_PontoControleRastreabilidade1::LimpaCamposClassificacao(bool meses) {
  edtCracha.SetText("?");
  edtIdentificadorRFID.SetText("?");
  edtSexo.SetText("");
  edtIdade.SetText("");
  // PassoLote passes false and so keeps the description of the age in months; the start and
  // confirmed steps clear it too.
  if (meses) lblDescricaoIdadeMeses.caption.clear();
  dblkRaca.Clear();
  DBLkTipificacao.Clear();
  DBLkQualidade.Clear();
  DesmarcaMotivos();
}

// The steps by their keys: what each arms and runs. A step whose row is hidden returns false
// and leaves the screen as it was (no repaint of the indicators, no confirmation).
const TF_PontoControleRastreabilidade1::Passo TF_PontoControleRastreabilidade1::kPassos[] = {
    {passo::Inicio, &TF_PontoControleRastreabilidade1::PassoInicio},
    {passo::Confirmado, &TF_PontoControleRastreabilidade1::PassoConfirmado},
    {passo::Tipificacao, &TF_PontoControleRastreabilidade1::PassoTipificacaoQualidade},
    {passo::Qualidade, &TF_PontoControleRastreabilidade1::PassoTipificacaoQualidade},
    {passo::Brinco, &TF_PontoControleRastreabilidade1::PassoBrinco},
    {passo::Lote, &TF_PontoControleRastreabilidade1::PassoLote},
    {passo::Cracha, &TF_PontoControleRastreabilidade1::PassoCracha},
    {passo::Sexo, &TF_PontoControleRastreabilidade1::PassoSexo},
    {passo::Idade, &TF_PontoControleRastreabilidade1::PassoIdade},
    {passo::Raca, &TF_PontoControleRastreabilidade1::PassoRaca},
    {passo::Desclassificacao, &TF_PontoControleRastreabilidade1::PassoDesclassificacao},
    {passo::Genero, &TF_PontoControleRastreabilidade1::PassoGenero},
    {passo::Carimbo, &TF_PontoControleRastreabilidade1::PassoCarimbo},
};

// Runs one step from a clean screen: lists closed and fields disabled first, then the step arms
// its own field, then the indicators and the confirm button are brought up to date. The order
// matters, since DesativaCampos would disable a field armed before it.
void TF_PontoControleRastreabilidade1::ExecutaAtalho() {
  FechaListas();
  DesativaCampos();
  // A copy, because the step may change atalhoAcionado while it runs. PassoConfirmado, for
  // instance, leaves Brinco there, which sets the next step without running PassoBrinco in this
  // pass.
  const int atalho = operacaoTela.atalhoAcionado;
  for (const Passo& p : kPassos) {
    if (p.passo != atalho) continue;
    if (!(this->*p.executa)()) return;
    break;
  }
  AtualizaIndicadores();
  AtualizaBotaoConfirma();
  // Reads the field again, not the copy. F12 (123) has no entry in kPassos, so the loop finds
  // nothing, the button is updated and the confirmation runs from here.
  if (operacaoTela.atalhoAcionado == passo::Confirma) btnConfirmaClick();
}

// Guards the steps that need an ear tag. On refusal it makes Brinco the current step and shows the
// text, but does not run PassoBrinco; the calling step then returns and the indicators are still
// repainted.
bool TF_PontoControleRastreabilidade1::ExigeBrinco(const char* texto) {
  if (operacaoTela.leuBrinco) return true;
  operacaoTela.atalhoAcionado = passo::Brinco;
  Mensagem(texto, colors::White);
  return false;
}

void TF_PontoControleRastreabilidade1::ArmaCampo(TControl& painel, TControl& campo) {
  // Enabled before the focus is set, because DesativaCampos disabled the panel earlier in the same
  // pass.
  painel.enabled = campo.enabled = true;
  campo.SetFocus();
}

// Starts over without a lot, so the next step is Lote. The ear tag and the classification fields
// are kept when the previous identification was a traceability acronym.
bool TF_PontoControleRastreabilidade1::PassoInicio() {
  TOperacao& op = operacaoTela;
  const bool sigla = SiglaRastreabilidade.Contem(vDIAOld);
  op.leuCracha = false;
  LimpaDadosAnimal();
  LimpaIdentificadorRFID();
  op.atalhoAcionado = passo::Lote;
  op.selecionouLoteAbate = false;
  lblSeqLote.caption = lblQuantidade.caption = lblHabilitacao.caption = "?";
  if (!sigla) {
    edtBrinco.SetText("?");
    LimpaCamposClassificacao(true);
  }
  return true;
}

// Prepares the next animal after a confirmation, keeping the work on lots going. Unlike
// PassoInicio it resets the ear tag field in every case; an acronym such as "SB" spares only the
// classification fields.
bool TF_PontoControleRastreabilidade1::PassoConfirmado() {
  TOperacao& op = operacaoTela;
  const bool sigla = SiglaRastreabilidade.Contem(vDIAOld);
  op.leuCracha = false;
  LimpaMensagens();
  LimpaDadosAnimal();
  edtBrinco.SetText("?");
  pnlAguardandoBrinco.visible = true;
  if (!sigla) LimpaCamposClassificacao(true);
  // With the automatic sequence the lot is chosen again from the slaughter schedule, so it may
  // change between two animals. Otherwise the data of the current lot is loaded again.
  if (Igual(Parametros.utilizaSeqLoteAutomatica, 1))
    SelecionaLoteEscala();
  else
    CarregaDadosLote();
  MostraRotulosLote();
  CalculaSequenciaAbate();
  // The end of the lot is tested first, so a finished lot shows its red notice and not the request
  // for another ear tag.
  if (LoteEsgotado())
    Mensagem("LOTE ENCERRADO!", colors::Red);
  else if (op.selecionouLoteAbate)
    Mensagem("Aguardando Leitura do BRINCO!", colors::White);
  op.leuCracha = false;
  // Only sets the step the operator is expected to take next; ExecutaAtalho leaves its loop after
  // this method.
  op.atalhoAcionado = passo::Brinco;
  return true;
}

// Serves two keys, F1 for typification and F11 for quality, and tells them apart by
// atalhoAcionado. A missing ear tag still returns true, so that the change of step made by
// ExigeBrinco is painted.
bool TF_PontoControleRastreabilidade1::PassoTipificacaoQualidade() {
  if (!pnlTipificacaoQualidade.visible) return false;
  if (!ExigeBrinco("É necessário LER O BRINCO antes !")) return true;
  // Read after ExigeBrinco, which leaves the step untouched when the ear tag was read, so it still
  // holds the key that was pressed.
  const bool tip = operacaoTela.atalhoAcionado == passo::Tipificacao;
  if (tip) {
    CDS_Tipificacao = referencia_.Q_Tipificacao();
    DBLkTipificacao.SetList(&CDS_Tipificacao);
  } else {
    CDS_Qualidade = referencia_.Q_Qualidade();
    DBLkQualidade.SetList(&CDS_Qualidade);
  }
  // Cleared before the confirmation method runs, so whatever that method writes on the line stays
  // visible.
  lblMensagemTecnica.caption.clear();
  if (tip) {
    ArmaCampo(pnlEdtTipificacao, DBLkTipificacao);
    ConfirmaTipificacao();
  } else {
    ArmaCampo(pnlEdtQualidade, DBLkQualidade);
    ConfirmaQualidade();
  }
  return true;
}

bool TF_PontoControleRastreabilidade1::PassoBrinco() {
  // An ear tag belongs to a lot, so without one the current step becomes Lote and the operator is
  // asked to select it.
  if (operacaoTela.selecionouLoteAbate) {
    pnlAguardandoBrinco.visible = false;
    ArmaCampo(pnlEdtBrinco, edtBrinco);
    edtBrinco.SelectAll();
  } else {
    operacaoTela.atalhoAcionado = passo::Lote;
    Mensagem("Selecione o Lote para informar o Brinco!", colors::White);
  }
  return true;
}

bool TF_PontoControleRastreabilidade1::PassoLote() {
  TOperacao& op = operacaoTela;
  LimpaMensagens();
  if (Igual(Parametros.utilizaSeqLoteAutomatica, 1)) {
    SelecionaLoteEscala();
    Mensagem("Está parametrizado para seguir a sequência da ESCALA DE ABATE.", colors::White);
  } else {
    SelecionaLoteManual();
  }
  // With a lot selected and a reader type other than "L", the screen moves straight on to the ear
  // tag. For type "L" the current step stays Lote.
  if (op.selecionouLoteAbate && !IgualTexto(Parametros.tipo_leitor, "L")) {
    op.atalhoAcionado = passo::Brinco;
    pnlAguardandoBrinco.visible = true;
    CalculaSequenciaAbate();
    edtBrinco.SetText("?");
    if (!SiglaRastreabilidade.Contem(vDIAOld)) LimpaCamposClassificacao(false);
  } else if (op.selecionouLoteAbate) {
    // A station whose reader 1 is of type "L" keeps its own step, but shows the lot's next
    // sequence as every other station does.
    CalculaSequenciaAbate();
  }
  MostraRotulosLote();
  if (Presente(RegistroAbate.idLoteAbate)) CarregaCarimbos(RegistroAbate.idLoteAbate);
  // A reception chosen under an earlier lot must not follow the animal into this one; the field
  // starts again as null.
  RegistroAbate.id_recebimento_gado = Value::Null();
  return true;
}

// The outcome depends on the point that reads the badge and on the identification method. Point 1
// with "C" arms the badge field; point 1 with "E" only tells that the label comes with F12; point
// 1 with another method does nothing. At other points the operator is told that the second point
// handles it.
bool TF_PontoControleRastreabilidade1::PassoCracha() {
  const bool ponto1 = Igual(Parametros.pontoLeituraCracha, 1);
  const bool metodoC = IgualTexto(Parametros.metodoIdentificaAnimalAbate, "C");
  const bool metodoE = IgualTexto(Parametros.metodoIdentificaAnimalAbate, "E");
  if (ponto1 && metodoC) {
    if (ExigeBrinco("É necessário LER O BRINCO antes!")) {
      ArmaCampo(pnlEdtCracha, edtCracha);
      edtCracha.SelectAll();
    }
  } else if (ponto1 && metodoE) {
    Mensagem("A Etiqueta será impressa ao CONFIRMAR com F12!", colors::White);
  } else if (ponto1) {
  } else if (metodoC) {
    ui::MostraAviso("O Crachá será lido no 2º Ponto de Controle!", 15, false);
    // There is no badge to read at this point, so the step moves on to the sex once the ear tag is
    // there.
    if (ExigeBrinco("É necessário LER O BRINCO antes!")) operacaoTela.atalhoAcionado = passo::Sexo;
  } else {
    Mensagem("A Etiqueta será impressa no 2º PONTO!", colors::White);
  }
  return true;
}

// Without an ear tag the sex step keeps its key (the message says what is missing).
bool TF_PontoControleRastreabilidade1::PassoSexo() {
  if (operacaoTela.leuBrinco) {
    ArmaCampo(pnlEdtSexo, edtSexo);
    // The key works as a toggle on the registered sex: "F" becomes "M", and anything else, null
    // included, becomes "F". When passoDeComandoValor_ is set, the text already in the field is
    // kept and validated as it is.
    if (!passoDeComandoValor_) edtSexo.SetText(IgualTexto(RegistroAbate.sexo.value, "F") ? "M" : "F");
    ValidaSexo();
  } else {
    Mensagem("É necessário LER O BRINCO antes !", colors::White);
  }
  return true;
}

bool TF_PontoControleRastreabilidade1::PassoIdade() {
  if (ExigeBrinco("É necessário LER O BRINCO antes !")) {
    ArmaCampo(pnlEdtIdade, edtIdade);
    edtIdade.SelectAll();
    ValidaFaixaIdade();
  }
  return true;
}

bool TF_PontoControleRastreabilidade1::PassoRaca() {
  if (ExigeBrinco("É necessário LER O BRINCO antes !")) {
    ArmaCampo(pnlEdtRaca, dblkRaca);
    ValidaRaca();
  }
  return true;
}

bool TF_PontoControleRastreabilidade1::PassoDesclassificacao() {
  if (ExigeBrinco("É necessário LER O BRINCO antes !")) {
    ArmaCampo(pnlEdtDesclassificacao, dblkDesclassificacao);
    dblkDesclassificacao.droppedDown = !dblkDesclassificacao.droppedDown;
    // Rebuilds the check marks from the animal's state: the gutter reason is marked when that flag
    // is set, otherwise all marks are removed. MarcaDesclassificacaoManual runs after that, on the
    // rebuilt list.
    if (RegistroAbate.anomalias.desclassificadoCanaleta)
      MarcaMotivoCanaleta();
    else
      DesmarcaMotivos();
    MarcaDesclassificacaoManual();
  }
  return true;
}

// The age is checked before the ear tag. An empty or unregistered age code sends the operator to
// the age step, with the message on the technical line.
bool TF_PontoControleRastreabilidade1::PassoGenero() {
  if (!pnlGeneroContainer.visible || !pnlGeneroCarimbo.visible) return false;
  TOperacao& op = operacaoTela;
  if (Trim(edtIdade.Text()).empty()) {
    op.atalhoAcionado = passo::Idade;
    MensagemTecnica("É necessário informar a Idade antes !", colors::White, 15);
  } else if (!ExisteCodigoIdade(edtIdade.Text())) {
    op.atalhoAcionado = passo::Idade;
    MensagemTecnica("IDADE informada não cadastrada!!", colors::White, 15);
  } else if (ExigeBrinco("É necessário LER O BRINCO antes !")) {
    const std::string sexo = Trim(edtSexo.Text());
    // The genders are queried again at each use because they depend on the sex typed and on the
    // lot. An empty sex is sent as "X", which the query takes as any.
    CDS_Genero = referencia_.Q_Genero(sexo.empty() ? "X" : sexo, RegistroAbate.idLoteAbate);
    DBLkGenero.SetList(&CDS_Genero);
    lblMensagemTecnica.caption.clear();
    ArmaCampo(pnlEdtGenero, DBLkGenero);
    ConfirmaGenero();
  }
  return true;
}

bool TF_PontoControleRastreabilidade1::PassoCarimbo() {
  if (!pnlCarimboContainer.visible || !pnlGeneroCarimbo.visible) return false;
  if (ExigeBrinco("É necessário LER O BRINCO antes !")) {
    pnlEdtCarimbo.enabled = dblkCarimbo.enabled = true;
    if (CDS_Carimbo.RecordCount() == 1) {
      // With a single reception stamp there is nothing to choose, so its reception id is selected
      // for the operator.
      dblkCarimbo.SetKeyValue(CDS_Carimbo.ValueAt(0, CDS_Carimbo.FieldIndex("ID_RECEBIMENTO_GADO")));
      ConfirmaCarimbo();
    }
    dblkCarimbo.SetFocus();
    ConfirmaCarimbo();
  }
  return true;
}

void TF_PontoControleRastreabilidade1::FormKeyDown(int& key, Shift shift) {
  // F8 is 112 + 7 = 119, the disqualification step. This block has to come before the function-key
  // test below, which runs the step and returns, so that PassoDesclassificacao finds a fresh list.
  if (key == vk::F1 + 7) {  // F8: the reasons start again unchecked
    RegistroAbate.anomalias.desclassificadoCanaleta = false;
    dblkDesclassificacao.ClearItems();
    const int sigla = Q_MotivoDesclassificacao.FindField("SIGLA");
    // A result without a SIGLA column gives a negative index; the loop then does not run and the
    // list stays empty.
    for (int r = 0; sigla >= 0 && r < Q_MotivoDesclassificacao.RecordCount(); ++r)
      dblkDesclassificacao.AddItem(Q_MotivoDesclassificacao.TextAt(r, sigla));
  }
  if (TeclaDeFuncao(key)) {
    Atalho(key);
    return;
  }
  if (shift.ctrl && shift.shift && key == vk::Letter('B')) {
    const auto resposta = ScreenServices::Current().InputBox("Código de Barras - MANUAL", "Código de Barras:", "");
    Registra("resposta", resposta ? "Código de Barras - MANUAL: " + *resposta : "Código de Barras - MANUAL: cancelada");
    // A code typed by hand enters through the same method as a packet from a reader, in upper
    // case. An empty or cancelled answer is logged but not processed.
    if (resposta && !Trim(*resposta).empty()) Leitores.ComDataPacketPacket(UpperLocale(*resposta));
    return;
  }
  if (shift.ctrl && shift.shift && key == vk::Letter('D')) {
    const auto resposta = ScreenServices::Current().InputBox("Alteração Data Abate", "Data Abate:", "");
    Registra("resposta", resposta ? "Alteração Data Abate: " + *resposta : "Alteração Data Abate: cancelada");
    if (resposta && !Trim(*resposta).empty()) {
      const auto data = DateTime::ParseText(Trim(*resposta));
      // Text that cannot be read as a date sets the slaughter date from the server's clock instead
      // of being refused.
      SetDataAbate(data ? *data : relogioServidor(conexao_));
    }
    return;
  }
  if (key == vk::Return) {
    double sequencia = 0;
    try {
      // Text that Value() rejects with an exception leaves the sequence at 0, so Enter then just
      // closes the panel and clears the field.
      sequencia = Trim(edtSequenciaAbate.Text()).empty() ? 0 : edtSequenciaAbate.Value();
    } catch (...) {
    }
    if (sequencia > 0) {
      segundaVia = true;
      ImprimeEtiquetaIdentificacao();
      // Set a second time because the identification label resets it when it ends. That label goes
      // first, since it records the sequence that the hide label needs once the field is cleared.
      segundaVia = true;
      ImprimeEtiquetaCouro();
    } else {
      PanelSequenciaAbate.visible = false;
      edtSequenciaAbate.SetText("");
    }
  }
}

// Collects a bar code that arrives as key presses: X opens the capture, each key is swallowed into
// vCodigoBarraUSB, and Enter hands the code over. The keys x, 1, a, 2, Enter build "x1a2" and
// process "1A2". Keys pressed outside a capture pass through untouched.
void TF_PontoControleRastreabilidade1::FormKeyPress(char32_t& key) {
  TCF_Single_Form7::FormKeyPress(key);
  // A key of 0 has already been consumed. With no capture open there is nothing to do; with one
  // open, the 0 closes the reading just as Enter does.
  if (key == 0 && vCodigoBarraUSB.empty()) return;
  const bool capturando = !vCodigoBarraUSB.empty() && (vCodigoBarraUSB[0] == 'X' || vCodigoBarraUSB[0] == 'x');
  // Only an X outside a capture opens one; an X in the middle of a code is kept as part of it.
  if ((key == U'x' || key == U'X') && !capturando) {
    vCodigoBarraUSB = static_cast<char>(key);
    key = 0;
    return;
  }
  if (vCodigoBarraUSB.empty()) return;
  if (key != U'\r' && key != 0) {
    vCodigoBarraUSB += utf8::Encode(std::u32string(1, key));
    key = 0;
    return;
  }
  key = 0;
  // Drops the leading X, which marks the start and is not part of the code.
  std::string codigo = vCodigoBarraUSB.substr(1);
  for (char& c : codigo)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  // Emptied before the code is processed, so an exception from ProcessaLeitura does not leave old
  // text in front of the next reading.
  vCodigoBarraUSB.clear();
  ProcessaLeitura(codigo);
  Registra("leitura", codigo);
}

// Puts the screen in its neutral state before a step: shortcuts in silver, fields in the face
// colour, their panels disabled. The step then enables the one it needs through ArmaCampo.
void TF_PontoControleRastreabilidade1::DesativaCampos() {
  for (TPanel* p : {&pnlAtalhoTipificacao, &pnlAtalhoBrinco, &pnlAtalhoLote, &pnlAtalhoCracha, &pnlAtalhoSexo,
                    &pnlAtalhoIdade, &pnlAtalhoRaca, &pnlAtalhoDesclassificacao, &pnlAtalhoGenero,
                    &pnlAtalhoCarimbo, &pnlAtalhoQualidade, &pnlAtalhoConfirma})
    p->color = colors::Silver;
  struct Par {
    TPanel* painel;
    TControl* campo;
  };
  for (const Par& par : {Par{&pnlEdtBrinco, &edtBrinco}, Par{&pnlEdtCracha, &edtCracha},
                         Par{&pnlEdtRFID, &edtIdentificadorRFID}, Par{&pnlEdtSexo, &edtSexo},
                         Par{&pnlEdtIdade, &edtIdade}, Par{&pnlEdtRaca, &dblkRaca}, Par{&pnlEdtGenero, &DBLkGenero},
                         Par{&pnlEdtCarimbo, &dblkCarimbo}, Par{&pnlEdtDesclassificacao, &dblkDesclassificacao},
                         Par{&pnlEdtTipificacao, &DBLkTipificacao}, Par{&pnlEdtQualidade, &DBLkQualidade}}) {
    par.painel->color = colors::BtnFace;
    par.campo->color = colors::BtnFace;
    par.painel->enabled = false;
  }
  pnlAguardandoBrinco.visible = false;
  // The message line keeps the colour its step gave it: a refusal from a reader stays red.
  // A field that can no longer be typed in loses the focus (its exit turns key preview on).
  if (ActiveControl() && !ActiveControl()->Showing()) FocusControl(nullptr);
  // The badge panel is the exception to the disabling above: it stays usable when point 1 reads
  // the badge. A null parameter gives neither the panel nor the notice of point 2.
  pnlCracha.enabled = Igual(Parametros.pontoLeituraCracha, 1);
  pnlAvisoPontoCracha.visible = Igual(Parametros.pontoLeituraCracha, 2);
  AjustaAltura();
}

void TF_PontoControleRastreabilidade1::DestacaAtalhos() {
  for (TPanel* p : {&pnlAtalhoLote, &pnlAtalhoBrinco, &pnlAtalhoCracha, &pnlAtalhoSexo, &pnlAtalhoIdade,
                    &pnlAtalhoRaca, &pnlAtalhoConfirma, &pnlAtalhoGenero})
    p->color = colors::Silver;
  const int a = operacaoTela.atalhoAcionado;
  switch (a) {
    case passo::Confirmado:
    case passo::Brinco: pnlAtalhoBrinco.color = kDestaque; break;
    case passo::Tipificacao: pnlAtalhoTipificacao.color = kDestaque; break;
    case passo::Lote: pnlAtalhoLote.color = kDestaque; break;
    case passo::Cracha: pnlAtalhoCracha.color = kDestaque; break;
    case passo::Sexo: pnlAtalhoSexo.color = kDestaque; break;
    case passo::Idade: pnlAtalhoIdade.color = kDestaque; break;
    case passo::Raca: pnlAtalhoRaca.color = kDestaque; break;
    case passo::Genero: pnlAtalhoGenero.color = kDestaque; break;
    case passo::Carimbo: pnlAtalhoCarimbo.color = kDestaque; break;
    case passo::Qualidade: pnlAtalhoQualidade.color = kDestaque; break;
    case passo::Inicio: break;
    default:
      // F8 has no case of its own, so the disqualification step lands here too and lights the
      // confirm shortcut only when the button is enabled.
      if (a == passo::Confirma || btnConfirma.enabled) pnlAtalhoConfirma.color = kDestaque;
      break;
  }
  const TOperacao& op = operacaoTela;
  // The badge is demanded only when point 1 reads it, and a failed RFID reading counts only when
  // the second reader is active. With point 2 and that reader off, both conditions are met from
  // the start.
  const bool cracha = !Igual(Parametros.pontoLeituraCracha, 1) || op.leuCracha;
  const bool rfid = parametroPeriferico.AtivaLeitor2 != 1 || !op.erroLeituraRFID;
  // Once the animal can be confirmed, the confirm shortcut and the fields that may still be
  // corrected light up together, on top of the current step's colour.
  if (op.selecionouLoteAbate && op.leuBrinco && !LoteEsgotado() && cracha && rfid)
    for (TPanel* p : {&pnlAtalhoConfirma, &pnlAtalhoSexo, &pnlAtalhoIdade, &pnlAtalhoRaca, &pnlAtalhoGenero,
                      &pnlAtalhoTipificacao, &pnlAtalhoQualidade})
      p->color = kDestaque;
}

void TF_PontoControleRastreabilidade1::PintaCampo(TControl& painel, TControl& campo, bool anomalia) {
  painel.color = campo.color = anomalia ? colors::Red : colors::BtnFace;
  campo.font.color = anomalia ? colors::White : colors::Blue;
}

void TF_PontoControleRastreabilidade1::AtualizaIndicadores() {
  const TAnomalia& a = RegistroAbate.anomalias;
  PintaCampo(pnlEdtBrinco, edtBrinco, a.DIA.Conta());
  // Two checks share this field, the document's sex and the one from the reception; either is
  // enough to turn it red. The age field does the same with the age and chronology checks.
  PintaCampo(pnlEdtSexo, edtSexo, a.sexo.Conta() || a.sexoRecebimento.Conta());
  PintaCampo(pnlEdtIdade, edtIdade, a.idade.Conta() || a.cronologia.Conta());
  PintaCampo(pnlEdtRaca, dblkRaca, a.raca.Conta());
  // A plain flag, without the `validar` condition that Conta() applies to the others.
  PintaCampo(pnlEdtDesclassificacao, dblkDesclassificacao, a.desclassificadoCanaleta);
}

void TF_PontoControleRastreabilidade1::FechaListas() {
  for (TLookupList* l : {&dblkRaca, &DBLkGenero, &dblkCarimbo, &DBLkTipificacao, &DBLkQualidade})
    l->droppedDown = false;
  dblkDesclassificacao.droppedDown = false;
}

void TF_PontoControleRastreabilidade1::DesmarcaMotivos() { dblkDesclassificacao.CheckAll(false); }

// Fires once for each time it is enabled, since it switches itself off. It ends a reader message:
// both lines are cleared, the RFID field goes back to its normal colours, and the confirm button
// is worked out again.
void TF_PontoControleRastreabilidade1::TimerLimpaMensagemTimer() {
  LimpaMensagens();
  // Reset before the button is updated; while it is set and the second reader is active,
  // DestacaAtalhos treats the animal as not ready.
  operacaoTela.erroLeituraRFID = false;
  TimerLimpaMensagem.enabled = false;
  edtIdentificadorRFID.SetText("");
  pnlEdtRFID.color = edtIdentificadorRFID.color = colors::BtnFace;
  edtIdentificadorRFID.font.color = colors::Blue;
  AtualizaBotaoConfirma();
}

}  // namespace morva::controlpoint
