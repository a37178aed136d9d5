#include "devices/Leitores.h"

#include "devices/Estacao.h"
#include "platform/core/LogSistema.h"
#include "platform/core/Texto.h"
#include "platform/forms/ScreenServices.h"
#include "platform/forms/TLamp.h"
#include "platform/forms/TTimer.h"
#include "devices/TF_ConfiguracaoPorta.h"

namespace morva::devices {

using forms::ScreenServices;

namespace {

void Advertencia(const std::string& texto) {
  ScreenServices::Current().MessageBox(texto, kAdvertencia, forms::MsgIcon::Warning, forms::MsgButtons::Ok);
}

std::string PortaIndisponivel(const std::string& porta) {
  return "Porta de Comunicação parametrizada \"" + porta + "\" não existe ou está indisponível.";
}

serial::Parity ParidadeSerial(TParidadePeriferico p) {
  switch (p) {
    case TParidadePeriferico::ppNenhum: return serial::Parity::None;
    case TParidadePeriferico::ppPar: return serial::Parity::Even;
    case TParidadePeriferico::ppImpar: return serial::Parity::Odd;
    case TParidadePeriferico::ppMarca: return serial::Parity::Mark;
    case TParidadePeriferico::ppEspaco: return serial::Parity::Space;
  }
  return serial::Parity::None;
}

serial::FlowControl FluxoSerial(TControleFluxo f) {
  switch (f) {
    case TControleFluxo::cfHardware: return serial::FlowControl::Hardware;
    case TControleFluxo::cfSoftware: return serial::FlowControl::Software;
    default: return serial::FlowControl::None;
  }
}

const char* const kLeitor1 = "Leitor CodBar";
const char* const kLeitor2 = "Leitor RFID";

// What a reader port accepts of what the station's row says.
void Aplica(serial::SerialSettings& s, const TLeitorPeriferico& l) {
  s.port = l.PortaComunicacao;
  for (int b : {2400, 4800, 9600, 14400, 19200, 38400})
    if (l.BitsSegundos == b) s.baudRate = b;
  if (l.BitsDados >= 5 && l.BitsDados <= 8) s.dataBits = l.BitsDados;
  s.stopBits = l.BitsParada == 1.0 ? serial::StopBits::One
               : l.BitsParada == 1.5 ? serial::StopBits::OneAndHalf
                                     : serial::StopBits::Two;
  s.parity = ParidadeSerial(l.Paridade);
  s.flowControl = FluxoSerial(l.ControleFluxo);
}

// Where the two readers differ: reader 1 is refused before opening when its port is not
// there, and takes its packet strings as they are; reader 2 keeps the strings it has for an
// empty column, and warns only when the port fails to open.
struct RegrasLeitor {
  bool verificaPortaAntes;
  bool stringsVaziasMantidas;
};

bool Configura(TComPort* porta, TComDataPacket* pacote, const TParametrizacaoPeriferico& p,
               const TLeitorPeriferico& l, const RegrasLeitor& regras) {
  const TArquivoPortIni ini = ArquivoPortIni();
  FecharPorta(porta);
  if (!porta) {
    Advertencia("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");
    return false;
  }
  if (!p.Parametrizado) porta->LoadSettings(ini.leitura);
  // The settings and the packet strings are in place even when the port is not there yet, so
  // that the reader is looked for, and reopened, as the station asks.
  if (p.Parametrizado) Aplica(porta->Settings(), l);
  porta->BindPacket(pacote);
  if (pacote) {
    if (!regras.stringsVaziasMantidas || !l.StringInicio.empty()) pacote->splitter.SetStartString(l.StringInicio);
    if (!regras.stringsVaziasMantidas || !l.StringFim.empty()) pacote->splitter.SetEndString(l.StringFim);
    pacote->splitter.Reset();
  }
  if (regras.verificaPortaAntes) {
    const std::string nome = porta->Settings().port;
    if (!PortaComunicacaoExiste(nome)) {
      Advertencia(PortaIndisponivel(nome));
      return false;
    }
  }
  try {
    porta->Open();
    porta->ClearBuffers();
    return true;
  } catch (...) {
    if (!regras.verificaPortaAntes) Advertencia(PortaIndisponivel(porta->Settings().port));
    return false;
  }
}

}  // namespace

bool ConfigurarLeitor(TComPort* porta, TComDataPacket* pacote, const TParametrizacaoPeriferico& p) {
  return Configura(porta, pacote, p, p.Leitor, {true, false});
}

bool ConfigurarLeitor2(TComPort* porta, TComDataPacket* pacote, const TParametrizacaoPeriferico& p) {
  return Configura(porta, pacote, p, p.Leitor2, {false, true});
}

void FecharPorta(TComPort* porta) {
  if (!porta) return;
  if (!porta->Connected()) {
    porta->Close();  // a reader pulled out stops waiting for its device
    return;
  }
  GravarConfiguracaoPorta(porta, "", "PORT.INI");
  porta->ClearBuffers();
  porta->Close();
}

void GravarConfiguracaoPorta(TComPort* porta, const std::string& pasta, const std::string& arquivo) {
  try {
    std::string folder = Trim(pasta).empty() ? PastaConfiguracao() : pasta;
    if (!porta) return;
    porta->StoreSettings(folder + arquivo);
  } catch (...) {
    // Settings that cannot be stored are only lost for the next start.
  }
}

void ConfiguraPortaPeloOperador(TComPort& porta) {
  try {
    porta.Close();  // also stops waiting for a reader that was pulled out
    MostraConfiguracaoPorta(porta.Settings());
    porta.StoreSettings(ArquivoPortIni().arquivo);
    porta.Open();
  } catch (...) {
    // The lamp shows whether the port opened.
  }
}

std::string TextoLeitorDesconectado(const std::string& leitor, const std::string& porta) {
  return leitor + " desconectado da porta \"" + porta + "\". Ele volta a funcionar sozinho quando for reconectado.";
}

std::string TextoLeitorReconectado(const std::string& leitor, const std::string& porta) {
  return leitor + " reconectado na porta \"" + porta + "\".";
}

TLeitores::TLeitores() {
  ComDataPacket.OnPacket = [this](const std::string& t) { ComDataPacketPacket(t); };
  ComDataPacketRFID.OnPacket = [this](const std::string& t) { ComDataPacketRFIDPacket(t); };
  ComPort.BindPacket(&ComDataPacket);
  ComPortRFID.BindPacket(&ComDataPacketRFID);
  for (const auto& par : {std::pair{&ComPort, kLeitor1}, std::pair{&ComPortRFID, kLeitor2}}) {
    // Named copies: lambdas capture no structured binding before clang 16.
    TComPort* const porta = par.first;
    const auto leitor = par.second;
    porta->OnHangUp = [this, porta, leitor] {
      RegistraLogSistema(PrioridadeLog::Aviso, TextoLeitorDesconectado(leitor, porta->Settings().port));
      Avisa(TextoLeitorDesconectado(leitor, porta->Settings().port), true);
      AtualizaTimer();
    };
    porta->OnReopen = [this, porta, leitor] {
      RegistraLogSistema(PrioridadeLog::Nota, TextoLeitorReconectado(leitor, porta->Settings().port));
      Avisa(TextoLeitorReconectado(leitor, porta->Settings().port), false);
    };
  }
}

void TLeitores::Avisa(const std::string& texto, bool desconectado) {
  if (MensagemTecnica) MensagemTecnica(texto, desconectado);
}

std::string TextoLeitorNaoSerial(const std::string& leitor, const std::string& porta, const std::string& tipo) {
  return leitor + " na porta \"" + porta + "\" não é aberto: o tipo do leitor da estação é \"" + tipo +
         "\", e só o tipo \"S\" (serial) abre a porta. Leituras pelo teclado continuam valendo.";
}

void TLeitores::AvisaAusentes() {
  for (const std::string& texto : naoSeriais_) Avisa(texto, false);
  if (ComPort.WaitingForDevice()) Avisa(TextoLeitorDesconectado(kLeitor1, ComPort.Settings().port), true);
  if (ComPortRFID.WaitingForDevice()) Avisa(TextoLeitorDesconectado(kLeitor2, ComPortRFID.Settings().port), true);
}

void TLeitores::BindTimer(forms::TTimer* tmrReconexao) {
  timer_ = tmrReconexao;
  if (!timer_) return;
  timer_->interval = kIntervaloReconexao;
  timer_->OnTimer = [this](forms::TTimer&) { ReconectaLeitores(); };
  AtualizaTimer();
}

void TLeitores::AtualizaTimer() {
  if (timer_) timer_->enabled = ComPort.WaitingForDevice() || ComPortRFID.WaitingForDevice();
}

void TLeitores::ReconectaLeitores() {
  ComPort.Reopen();
  ComPortRFID.Reopen();
  AtualizaTimer();
}

void TLeitores::BindLamps(forms::TLamp* comLed1, forms::TLamp* comLedRFID) {
  ComPort.BindLamp(comLed1);
  ComPortRFID.BindLamp(comLedRFID);
}

void TLeitores::Abre(const TParametrizacaoPeriferico& p) {
  naoSeriais_.clear();
  if (p.TerminalSemPortaSerial != 0) return;
  try {
    // An old settings file left where it was is told once, when the screen opens.
    if (const std::string aviso = ArquivoPortIni().aviso; !aviso.empty()) {
      RegistraLogSistema(PrioridadeLog::Aviso, aviso);
      naoSeriais_.push_back(aviso);
    }
  } catch (const std::exception&) {
    // The folder's own fault is told when a reader is configured.
  }
  if (p.Parametrizado && p.Leitor.Tipo != "S" && !Trim(p.Leitor.PortaComunicacao).empty())
    naoSeriais_.push_back(TextoLeitorNaoSerial(kLeitor1, p.Leitor.PortaComunicacao, p.Leitor.Tipo));
  if (p.Parametrizado && p.AtivaLeitor2 == 1 && p.Leitor2.Tipo != "S" && !Trim(p.Leitor2.PortaComunicacao).empty())
    naoSeriais_.push_back(TextoLeitorNaoSerial(kLeitor2, p.Leitor2.PortaComunicacao, p.Leitor2.Tipo));
  // A reader that is not there (or held by another program) is looked for as if it had been
  // pulled out: the screen works without it until it appears.
  if (p.Leitor.Tipo == "S" && !ConfigurarLeitor(&ComPort, &ComDataPacket, p)) ComPort.WaitForDevice();
  if (p.Leitor2.Tipo == "S" && p.AtivaLeitor2 == 1 && !ConfigurarLeitor2(&ComPortRFID, &ComDataPacketRFID, p))
    ComPortRFID.WaitForDevice();
  AtualizaTimer();
}

void TLeitores::Fecha(const TParametrizacaoPeriferico& p) {
  if (p.Leitor.Tipo == "S") FecharPorta(&ComPort);
  if (p.Leitor2.Tipo == "S" && p.AtivaLeitor2 == 1) FecharPorta(&ComPortRFID);
  AtualizaTimer();
}

void TLeitores::B_PortaClick() {
  ConfiguraPortaPeloOperador(ComPort);
  AtualizaTimer();
}

void TLeitores::btnLeitorRFIDClick() {
  ConfiguraPortaPeloOperador(ComPortRFID);
  AtualizaTimer();
}

void TLeitores::ComDataPacketPacket(const std::string& texto) {
  if (atalhoAcionado && atalhoAcionado() == 113 && setBrincoManual) setBrincoManual(0);
  if (ProcessaLeitura) ProcessaLeitura(texto);
}

void TLeitores::ComDataPacketRFIDPacket(const std::string& texto) {
  if (ProcessaLeituraRFID) ProcessaLeituraRFID(texto);
}

}  // namespace morva::devices
