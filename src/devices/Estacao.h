#pragma once

#include <string>

namespace morva::devices {

// The user's settings folder of the module: $XDG_CONFIG_HOME/morva/ ($HOME/.config/morva/ when
// it is unset or not absolute), ends with "/". Private to this user (created with mode 700);
// raises MorvaError when it is a link, another user's folder, or cannot be created.
std::string PastaConfiguracao();

// The system-wide PORT.INI read when the user has none.
inline constexpr const char* kPortIniSistema = "/etc/morva/PORT.INI";

// Where the readers' PORT.INI is read and written.
struct TArquivoPortIni {
  std::string arquivo;  // the user's own file, in PastaConfiguracao(): always written here
  std::string leitura;  // read from: the user's file, else the system's file when the user has none
  std::string aviso;    // a file of the old place that was not taken over, and why ("" when none)
};

// The readers' settings file. A PORT.INI of the old place ($TMPDIR/VELMORAN, else
// /tmp/VELMORAN) is moved into the user's folder once, when the user has none yet, and only
// when the folder and the file are this user's own and neither is a link; otherwise it is left
// where it is and `aviso` says so. Raises MorvaError as PastaConfiguracao does.
TArquivoPortIni ArquivoPortIni(const std::string& sistema = kPortIniSistema);

// True when the port ("COM3", or a device path) can be opened for reading and writing,
// exclusively, right now; false while anyone holds it. Never raises.
bool PortaComunicacaoExiste(const std::string& porta);

}  // namespace morva::devices
