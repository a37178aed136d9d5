// The designed form: components, their look and their places on a 1024-pixel line
// workstation; the event wiring.
#include "controlpoint/TF_PontoControleRastreabilidade1.h"

#include "host/Utilitarios.h"
#include "ui/MostraAviso.h"

namespace morva::controlpoint {

using namespace forms;

namespace {

// Width of the operator's area; the generated-sequences panel is added on its right.
constexpr int kLarguraArea = 700;
// Beside the 700 of the operator's area this makes 1020, which still fits a 1024-pixel screen.
constexpr int kLarguraQuadro = 320;
constexpr int kMargem = 6;
// Holds a 44-pixel panel with 4 pixels above and below it.
constexpr int kLinha = 52;           // height of a step row
// With the 8-pixel gap that PosicionaLinhas adds, the row costs 70 + 8 = 78, so the footer is
// equally high with and without it.
constexpr int kLinhaTipificacao = 70; // the typification row: the two form heights differ by 78
// The lot row ends at 42 + 64 = 106; a gap of 6 follows.
constexpr int kTopoBrinco = 112;
constexpr Color kFundoMensagens{0x101010};  // red on it 4.8:1, white 19:1
// The small captions above the fields: 9:1 on the button face, 5.7:1 on silver.
constexpr Color kCorTitulo{0x404040};

Font Arial(int pixels, bool bold, Color cor = colors::Black) { return Font{"Arial", pixels, true, cor, bold}; }

// A step's shortcut panel: the key's name on silver.
void PainelAtalho(TPanel& p, int left, const char* tecla) {
  // The top of 4 suits a 52-pixel row. Rows of another height correct `top` after this call.
  p.SetBounds(left, 4, 44, 44);
  p.caption = tecla;
  p.color = colors::Silver;
  p.font = Arial(17, true);
  p.border = true;
}

void Rotulo(TLabel& l, int left, int width, const char* texto) {
  l.SetBounds(left, 4, width, 44);
  l.caption = texto;
  l.font = Arial(16, true);
  // Wrapping lets a two-word caption break inside a narrow label.
  l.wordWrap = true;
}

// An input panel and its field, idle.
void Entrada(TPanel& p, TControl& campo, int left, int width, int fonte) {
  p.SetBounds(left, 4, width, 44);
  p.color = colors::BtnFace;
  p.border = true;
  // The idle state is put on the panel; the field's own enabled flag is not touched here.
  p.enabled = false;
  // Inset by 3 on each side: a 516 by 44 panel holds a 510 by 38 field.
  campo.SetBounds(3, 3, width - 6, 38);
  campo.color = colors::BtnFace;
  campo.font = Arial(fonte, true, colors::Blue);
}

void Linha(TPanel& p, int top, int height = kLinha) {
  // Rows are 700 - 12 = 688 wide, the figure that the halves of a split row have to add up to.
  p.SetBounds(kMargem, top, kLarguraArea - 2 * kMargem, height);
  p.color = colors::BtnFace;
}

void Titulo(TLabel& l, int left, int width, const char* texto) {
  // Ends at 3 + 16 = 19, just above the value that Valor puts at 20.
  l.SetBounds(left, 3, width, 16);
  l.caption = texto;
  l.font = Arial(12, true, kCorTitulo);
  l.alignment = Align::Center;
}

void Valor(TLabel& l, int left, int width) {
  // Ends at 20 + 38 = 58, inside the 64 pixels of the lot row.
  l.SetBounds(left, 20, width, 38);
  // Shown until a value is written to the label.
  l.caption = "?";
  l.font = Arial(28, true, colors::Navy);
  l.alignment = Align::Center;
}

}  // namespace

// Each component receives its parent here, but C++ initialises members in the order the class
// declares them, not in the order of this list. A container such as pnlLote therefore has to be
// declared ahead of what it holds. Panel_ToolBar and ToolBar1 are inherited and so already exist.
TF_PontoControleRastreabilidade1::TF_PontoControleRastreabilidade1(db::Connection& conexao)
    : TCF_Single_Form7("F_PontoControleRastreabilidade1"),
      B_Impressora(&ToolBar1, "B_Impressora"),
      B_CarregarGRF(&ToolBar1, "B_CarregarGRF"),
      B_Porta(&ToolBar1, "B_Porta"),
      btnLeitorRFID(&ToolBar1, "btnLeitorRFID"),
      B_UltimaEtiqueta(&ToolBar1, "B_UltimaEtiqueta"),
      B_SegundaVia(&ToolBar1, "B_SegundaVia"),
      ComLed1(&Panel_ToolBar, "ComLed1"),
      ComLedRFID(&Panel_ToolBar, "ComLedRFID"),
      pnlLote(this, "pnlLote"),
      pnlAtalhoLote(&pnlLote, "pnlAtalhoLote"),
      lblTituloSeqLote(&pnlLote, "lblTituloSeqLote"),
      lblSeqLote(&pnlLote, "lblSeqLote"),
      lblTituloQuantidade(&pnlLote, "lblTituloQuantidade"),
      lblQuantidade(&pnlLote, "lblQuantidade"),
      lblTituloHabilitacao(&pnlLote, "lblTituloHabilitacao"),
      lblHabilitacao(&pnlLote, "lblHabilitacao"),
      lblTituloSeqAbate(&pnlLote, "lblTituloSeqAbate"),
      lblSequenciaAbate(&pnlLote, "lblSequenciaAbate"),
      lblTituloDataAbate(&pnlLote, "lblTituloDataAbate"),
      edtDataAbate(&pnlLote, "edtDataAbate"),
      pnlEtiquetaCouro(&Panel_ToolBar, "pnlEtiquetaCouro"),
      PanelSequenciaAbate(&pnlLote, "PanelSequenciaAbate"),
      edtSequenciaAbate(&PanelSequenciaAbate, "edtSequenciaAbate"),
      pnlBrinco(this, "pnlBrinco"),
      pnlAtalhoBrinco(&pnlBrinco, "pnlAtalhoBrinco"),
      lblBrinco(&pnlBrinco, "lblBrinco"),
      pnlEdtBrinco(&pnlBrinco, "pnlEdtBrinco"),
      edtBrinco(&pnlEdtBrinco, "edtBrinco"),
      pnlAguardandoBrinco(&pnlBrinco, "pnlAguardandoBrinco"),
      pnlCracha(this, "pnlCracha"),
      pnlAtalhoCracha(&pnlCracha, "pnlAtalhoCracha"),
      lblCracha(&pnlCracha, "lblCracha"),
      pnlEdtCracha(&pnlCracha, "pnlEdtCracha"),
      edtCracha(&pnlEdtCracha, "edtCracha"),
      pnlAvisoPontoCracha(this, "pnlAvisoPontoCracha"),
      pnlRFID(this, "pnlRFID"),
      lblRFID(&pnlRFID, "lblRFID"),
      pnlEdtRFID(&pnlRFID, "pnlEdtRFID"),
      edtIdentificadorRFID(&pnlEdtRFID, "edtIdentificadorRFID"),
      pnlSexoIdade(this, "pnlSexoIdade"),
      pnlAtalhoSexo(&pnlSexoIdade, "pnlAtalhoSexo"),
      lblSexo(&pnlSexoIdade, "lblSexo"),
      pnlEdtSexo(&pnlSexoIdade, "pnlEdtSexo"),
      edtSexo(&pnlEdtSexo, "edtSexo"),
      lblLegendaSexo(&pnlSexoIdade, "lblLegendaSexo"),
      pnlAtalhoIdade(&pnlSexoIdade, "pnlAtalhoIdade"),
      lblIdade(&pnlSexoIdade, "lblIdade"),
      pnlEdtIdade(&pnlSexoIdade, "pnlEdtIdade"),
      edtIdade(&pnlEdtIdade, "edtIdade"),
      lblDescricaoIdadeMeses(&pnlSexoIdade, "lblDescricaoIdadeMeses"),
      pnlRacaDesclassificacao(this, "pnlRacaDesclassificacao"),
      pnlAtalhoRaca(&pnlRacaDesclassificacao, "pnlAtalhoRaca"),
      lblRaca(&pnlRacaDesclassificacao, "lblRaca"),
      pnlEdtRaca(&pnlRacaDesclassificacao, "pnlEdtRaca"),
      dblkRaca(&pnlEdtRaca, "dblkRaca"),
      pnlAtalhoDesclassificacao(&pnlRacaDesclassificacao, "pnlAtalhoDesclassificacao"),
      lblDesclassificacao(&pnlRacaDesclassificacao, "lblDesclassificacao"),
      pnlEdtDesclassificacao(&pnlRacaDesclassificacao, "pnlEdtDesclassificacao"),
      dblkDesclassificacao(&pnlEdtDesclassificacao, "dblkDesclassificacao"),
      pnlGeneroCarimbo(this, "pnlGeneroCarimbo"),
      pnlGeneroContainer(&pnlGeneroCarimbo, "pnlGeneroContainer"),
      pnlAtalhoGenero(&pnlGeneroContainer, "pnlAtalhoGenero"),
      lblGenero(&pnlGeneroContainer, "lblGenero"),
      pnlEdtGenero(&pnlGeneroContainer, "pnlEdtGenero"),
      DBLkGenero(&pnlEdtGenero, "DBLkGenero"),
      pnlCarimboContainer(&pnlGeneroCarimbo, "pnlCarimboContainer"),
      pnlAtalhoCarimbo(&pnlCarimboContainer, "pnlAtalhoCarimbo"),
      lblCarimbo(&pnlCarimboContainer, "lblCarimbo"),
      pnlEdtCarimbo(&pnlCarimboContainer, "pnlEdtCarimbo"),
      dblkCarimbo(&pnlEdtCarimbo, "dblkCarimbo"),
      pnlTipificacaoQualidade(this, "pnlTipificacaoQualidade"),
      pnlAtalhoTipificacao(&pnlTipificacaoQualidade, "pnlAtalhoTipificacao"),
      lblTipificacao(&pnlTipificacaoQualidade, "lblTipificacao"),
      pnlEdtTipificacao(&pnlTipificacaoQualidade, "pnlEdtTipificacao"),
      DBLkTipificacao(&pnlEdtTipificacao, "DBLkTipificacao"),
      pnlAtalhoQualidade(&pnlTipificacaoQualidade, "pnlAtalhoQualidade"),
      lblQualidade(&pnlTipificacaoQualidade, "lblQualidade"),
      pnlEdtQualidade(&pnlTipificacaoQualidade, "pnlEdtQualidade"),
      DBLkQualidade(&pnlEdtQualidade, "DBLkQualidade"),
      pnlRodape(this, "pnlRodape"),
      pnlAtalhoConfirma(&pnlRodape, "pnlAtalhoConfirma"),
      btnConfirma(&pnlRodape, "btnConfirma"),
      mmLegendaIdade(&pnlRodape, "mmLegendaIdade"),
      pnlMensagem(&pnlRodape, "pnlMensagem"),
      lblMensagem(&pnlMensagem, "lblMensagem"),
      lblMensagemTecnica(&pnlMensagem, "lblMensagemTecnica"),
      pnlSequenciasGeradas(this, "pnlSequenciasGeradas"),
      lblSequenciasGeradas(&pnlSequenciasGeradas, "lblSequenciasGeradas"),
      gridSequencias(&pnlSequenciasGeradas, "gridSequencias"),
      TimerLimpaMensagem(this, "TimerLimpaMensagem"),
      tmrReconexao(this, "tmrReconexao"),
      tmrFilaEcoTrace(this, "tmrFilaEcoTrace"),
      conexao_(conexao),
      lote_(conexao),
      referencia_(conexao),
      animal_(conexao),
      etiquetas_(conexao),
      confirmacao_(conexao, ecoTrace_),
      leitura_(conexao) {
  // Held as a replaceable function, and set before FormCreate so that it is in place when that
  // runs.
  relogioServidor = [](db::Connection& c) { return DataHoraServidor(c); };
  // Comes first, so that LigaEventos and FormCreate find the components with their looks, places
  // and starting texts.
  CriaComponentes();
  LigaEventos();
  FormCreate();
  // Every notice this screen causes (its own, the labels', the identification's) and its
  // answer is a journal line.
  ui::ObservaAvisos(this, [this](const std::string& texto) { Registra("resposta", "Aviso: " + texto + ": OK"); });
}

// The observer registered in the constructor captures `this`; removing it under the same key keeps
// a later notice from calling into a destroyed screen.
TF_PontoControleRastreabilidade1::~TF_PontoControleRastreabilidade1() { ui::DeixaDeObservarAvisos(this); }

// Gives the components their fixed looks and starting places, working down the form. Each row's
// top is taken from the row above it, so the tops are 112 for the ear tag, 170 for the badge, 228
// for sex and age, 286 for the breed and 344 for the gender. Changing one height moves what
// follows. Whatever depends on visible rows or on the form's size is settled by PosicionaLinhas at
// the end.
void TF_PontoControleRastreabilidade1::CriaComponentes() {
  caption = kTitulo;
  width = kLarguraArea;
  // The height without the typification row, which starts hidden; AjustaAltura switches between
  // this and 742.
  height = 664;
  color = colors::BtnFace;
  Sair1().caption = "Sair";
  // Clears any shortcut that the base form gave the exit item.
  Sair1().shortcutKey = 0;

  // Tool bar: exit, printer, GRF upload, the reader set-up buttons and their lamps.
  auto botao = [](TButton& b, const char* texto, const char* dica, int tag, int w) {
    b.caption = texto;
    b.hint = dica;
    b.flat = true;
    b.tag = tag;
    // Only the size is decided here: the buttons all get the same 0, 0 position.
    b.SetBounds(0, 0, w, 26);
    b.font = Font{"MS Sans Serif", 8, false, colors::Navy, true};
  };
  botao(B_Impressora, "&Impressora", "Configurar Impressora", 1, 90);
  botao(B_CarregarGRF, "Carregar GRF", "Carregar Arquivos GRF", 2, 100);
  botao(B_Porta, "&Leitor", "Porta do leitor de brincos", 3, 70);
  botao(btnLeitorRFID, "Leitor RFID", "Porta do leitor RFID", 4, 90);
  botao(B_UltimaEtiqueta, "Ultima Etiqueta", "Reimprime a etiqueta do último animal do dia", 5, 100);
  botao(B_SegundaVia, "Segunda Via", "Reimprime a etiqueta de uma sequência de abate", 6, 90);
  // Provisional bounds: PosicionaLinhas gives both lamps 14 by 14 pixels at the right end of the
  // strip.
  ComLed1.SetBounds(0, 0, 16, 16);
  ComLedRFID.SetBounds(0, 0, 16, 16);
  ComLed1.hint = "Leitor de brincos";
  ComLedRFID.hint = "Leitor RFID";
  pnlEtiquetaCouro.caption = "Impressão Etiqueta Couro Ativa";
  pnlEtiquetaCouro.color = colors::Yellow;
  pnlEtiquetaCouro.font = Arial(12, true, colors::DarkRed);
  pnlEtiquetaCouro.border = true;
  // Hidden at first; its bounds come from PosicionaLinhas.
  pnlEtiquetaCouro.visible = false;

  // Lot row.
  pnlLote.SetBounds(kMargem, 42, kLarguraArea - 2 * kMargem, 64);
  pnlLote.color = colors::BtnFace;
  pnlLote.border = true;
  PainelAtalho(pnlAtalhoLote, 4, "F3");
  // Centres the 44-pixel panel in the 64-pixel row: 10 + 44 + 10.
  pnlAtalhoLote.top = 10;
  Titulo(lblTituloSeqLote, 54, 96, "Seq. Lote");
  Valor(lblSeqLote, 54, 96);
  Titulo(lblTituloQuantidade, 152, 150, "Quantidade");
  Valor(lblQuantidade, 152, 150);
  Titulo(lblTituloHabilitacao, 304, 120, "Habilitação");
  Valor(lblHabilitacao, 304, 120);
  Titulo(lblTituloSeqAbate, 426, 110, "Seq. Abate");
  Valor(lblSequenciaAbate, 426, 110);
  // Has to follow Valor, which assigns the whole font and would overwrite the colour.
  lblSequenciaAbate.font.color = colors::DarkRed;
  Titulo(lblTituloDataAbate, 540, 140, "Data Abate");
  edtDataAbate.SetBounds(548, 24, 124, 30);
  edtDataAbate.font = Arial(18, true);
  // The date is display only, so it is also taken out of the Tab order below.
  edtDataAbate.readOnly = true;
  edtDataAbate.tabStop = false;
  edtDataAbate.alignment = Align::Center;
  // Spans 426 to 680, the same stretch as the slaughter sequence and the date together, so it
  // covers both while visible.
  PanelSequenciaAbate.SetBounds(426, 2, 254, 58);
  PanelSequenciaAbate.caption = "";
  PanelSequenciaAbate.color = colors::Yellow;
  PanelSequenciaAbate.border = true;
  PanelSequenciaAbate.visible = false;
  edtSequenciaAbate.SetBounds(8, 10, 238, 38);
  edtSequenciaAbate.font = Arial(24, true);
  // No decimals and no thousands separator: the field holds a sequence number, not an amount.
  edtSequenciaAbate.SetDecimals(0);
  edtSequenciaAbate.showSeparator = false;

  // Ear tag.
  Linha(pnlBrinco, kTopoBrinco);
  PainelAtalho(pnlAtalhoBrinco, 4, "F2");
  Rotulo(lblBrinco, 54, 110, "Brinco");
  Entrada(pnlEdtBrinco, edtBrinco, 166, 516, 28);
  edtBrinco.upperCase = true;
  edtBrinco.SetText("?");
  // Same bounds as pnlEdtBrinco, so the waiting notice takes the place of the input while visible.
  pnlAguardandoBrinco.SetBounds(166, 4, 516, 44);
  pnlAguardandoBrinco.caption = "Aguardando Leitura de Brinco ...";
  pnlAguardandoBrinco.color = colors::Yellow;
  pnlAguardandoBrinco.font = Arial(20, true, colors::Navy);
  pnlAguardandoBrinco.border = true;
  pnlAguardandoBrinco.visible = false;

  // Badge and RFID share a row; without an RFID reader the badge takes the whole row.
  const int topoCracha = kTopoBrinco + kLinha + 6;
  // topoCracha is 112 + 52 + 6 = 170. A width of 560 plus a gap of 8 leaves the last 120 of the
  // 688 pixels for the RFID panel.
  pnlCracha.SetBounds(kMargem, topoCracha, 560, kLinha);
  pnlCracha.color = colors::BtnFace;
  PainelAtalho(pnlAtalhoCracha, 4, "F4");
  Rotulo(lblCracha, 54, 110, "Crachá");
  Entrada(pnlEdtCracha, edtCracha, 166, 388, 24);
  edtCracha.SetText("?");
  // Same bounds as pnlCracha: the notice stands in for the badge step, so the two are not meant to
  // be visible together.
  pnlAvisoPontoCracha.SetBounds(kMargem, topoCracha, 560, kLinha);
  pnlAvisoPontoCracha.caption = "Exec no Ponto de Ctrl #2";
  pnlAvisoPontoCracha.color = colors::Silver;
  pnlAvisoPontoCracha.font = Arial(20, true, colors::Navy);
  pnlAvisoPontoCracha.border = true;
  pnlAvisoPontoCracha.visible = false;
  // Starts at 6 + 568 = 574 and ends at 694, level with the right edge of the full-width rows.
  pnlRFID.SetBounds(kMargem + 568, topoCracha, 120, kLinha);
  pnlRFID.color = colors::BtnFace;
  lblRFID.SetBounds(0, 0, 120, 14);
  lblRFID.caption = "RFID";
  lblRFID.font = Arial(11, true);
  lblRFID.alignment = Align::Center;
  // Laid out by hand because Entrada assumes a caption at the side: here 14 pixels of caption and
  // 38 of panel fill the 52 of the row.
  pnlEdtRFID.SetBounds(0, 14, 120, 38);
  pnlEdtRFID.color = colors::BtnFace;
  pnlEdtRFID.border = true;
  pnlEdtRFID.enabled = false;
  edtIdentificadorRFID.SetBounds(2, 2, 116, 34);
  edtIdentificadorRFID.color = colors::BtnFace;
  edtIdentificadorRFID.font = Arial(12, true, colors::Blue);
  // The operator cannot type here; the identifier is put in by code.
  edtIdentificadorRFID.readOnly = true;
  edtIdentificadorRFID.upperCase = true;
  edtIdentificadorRFID.maxLength = 15;
  edtIdentificadorRFID.SetText("?");

  // Sex and age.
  Linha(pnlSexoIdade, topoCracha + kLinha + 6);
  PainelAtalho(pnlAtalhoSexo, 4, "F5");
  Rotulo(lblSexo, 54, 90, "Sexo");
  Entrada(pnlEdtSexo, edtSexo, 146, 60, 28);
  // One letter, turned to upper case, so a typed "m" arrives as the "M" of the legend beside it.
  edtSexo.maxLength = 1;
  edtSexo.upperCase = true;
  edtSexo.alignment = Align::Center;
  lblLegendaSexo.SetBounds(212, 6, 120, 40);
  lblLegendaSexo.caption = "M - Macho\nF - Fêmea";
  lblLegendaSexo.font = Arial(13, false);
  lblLegendaSexo.wordWrap = true;
  // The second step of a split row begins at 344, here and in the breed row, so the shortcut
  // panels line up.
  PainelAtalho(pnlAtalhoIdade, 344, "F6");
  Rotulo(lblIdade, 394, 100, "Idade Faixa");
  Entrada(pnlEdtIdade, edtIdade, 496, 60, 28);
  edtIdade.alignment = Align::Center;
  lblDescricaoIdadeMeses.SetBounds(562, 4, 120, 44);
  lblDescricaoIdadeMeses.font = Arial(16, true, colors::Navy);

  // Breed and manual disqualification.
  Linha(pnlRacaDesclassificacao, pnlSexoIdade.top + kLinha + 6);
  PainelAtalho(pnlAtalhoRaca, 4, "F7");
  Rotulo(lblRaca, 54, 50, "Raça");
  Entrada(pnlEdtRaca, dblkRaca, 106, 232, 16);  // "Cruzamento Industrial" whole
  // The key field is the id behind a row and the list field the text shown for it; the lookups
  // below are set up the same way.
  dblkRaca.keyField = "ID_RACA";
  dblkRaca.listField = "DESCRICAO";
  PainelAtalho(pnlAtalhoDesclassificacao, 344, "F8");
  Rotulo(lblDesclassificacao, 394, 120, "Desclassificação Manual");
  // Set after Rotulo, which assigns its own 16-pixel font; the smaller size lets the long caption
  // fit in 120 pixels.
  lblDesclassificacao.font = Arial(13, true);
  Entrada(pnlEdtDesclassificacao, dblkDesclassificacao, 516, 166, 13);

  // Gender and reception stamp.
  Linha(pnlGeneroCarimbo, pnlRacaDesclassificacao.top + kLinha + 6);
  // Each half has a container of its own, so gender and stamp can be shown or hidden apart. The
  // widths add up to the row: 338 + 2 + 348 = 688.
  pnlGeneroContainer.SetBounds(0, 0, 338, kLinha);
  pnlGeneroContainer.color = colors::BtnFace;
  PainelAtalho(pnlAtalhoGenero, 4, "F9");
  Rotulo(lblGenero, 54, 90, "Gênero");
  Entrada(pnlEdtGenero, DBLkGenero, 146, 190, 16);
  DBLkGenero.keyField = "ID_ESPECIE_GADO";
  DBLkGenero.listField = "DESCRICAO";
  pnlCarimboContainer.SetBounds(340, 0, 348, kLinha);
  pnlCarimboContainer.color = colors::BtnFace;
  // Positions count from the container: 4 inside one that starts at 340 is 344 in the row, in line
  // with the second steps above.
  PainelAtalho(pnlAtalhoCarimbo, 4, "F10");
  Rotulo(lblCarimbo, 54, 110, "Carimbo");
  Entrada(pnlEdtCarimbo, dblkCarimbo, 172, 170, 16);
  dblkCarimbo.keyField = "ID_RECEBIMENTO_GADO";
  dblkCarimbo.listField = "CARIMBO_RECEPCAO";

  // Typification and quality: the captions above the lists, so that the lists have the room
  // their descriptions need ("Qualidade A - Acabamento uniforme").
  Linha(pnlTipificacaoQualidade, pnlGeneroCarimbo.top + kLinha + 6, kLinhaTipificacao);
  PainelAtalho(pnlAtalhoTipificacao, 4, "F1");
  // Caption and input share the same left and width on purpose: they are stacked, and the loop
  // below moves the caption up.
  Rotulo(lblTipificacao, 54, 240, "Tipificação");
  Entrada(pnlEdtTipificacao, DBLkTipificacao, 54, 240, 16);
  DBLkTipificacao.keyField = "ID_TIPIFICACAO_CARCACA";
  DBLkTipificacao.listField = "DESCRICAO";
  PainelAtalho(pnlAtalhoQualidade, 300, "F11");
  Rotulo(lblQualidade, 350, 332, "Qualidade");
  Entrada(pnlEdtQualidade, DBLkQualidade, 350, 332, 16);
  DBLkQualidade.keyField = "ID_QUALIDADE_CARCACA";
  DBLkQualidade.listField = "DESCRICAO";
  // Runs after Rotulo and undoes its side-caption layout: the caption takes pixels 1 to 21, on a
  // single line.
  for (TLabel* l : {&lblTipificacao, &lblQualidade}) {
    l->top = 1;
    l->height = 20;
    l->font = Arial(14, true);
    l->wordWrap = false;
  }
  // Centres the shortcut panels in the 70-pixel row: 13 + 44 + 13.
  pnlAtalhoTipificacao.top = pnlAtalhoQualidade.top = 13;
  // Puts the inputs under their captions, from 22 to 66, still within the 70 pixels.
  pnlEdtTipificacao.top = pnlEdtQualidade.top = 22;
  // AjustaAltura shows the row when the parameters ask for it.
  pnlTipificacaoQualidade.visible = false;

  // Confirmation, the age legend and the message area.
  pnlRodape.color = colors::BtnFace;
  PainelAtalho(pnlAtalhoConfirma, 0, "F12");
  // The footer has no 4-pixel inset, so its panels start at its very top.
  pnlAtalhoConfirma.top = 0;
  btnConfirma.caption = "Confirma";
  btnConfirma.SetBounds(50, 0, 200, 44);
  btnConfirma.font = Arial(20, true, colors::Green);
  btnConfirma.enabled = false;
  // The width of 250 leaves a gap of 6 before the message panel at 256. The height is provisional
  // and is recomputed by PosicionaLinhas.
  mmLegendaIdade.SetBounds(0, 52, 250, 190);
  mmLegendaIdade.font = Arial(14, false);
  mmLegendaIdade.lines = {"1 - Até 12 meses", "2 - 13 a 24 meses", "3 - 25 a 36 meses", "4 - 36 a 48 meses",
                          "5 - Maior de 48 meses", "6 - ", "7 -", "8 -"};
  // Dark enough that both the white guidance and the red alarms reach 3:1 (on the host's grey
  // a red text was 1:1).
  pnlMensagem.color = kFundoMensagens;
  pnlMensagem.border = true;
  lblMensagem.font = Arial(29, true, colors::White);
  lblMensagem.alignment = Align::Center;
  lblMensagem.wordWrap = true;
  lblMensagemTecnica.font = Arial(12, true, colors::Red);
  lblMensagemTecnica.alignment = Align::Center;
  lblMensagemTecnica.wordWrap = true;

  // Generated sequences, on the right when the parameters ask for it.
  pnlSequenciasGeradas.SetBounds(kLarguraArea, 42, kLarguraQuadro - kMargem, 600);
  pnlSequenciasGeradas.color = colors::BtnFace;
  pnlSequenciasGeradas.visible = false;
  lblSequenciasGeradas.SetBounds(0, 0, kLarguraQuadro - kMargem, 22);
  lblSequenciasGeradas.caption = "Sequências Geradas";
  lblSequenciasGeradas.font = Arial(14, true, colors::White);
  // Without this the navy background would not be painted and the white title would stand on the
  // light panel.
  lblSequenciasGeradas.transparent = false;
  lblSequenciasGeradas.color = colors::Navy;
  lblSequenciasGeradas.alignment = Align::Center;
  gridSequencias.SetBounds(0, 24, kLarguraQuadro - kMargem, 570);
  gridSequencias.font = Arial(11, false);
  gridSequencias.tabStop = false;
  gridSequencias.fitColumns = true;  // no title nor age band cut short
  gridSequencias.columns = {{"SEQUENCIA_ABATE", "Seq.", 30},  {"NUMERO_LOTE", "Lote", 30},
                            {"NUMERO_BRINCO", "Brinco", 118}, {"SIGLA", "Habilitação", 44},
                            {"IDADE_DESCRICAO", "Idade", 50}, {"SEXO", "Sexo", 26}};
  // Bound by address, so new rows have to be loaded into this same member for the grid to show
  // them.
  gridSequencias.SetData(&Q_SequenciaGerada);

  // Two seconds, stopped at first: it has to be enabled when there is a message to clear.
  TimerLimpaMensagem.interval = 2000;
  TimerLimpaMensagem.enabled = false;
  // Fifteen seconds, and enabled from construction on, unlike the message timer.
  tmrFilaEcoTrace.interval = 15000;
  tmrFilaEcoTrace.enabled = true;

  // Must come last: it reads the breed row's top and replaces the provisional sizes given above,
  // such as the 600 and 570 of the sequences panel and its grid.
  PosicionaLinhas();
}

// The rows below the breed row follow the rows shown: the gender row and the typification
// row take room only when visible; the message area takes what is left.
void TF_PontoControleRastreabilidade1::PosicionaLinhas() {
  // Walks down from the breed row: 286 + 52 + 6 = 344. `topo` is the next free position, and a
  // hidden row still gets a top but does not advance it. Has to be called again after a change of
  // the form's size or of either row's visibility.
  int topo = pnlRacaDesclassificacao.top + kLinha + 6;
  pnlGeneroCarimbo.top = topo;
  if (pnlGeneroCarimbo.visible) topo += kLinha + 6;
  pnlTipificacaoQualidade.top = topo;
  if (pnlTipificacaoQualidade.visible) topo += kLinhaTipificacao + 8;
  // Takes the rest of the form. With the gender row shown, 664 - 402 - 6 gives 256, and with the
  // typification row as well 742 - 480 - 6 gives 256 again. Without either row it grows to 664 -
  // 344 - 6 = 314.
  pnlRodape.SetBounds(kMargem, topo, kLarguraArea - 2 * kMargem, height - topo - kMargem);
  // Depends on the footer's new bounds, so it has to follow them; the 256 on the left belong to
  // the Confirma button and the age legend.
  pnlMensagem.SetBounds(256, 0, pnlRodape.width - 256, pnlRodape.height);
  // The 76 held back are the technical line's 62, a 6-pixel margin above and below, and a gap of
  // 2.
  lblMensagem.SetBounds(6, 6, pnlMensagem.width - 12, pnlMensagem.height - 76);
  lblMensagemTecnica.SetBounds(6, pnlMensagem.height - 68, pnlMensagem.width - 12, 62);
  // Reaches the footer's bottom: 256 - 52 = 204 in the usual case.
  mmLegendaIdade.height = pnlRodape.height - mmLegendaIdade.top;
  pnlSequenciasGeradas.height = height - pnlSequenciasGeradas.top - kMargem;
  gridSequencias.height = pnlSequenciasGeradas.height - gridSequencias.top;
  // Tool-bar notices on the right of the strip.
  const int direita = width - kMargem;
  // Measured from the form's current width and not from kLarguraArea, so the notice and the lamps
  // stay at the right edge when the form is wider. At 700 the notice spans 444 to 644 and the
  // lamps start at 654 and 674.
  pnlEtiquetaCouro.SetBounds(direita - 250, 8, 200, 22);
  ComLed1.SetBounds(direita - 40, 12, 14, 14);
  ComLedRFID.SetBounds(direita - 20, 12, 14, 14);
  // The inherited strip does not follow the form by itself, so its parts are given the width here.
  Panel_ToolBar.width = Panel_TopToolBar.width = ToolBar1.width = Bevel_Panel.width = width;
}

// The form's height follows the typification row: 742 with it, 664 without.
void TF_PontoControleRastreabilidade1::AjustaAltura() {
  const bool linha = Igual(Parametros.NaoAlteraClassifPontoAnt, 1);
  // Visibility and height both have to be set before PosicionaLinhas, which reads the two to place
  // the footer.
  pnlTipificacaoQualidade.visible = linha;
  height = linha ? 742 : 664;
  PosicionaLinhas();
}

}  // namespace morva::controlpoint
