#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devices/TComDataPacket.h"
#include "devices/TComPort.h"
#include "devices/TParametrizacaoPeriferico.h"

namespace morva::forms {
class TLamp;
class TTimer;
}

namespace morva::devices {

inline constexpr const char* kAdvertencia = ".:: Advertência ::.";

// Configures and opens reader 1 from the station's parameters (or, without a station row,
// from PORT.INI); true when the port is open. A missing or busy port is reported in a message
// box naming it.
bool ConfigurarLeitor(TComPort* porta, TComDataPacket* pacote, const TParametrizacaoPeriferico& p);
// The same for reader 2 (RFID): no existence test; start and end strings only when not empty;
// a port that cannot be opened is reported with the same message.
bool ConfigurarLeitor2(TComPort* porta, TComDataPacket* pacote, const TParametrizacaoPeriferico& p);
// Stores the settings of an open port (in the user's PORT.INI) and closes it.
void FecharPorta(TComPort* porta);
// Stores the port's settings in folder + file (the user's settings folder when blank); errors ignored.
void GravarConfiguracaoPorta(TComPort* porta, const std::string& pasta, const std::string& arquivo);
// The setup buttons: close, the port's setup dialog, store, open; errors ignored (the lamp
// shows the outcome).
void ConfiguraPortaPeloOperador(TComPort& porta);

// What the operator reads in the technical message line when a reader is pulled out and when
// it is back ("Leitor CodBar" or "Leitor RFID", and the port's name).
std::string TextoLeitorDesconectado(const std::string& leitor, const std::string& porta);
std::string TextoLeitorReconectado(const std::string& leitor, const std::string& porta);
// A reader whose station row names a port but a type other than serial ("S").
std::string TextoLeitorNaoSerial(const std::string& leitor, const std::string& porta, const std::string& tipo);

// The two readers of the control point screen, and where their messages go. A reader that is
// pulled out (or missing at start) closes its port and puts its lamp out; the screen's
// reconnection timer then reopens it as soon as its device is back.
class TLeitores {
 public:
  // How often a pulled-out reader is looked for, in milliseconds.
  static constexpr int kIntervaloReconexao = 3000;

  TLeitores();
  TLeitores(const TLeitores&) = delete;
  TLeitores& operator=(const TLeitores&) = delete;

  TComPort ComPort{"ComPort"};
  TComDataPacket ComDataPacket{"ComDataPacket"};
  TComPort ComPortRFID{"ComPortRFID"};
  TComDataPacket ComDataPacketRFID{"ComDataPacketRFID"};

  // Wired by the screen: its current step, its manual-tag flag and its reading routers.
  std::function<int()> atalhoAcionado;
  std::function<void(int)> setBrincoManual;
  std::function<void(const std::string&)> ProcessaLeitura, ProcessaLeituraRFID;
  // Wired by the screen to its technical message line: a reader pulled out or missing
  // (`desconectado` true), or back again.
  std::function<void(const std::string& texto, bool desconectado)> MensagemTecnica;

  void BindLamps(forms::TLamp* comLed1, forms::TLamp* comLedRFID);
  // The screen's timer for reconnections: enabled while a reader waits for its device, each
  // tick tries (without blocking) to reopen the waiting ones.
  void BindTimer(forms::TTimer* tmrReconexao);
  // One tick of that timer.
  void ReconectaLeitores();
  // When the screen is shown: both readers as the station asks (none without serial ports).
  // A reader that cannot be opened is reported (message box) and then waited for like one
  // pulled out.
  void Abre(const TParametrizacaoPeriferico& p);
  // Tells, through MensagemTecnica, each reader that is being waited for, and a reader whose
  // port the station names but whose type is not serial ("S"), so its lamp stays grey.
  void AvisaAusentes();
  // When the screen closes.
  void Fecha(const TParametrizacaoPeriferico& p);
  void B_PortaClick();
  void btnLeitorRFIDClick();

  void ComDataPacketPacket(const std::string& texto);
  void ComDataPacketRFIDPacket(const std::string& texto);

 private:
  void Avisa(const std::string& texto, bool desconectado);
  void AtualizaTimer();
  forms::TTimer* timer_ = nullptr;
  std::vector<std::string> naoSeriais_;
};

}  // namespace morva::devices
