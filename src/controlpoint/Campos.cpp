// Event wiring and the fields' own key handling: a field being typed in turns the form's
// key preview off and handles Enter and F1 to F12 itself.
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "platform/core/Texto.h"
#include "platform/forms/ScreenServices.h"
#include "platform/http/HttpClient.h"

namespace morva::controlpoint {

using namespace forms;

namespace {

// A list's type-ahead: the arrows empty the buffer; a key with a character extends it and the
// choice moves to the first row whose text starts with it, ignoring case. A failed search
// changes nothing.
void BuscaDigitada(int key, std::string& buffer, const std::function<void(const std::string&)>& busca) {
  // The range test takes the four arrow codes as consecutive, from Left to Down. An arrow moves
  // the choice by hand, so what was typed before it no longer applies.
  if (key >= vk::Left && key <= vk::Down) {
    buffer.clear();
    return;
  }
  // Other keys, Backspace among them, leave the buffer as it is, so a mistyped letter is dropped
  // only by an arrow, by closing the drop-down or by entering the list again.
  if (!(key == vk::Space || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))) return;
  // A letter's key code is its capital, so typing c then a gives "CA". The character stays in the
  // buffer even when the search finds no row, and the next search includes it.
  buffer += static_cast<char>(key);
  busca(buffer);
}
}  // namespace

// Wires every handler once, before the screen is used. The handlers keep a pointer to this form,
// so the form must stay at the same address for as long as they can be called.
void TF_PontoControleRastreabilidade1::LigaEventos() {
  OnShow = [this](TForm&) { FormShow(); };
  OnClose = [this](TForm&) { FormClose(); };
  OnKeyDown = [this](TControl&, int& key, Shift shift) { FormKeyDown(key, shift); };
  OnInputHandled = [this](const std::string& evento, const std::string& detalhe) {
    // The reconnection timer's ticks are no operator events; what they find is journaled.
    if (evento == "timer" && (detalhe == tmrReconexao.name || detalhe == tmrFilaEcoTrace.name)) return;
    Registra(evento, detalhe);
  };
  TimerLimpaMensagem.OnTimer = [this](TTimer&) { TimerLimpaMensagemTimer(); };
  tmrFilaEcoTrace.OnTimer = [this](TTimer&) { VerificaFilaEcoTrace(); };
  btnConfirma.OnClick = [this](TControl&) { btnConfirmaClick(); };
  B_Porta.OnClick = [this](TControl&) { Leitores.B_PortaClick(); };
  btnLeitorRFID.OnClick = [this](TControl&) { Leitores.btnLeitorRFIDClick(); };
  B_Impressora.OnClick = [this](TControl&) { B_ImpressoraClick(); };
  B_CarregarGRF.OnClick = [this](TControl&) { B_CarregarGRFClick(); };
  B_UltimaEtiqueta.OnClick = [this](TControl&) { B_UltimaEtiquetaClick(); };
  B_SegundaVia.OnClick = [this](TControl&) { B_SegundaViaClick(); };

  // These callbacks let the readers ask for the current step and hand over what they read, while
  // the state itself stays in the form.
  Leitores.atalhoAcionado = [this] { return operacaoTela.atalhoAcionado; };
  Leitores.setBrincoManual = [this](int v) { operacaoTela.brincoManual = v; };
  Leitores.ProcessaLeitura = [this](const std::string& t) { ProcessaLeitura(t); };
  Leitores.ProcessaLeituraRFID = [this](const std::string& t) { ProcessaLeituraRFID(t); };
  // While a handler waits for an HTTP answer (the EcoTrace report), the screen repaints and
  // takes no input: what arrives meanwhile is handled after that handler, in order.
  http::HttpClient::SetWaitCallback([] {
    // The callback captures nothing, so it stays valid whichever form is open. Outside a handler
    // it does nothing.
    if (TForm::AnyHandling()) ScreenServices::Current().PaintNow();
  });
  // A packet that arrives while a handler runs is handled after it. A reader pulled out is
  // told at once (its lamp and technical line), even behind an open dialog.
  Leitores.ComDataPacket.OnPacket = [this](const std::string& t) { Deliver([this, t] { ReaderPacket(1, t); }); };
  // The text is copied into the inner function because Deliver may run it later. The number tells
  // ReaderPacket which reader spoke: 1 for ComDataPacket, 2 for this one.
  Leitores.ComDataPacketRFID.OnPacket = [this](const std::string& t) { Deliver([this, t] { ReaderPacket(2, t); }); };
  Leitores.MensagemTecnica = [this](const std::string& t, bool desconectado) { AvisoLeitor(t, desconectado); };
  Leitores.BindLamps(&ComLed1, &ComLedRFID);
  Leitores.BindTimer(&tmrReconexao);

  // Adapts a member that takes only the key to the event's signature. The key stays a reference
  // all the way, so a handler that sets it to 0 consumes it for the caller too.
  auto teclas = [](void (TF_PontoControleRastreabilidade1::*m)(int&), TF_PontoControleRastreabilidade1* t) {
    return [t, m](TControl&, int& key, Shift) { (t->*m)(key); };
  };
  auto evento = [](void (TF_PontoControleRastreabilidade1::*m)(), TF_PontoControleRastreabilidade1* t) {
    return [t, m](TControl&) { (t->*m)(); };
  };
  using T = TF_PontoControleRastreabilidade1;
  edtBrinco.OnKeyDown = teclas(&T::edtBrincoKeyDown, this);
  edtBrinco.OnEnter = evento(&T::edtBrincoEnter, this);
  edtBrinco.OnExit = evento(&T::CampoExit, this);
  edtBrinco.OnChange = evento(&T::edtBrincoChange, this);
  edtCracha.OnKeyDown = teclas(&T::edtCrachaKeyDown, this);
  edtCracha.OnEnter = evento(&T::edtCrachaEnter, this);
  edtCracha.OnExit = evento(&T::CampoExit, this);
  edtCracha.OnChange = evento(&T::edtCrachaChange, this);
  edtIdentificadorRFID.OnKeyDown = teclas(&T::edtIdentificadorRFIDKeyDown, this);
  edtSexo.OnKeyDown = teclas(&T::edtSexoKeyDown, this);
  edtSexo.OnKeyPress = [this](TControl&, char32_t& key) { edtSexoKeyPress(key); };
  edtSexo.OnExit = evento(&T::edtSexoExit, this);
  edtIdade.OnKeyDown = teclas(&T::edtIdadeKeyDown, this);
  edtIdade.OnKeyPress = [this](TControl&, char32_t& key) { edtIdadeKeyPress(key); };
  edtIdade.OnExit = evento(&T::edtIdadeExit, this);
  dblkRaca.OnKeyDown = teclas(&T::dblkRacaKeyDown, this);
  dblkRaca.OnExit = evento(&T::dblkRacaExit, this);
  DBLkGenero.OnKeyDown = teclas(&T::DBLkGeneroKeyDown, this);
  dblkCarimbo.OnKeyDown = teclas(&T::dblkCarimboKeyDown, this);
  DBLkTipificacao.OnKeyDown = teclas(&T::DBLkTipificacaoKeyDown, this);
  DBLkTipificacao.OnExit = evento(&T::DBLkTipificacaoExit, this);
  DBLkQualidade.OnKeyDown = teclas(&T::DBLkQualidadeKeyDown, this);
  DBLkQualidade.OnExit = evento(&T::DBLkQualidadeExit, this);
  dblkDesclassificacao.OnKeyDown = teclas(&T::dblkDesclassificacaoKeyDown, this);
  dblkDesclassificacao.OnExit = evento(&T::dblkDesclassificacaoExit, this);
  // For the six lists this handler is provisional: LigaBuscasDigitadas replaces it with one that
  // also empties the type-ahead buffer. It remains in force for edtSexo, edtIdade and
  // edtIdentificadorRFID.
  for (TControl* c : std::initializer_list<TControl*>{&edtSexo, &edtIdade, &dblkRaca, &DBLkGenero, &dblkCarimbo,
                                                      &DBLkTipificacao, &DBLkQualidade, &dblkDesclassificacao,
                                                      &edtIdentificadorRFID})
    c->OnEnter = evento(&T::CampoEnter, this);
  for (TControl* c : std::initializer_list<TControl*>{&dblkCarimbo, &edtIdentificadorRFID})
    c->OnExit = evento(&T::CampoExit, this);
  DBLkGenero.OnExit = evento(&T::DBLkGeneroExit, this);
  // Has to come after the OnEnter loop above. Run earlier, its handlers would be overwritten and a
  // list would keep the letters typed on an earlier visit.
  LigaBuscasDigitadas();
}

// Entering a list or closing its drop-down empties its type-ahead buffer.
void TF_PontoControleRastreabilidade1::LigaBuscasDigitadas() {
  // The buffers are captured by reference, so they must live as long as the lists. OnCloseUp is
  // passed separately because the list itself is taken as a plain TControl.
  auto liga = [this](TControl& lista, std::function<void(TControl&)>& closeUp, std::string& buffer) {
    lista.OnEnter = [this, &buffer](TControl&) {
      CampoEnter();
      buffer.clear();
    };
    closeUp = [&buffer](TControl&) { buffer.clear(); };
  };
  liga(dblkRaca, dblkRaca.OnCloseUp, pesquisaRaca);
  liga(DBLkGenero, DBLkGenero.OnCloseUp, pesquisaGenero);
  liga(dblkCarimbo, dblkCarimbo.OnCloseUp, pesquisaCarimbo);
  liga(DBLkTipificacao, DBLkTipificacao.OnCloseUp, pesquisaTipificacao);
  liga(DBLkQualidade, DBLkQualidade.OnCloseUp, pesquisaQualidade);
  liga(dblkDesclassificacao, dblkDesclassificacao.OnCloseUp, pesquisaMotivo);
  // Replaces the handler liga has just set, so it has to clear the buffer itself before it returns
  // the focus to the box.
  dblkDesclassificacao.OnCloseUp = [this](TControl&) {
    pesquisaMotivo.clear();
    if (dblkDesclassificacao.CanFocus()) dblkDesclassificacao.SetFocus();
  };
}

void TF_PontoControleRastreabilidade1::CampoEnter() { keyPreview = false; }
// The exit handlers that do more call this first, so the form gets its keys back even if their
// check throws.
void TF_PontoControleRastreabilidade1::CampoExit() { keyPreview = true; }

// Enter or F1 to F12 in a list or entry field: its check, key preview back on, and the step
// of the key (-1 for Enter) runs. False for any other key.
bool TF_PontoControleRastreabilidade1::PassoDoCampo(int& key, const std::function<void()>& verifica) {
  // The key is left untouched here, so the caller can still pass it to the type-ahead search.
  if (key != vk::Return && !TeclaDeFuncao(key)) return false;
  const int tecla = key == vk::Return ? passo::Enter : key;
  // The key is consumed and key preview restored before the check and the step run. If either
  // throws, the key is not handled a second time and the form still sees the next one.
  key = 0;
  keyPreview = true;
  // The check goes before the step so that Atalho works on the value just entered. An empty
  // function means the field has nothing to check.
  if (verifica) verifica();
  Atalho(tecla);
  return true;
}

// A number already read survives a return to the field; one that was only typed and not yet
// accepted is emptied.
void TF_PontoControleRastreabilidade1::edtBrincoEnter() {
  CampoEnter();
  if (!operacaoTela.leuBrinco) edtBrinco.SetText("");
}

// An edit makes the number unread again, so the next Enter or function key validates it afresh.
void TF_PontoControleRastreabilidade1::edtBrincoChange() { operacaoTela.leuBrinco = false; }

void TF_PontoControleRastreabilidade1::edtBrincoKeyDown(int& key) {
  if (key != vk::Return && !TeclaDeFuncao(key)) {
    // Any key but Enter and F1 to F12 counts as manual entry, even one that changes no text.
    operacaoTela.brincoManual = 1;
    return;
  }
  const int tecla = key;
  key = 0;
  // Skipped for a number already read, so a second Enter does not process the same animal again.
  if (!operacaoTela.leuBrinco) ValidaNumeroDigitado();
  keyPreview = true;
  // Enter and the field's own function key end with the validation. Another function key validates
  // first and then goes on to its own step.
  if (tecla != vk::Return && tecla != passo::Brinco) Atalho(tecla);
}

// Unlike the ear tag field, this one is emptied on each entry, even after a reading.
void TF_PontoControleRastreabilidade1::edtCrachaEnter() {
  edtCracha.SetText("");
  CampoEnter();
  // Entering the field selects its step however the focus got here. The readers see this value
  // through their atalhoAcionado callback.
  operacaoTela.atalhoAcionado = passo::Cracha;
  DestacaAtalhos();
}

void TF_PontoControleRastreabilidade1::edtCrachaChange() { operacaoTela.leuCracha = false; }

// Follows the ear tag field's order, validation and then step, but marks nothing as manual.
void TF_PontoControleRastreabilidade1::edtCrachaKeyDown(int& key) {
  if (key != vk::Return && !TeclaDeFuncao(key)) return;
  const int tecla = key;
  key = 0;
  if (!operacaoTela.leuCracha) ValidaNumeroDigitado();
  keyPreview = true;
  if (tecla != vk::Return && tecla != passo::Cracha) Atalho(tecla);
}

void TF_PontoControleRastreabilidade1::edtIdentificadorRFIDKeyDown(int& key) { PassoDoCampo(key, nullptr); }

void TF_PontoControleRastreabilidade1::edtSexoKeyPress(char32_t& key) {
  // Lower case becomes upper case by subtracting 32: 'f' is 102 and becomes 70, 'F'.
  if (key >= U'a' && key <= U'z') key -= 32;
  if (key == U'F' || key == U'M') {
    // The letter replaces the whole text, so the field never holds two. It must be set before
    // AtribuiSexo, which reads the field, and the key is then zeroed so the control does not
    // insert the letter again.
    edtSexo.SetText(std::string(1, static_cast<char>(key)));
    AtribuiSexo();
    key = 0;
  } else if (key != U'\b') {
    key = 0;
  }
}

// Only the comparing mode needs a check here. In toggling mode the letter was already applied, and
// its mark moved, when it was pressed.
void TF_PontoControleRastreabilidade1::edtSexoKeyDown(int& key) {
  PassoDoCampo(key, [this] {
    if (Comparando(Parametros)) ValidaSexo();
  });
}

void TF_PontoControleRastreabilidade1::edtSexoExit() {
  CampoExit();
  if (Comparando(Parametros)) ValidaSexo();
}

void TF_PontoControleRastreabilidade1::edtIdadeKeyPress(char32_t& key) {
  // Only unaccented letters are stopped. Other characters reach the text, but ResolveFaixaIdade
  // looks a code up only when it is all digits, nine at most.
  if ((key >= U'a' && key <= U'z') || (key >= U'A' && key <= U'Z')) key = 0;
}

void TF_PontoControleRastreabilidade1::edtIdadeKeyDown(int& key) {
  PassoDoCampo(key, [this] { edtIdadeExit(); });
}

void TF_PontoControleRastreabilidade1::edtIdadeExit() {
  CampoExit();
  // ValidaFaixaIdade resolves the band itself before judging it, so exactly one of the two is
  // called. Both do nothing until an ear tag has been read.
  if (Comparando(Parametros))
    ValidaFaixaIdade();
  else
    ResolveFaixaIdade();
}

void TF_PontoControleRastreabilidade1::dblkRacaKeyDown(int& key) {
  if (PassoDoCampo(key, [this] {
        if (Comparando(Parametros)) ValidaRaca();
      }))
    return;
  BuscaDigitada(key, pesquisaRaca, [this](const std::string& b) { dblkRaca.ChooseByPrefix(b); });
}

// Leaving the list stores the breed without comparing it; in comparing mode the mark is set by
// ValidaRaca, on Enter or a function key.
void TF_PontoControleRastreabilidade1::dblkRacaExit() {
  CampoExit();
  AtribuiRaca();
}

void TF_PontoControleRastreabilidade1::DBLkGeneroKeyDown(int& key) {
  if (PassoDoCampo(key, [this] { ConfirmaGenero(); })) return;
  BuscaDigitada(key, pesquisaGenero, [this](const std::string& b) { DBLkGenero.ChooseByPrefix(b); });
}

// Leaving does not store the gender, which ConfirmaGenero does on Enter or a function key. It may
// clear the typed age when the band and the gender do not go together.
void TF_PontoControleRastreabilidade1::DBLkGeneroExit() {
  CampoExit();
  ValidaGeneroIdade();
}

// The stamp is stored only by Enter or a function key; leaving the list just restores key preview.
void TF_PontoControleRastreabilidade1::dblkCarimboKeyDown(int& key) {
  if (PassoDoCampo(key, [this] { ConfirmaCarimbo(); })) return;
  BuscaDigitada(key, pesquisaCarimbo, [this](const std::string& b) { dblkCarimbo.ChooseByPrefix(b); });
}

// Here the choice is stored only when NaoAlteraClassifPontoAnt is 1, and null otherwise. Leaving
// the list copies it whatever that parameter says. Quality works the same way.
void TF_PontoControleRastreabilidade1::DBLkTipificacaoKeyDown(int& key) {
  if (PassoDoCampo(key, [this] { ConfirmaTipificacao(); })) return;
  BuscaDigitada(key, pesquisaTipificacao, [this](const std::string& b) { DBLkTipificacao.ChooseByPrefix(b); });
}

void TF_PontoControleRastreabilidade1::DBLkTipificacaoExit() {
  CampoExit();
  AtribuiTipificacao();
}

void TF_PontoControleRastreabilidade1::DBLkQualidadeKeyDown(int& key) {
  if (PassoDoCampo(key, [this] { ConfirmaQualidade(); })) return;
  BuscaDigitada(key, pesquisaQualidade, [this](const std::string& b) { DBLkQualidade.ChooseByPrefix(b); });
}

void TF_PontoControleRastreabilidade1::DBLkQualidadeExit() {
  CampoExit();
  AtribuiQualidade();
}

void TF_PontoControleRastreabilidade1::dblkDesclassificacaoKeyDown(int& key) {
  if (PassoDoCampo(key, [this] { MarcaDesclassificacaoManual(); })) return;
  // The reasons box holds codes; the search runs over the reasons' descriptions.
  BuscaDigitada(key, pesquisaMotivo, [this](const std::string& b) {
    const int sigla = Q_MotivoDesclassificacao.FindField("SIGLA");
    const int descricao = Q_MotivoDesclassificacao.FindField("DESCRICAO");
    // Without both columns the search gives up and the choice stays where it was.
    if (sigla < 0 || descricao < 0) return;
    const std::string prefixo = UpperLocale(b);
    for (int r = 0; r < Q_MotivoDesclassificacao.RecordCount(); ++r) {
      // Both sides are put in upper case, so a buffer of "CO" finds a description such as
      // "Contusão". The first matching row wins, in the query's order.
      if (UpperLocale(Q_MotivoDesclassificacao.TextAt(r, descricao)).rfind(prefixo, 0) != 0) continue;
      const std::string codigo = Q_MotivoDesclassificacao.TextAt(r, sigla);
      // The row's code is then looked up among the box's items. Only the current item moves; no
      // reason is ticked. A code the box does not hold leaves the choice alone.
      for (size_t i = 0; i < dblkDesclassificacao.items.size(); ++i)
        if (dblkDesclassificacao.items[i].text == codigo) dblkDesclassificacao.itemIndex = static_cast<int>(i);
      return;
    }
  });
}

// Here the flag follows the ticked reasons, so the mark set by Enter or a function key lasts past
// this point only if at least one reason is ticked.
void TF_PontoControleRastreabilidade1::dblkDesclassificacaoExit() {
  CampoExit();
  AtualizaDesclassificacaoManual();
}

}  // namespace morva::controlpoint
