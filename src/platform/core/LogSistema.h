#pragma once

#include <functional>
#include <string>

namespace morva {

// syslog(3) priorities of the lines the system log gets.
enum class PrioridadeLog { Erro = 3, Aviso = 4, Nota = 5, Info = 6 };

// Where the system log's lines go: chosen in one place (ViaLogDoAmbiente), replaceable in tests.
enum class ViaLog {
  Journal,  // stderr, each line prefixed "<N>" (systemd reads the priority from it)
  Syslog,   // syslog(3), ident "morva-host"
};

// Journal when stderr is the journal's stream (JOURNAL_STREAM names its device and inode, as
// systemd sets it), else Syslog.
ViaLog ViaLogDoAmbiente();

// One line of the system log: the start and stop, a reader's hang-up and return, print and
// integration failures, also without --journal. Control characters become spaces (one event,
// one line). Never raises.
void RegistraLogSistema(PrioridadeLog prioridade, const std::string& texto);

// Replaces where the lines go (tests); an empty function restores the default.
void DefineDestinoLogSistema(std::function<void(PrioridadeLog, const std::string&)> destino);

}  // namespace morva
