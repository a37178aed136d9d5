// Event wiring and the fields' own key handling: a field being typed in turns the form's
// key preview off and handles Enter and F1 to F12 itself.
#include "controlpoint/TF_PontoControleRastreabilidade1.h"
#include "platform/core/Texto.h"

namespace morva::controlpoint {

using namespace forms;

void TF_PontoControleRastreabilidade1::EntradaCampo(TControl&) { keyPreview = false; }
void TF_PontoControleRastreabilidade1::SaidaCampo(TControl&) { keyPreview = true; }

void TF_PontoControleRastreabilidade1::LigaEventos() {
  OnShow = [this](TForm&) { FormShow(); };
  OnClose = [this](TForm&) { FormClose(); };
  OnKeyDown = [this](TControl&, int& key, Shift shift) { FormKeyDown(key, shift); };
  TimerLimpaMensagem.OnTimer = [this](TTimer&) { TimerLimpaMensagemTimer(); };
  btnConfirma.OnClick = [this](TControl&) { btnConfirmaClick(); };
  B_Porta.OnClick = [this](TControl&) { Leitores.B_PortaClick(); };
  btnLeitorRFID.OnClick = [this](TControl&) { Leitores.btnLeitorRFIDClick(); };
  OnInputHandled = [this](const std::string& evento, const std::string& detalhe) { Registra(evento, detalhe); };

  Leitores.atalhoAcionado = [this] { return operacaoTela.atalhoAcionado; };
  Leitores.setBrincoManual = [this](int v) { operacaoTela.brincoManual = v; };
  Leitores.ProcessaLeitura = [this](const std::string& t) { ProcessaLeitura(t); };
  Leitores.ProcessaLeituraRFID = [this](const std::string& t) { ProcessaLeituraRFID(t); };
  Leitores.ComDataPacket.OnPacket = [this](const std::string& t) { ReaderPacket(1, t); };
  Leitores.ComDataPacketRFID.OnPacket = [this](const std::string& t) { ReaderPacket(2, t); };
  Leitores.BindLamps(&ComLed1, &ComLedRFID);

  // Ear tag and badge: a typed number is checked before it is read.
  edtBrinco.OnEnter = [this](TControl& c) {
    EntradaCampo(c);
    if (!operacaoTela.leuBrinco) edtBrinco.SetText("");
  };
  edtBrinco.OnExit = [this](TControl& c) { SaidaCampo(c); };
  edtBrinco.OnChange = [this](TControl&) { operacaoTela.leuBrinco = false; };
  edtBrinco.OnKeyDown = [this](TControl&, int& key, Shift) {
    if (key == vk::Return || TeclaDeFuncao(key)) {
      const int tecla = key;
      key = 0;
      if (!operacaoTela.leuBrinco) ValidaNumeroDigitado();
      keyPreview = true;
      if (tecla != vk::Return && tecla != passo::Brinco) Atalho(tecla);
    } else {
      operacaoTela.brincoManual = 1;
    }
  };
  edtCracha.OnEnter = [this](TControl& c) {
    edtCracha.SetText("");
    EntradaCampo(c);
    operacaoTela.atalhoAcionado = passo::Cracha;
    DestacaAtalhos();
  };
  edtCracha.OnExit = [this](TControl& c) { SaidaCampo(c); };
  edtCracha.OnChange = [this](TControl&) { operacaoTela.leuCracha = false; };
  edtCracha.OnKeyDown = [this](TControl&, int& key, Shift) {
    if (key != vk::Return && !TeclaDeFuncao(key)) return;
    const int tecla = key;
    key = 0;
    if (!operacaoTela.leuCracha) ValidaNumeroDigitado();
    keyPreview = true;
    if (tecla != vk::Return && tecla != passo::Cracha) Atalho(tecla);
  };

  // Sex and age: their characters, then Enter or a function key runs the step.
  edtSexo.OnKeyPress = [this](TControl&, char32_t& key) {
    if (key >= U'a' && key <= U'z') key -= 32;
    if (key == U'F' || key == U'M') {
      edtSexo.SetText(std::string(1, static_cast<char>(key)));
      RegistroAbate.sexo.value = Value(edtSexo.Text());
      key = 0;
    } else if (key != U'\b') {
      key = 0;
    }
  };
  edtIdade.OnKeyPress = [](TControl&, char32_t& key) {
    if ((key >= U'a' && key <= U'z') || (key >= U'A' && key <= U'Z')) key = 0;
  };
  auto passoDoCampo = [this](int& key, const std::function<void()>& verifica) {
    if (key != vk::Return && !TeclaDeFuncao(key)) return;
    const int tecla = key == vk::Return ? passo::Enter : key;
    key = 0;
    keyPreview = true;
    verifica();
    Atalho(tecla);
  };
  edtSexo.OnKeyDown = [this, passoDoCampo](TControl&, int& key, Shift) {
    passoDoCampo(key, [this] {
      if (Igual(Parametros.modoDesclassificacaoRastreab, 2)) ValidaSexo();
    });
  };
  edtIdade.OnKeyDown = [this, passoDoCampo](TControl&, int& key, Shift) {
    passoDoCampo(key, [this] {
      if (Igual(Parametros.modoDesclassificacaoRastreab, 2))
        ValidaFaixaIdade();
      else
        ResolveFaixaIdade();
    });
  };
  dblkRaca.OnKeyDown = [this, passoDoCampo](TControl&, int& key, Shift) {
    passoDoCampo(key, [this] {
      if (Igual(Parametros.modoDesclassificacaoRastreab, 2)) ValidaRaca();
    });
  };
  DBLkGenero.OnKeyDown = [this, passoDoCampo](TControl&, int& key, Shift) {
    passoDoCampo(key, [this] { ConfirmaGenero(); });
  };
  dblkCarimbo.OnKeyDown = [this, passoDoCampo](TControl&, int& key, Shift) {
    passoDoCampo(key, [this] { ConfirmaCarimbo(); });
  };
  DBLkTipificacao.OnKeyDown = [this, passoDoCampo](TControl&, int& key, Shift) {
    passoDoCampo(key, [this] { ConfirmaTipificacao(); });
  };
  DBLkQualidade.OnKeyDown = [this, passoDoCampo](TControl&, int& key, Shift) {
    passoDoCampo(key, [this] { ConfirmaQualidade(); });
  };
  dblkDesclassificacao.OnKeyDown = [this, passoDoCampo](TControl&, int& key, Shift) {
    passoDoCampo(key, [this] { MarcaDesclassificacaoManual(); });
  };
  for (TControl* c : std::initializer_list<TControl*>{&edtSexo, &edtIdade, &dblkRaca, &DBLkGenero, &dblkCarimbo,
                                                      &DBLkTipificacao, &DBLkQualidade, &dblkDesclassificacao,
                                                      &edtIdentificadorRFID}) {
    c->OnEnter = [this](TControl& campo) { EntradaCampo(campo); };
  }
  edtSexo.OnExit = [this](TControl& c) {
    SaidaCampo(c);
    if (Igual(Parametros.modoDesclassificacaoRastreab, 2)) ValidaSexo();
  };
  edtIdade.OnExit = [this](TControl& c) {
    SaidaCampo(c);
    if (Igual(Parametros.modoDesclassificacaoRastreab, 2))
      ValidaFaixaIdade();
    else
      ResolveFaixaIdade();
  };
  dblkRaca.OnExit = [this](TControl& c) {
    SaidaCampo(c);
    RegistroAbate.raca.idRaca = dblkRaca.KeyValue();
    RegistroAbate.raca.descricao = Value(dblkRaca.Text());
  };
  DBLkTipificacao.OnExit = [this](TControl& c) {
    SaidaCampo(c);
    RegistroAbate.Tipificacao.idTipificacao = DBLkTipificacao.KeyValue();
    RegistroAbate.Tipificacao.descricao = Value(DBLkTipificacao.Text());
  };
  DBLkQualidade.OnExit = [this](TControl& c) {
    SaidaCampo(c);
    RegistroAbate.Qualidade.idQualidade = DBLkQualidade.KeyValue();
    RegistroAbate.Qualidade.descricao = Value(DBLkQualidade.Text());
  };
  dblkDesclassificacao.OnExit = [this](TControl& c) {
    SaidaCampo(c);
    RegistroAbate.anomalias.desclassificadoCanaleta = dblkDesclassificacao.AnyChecked();
  };
  for (TControl* c : std::initializer_list<TControl*>{&DBLkGenero, &dblkCarimbo, &edtIdentificadorRFID})
    c->OnExit = [this](TControl& campo) { SaidaCampo(campo); };
  edtIdentificadorRFID.OnKeyDown = [this](TControl&, int& key, Shift) {
    if (key != vk::Return && !TeclaDeFuncao(key)) return;
    const int tecla = key == vk::Return ? passo::Enter : key;
    key = 0;
    keyPreview = true;
    Atalho(tecla);
  };
}

}  // namespace morva::controlpoint
