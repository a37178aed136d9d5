/*
 * Sends each event as one line to a replacement destination if one is set, else to stderr in the
 * journal's format or to syslog. The lock covers both the choice of destination and its call, so
 * lines go out one at a time, and a destination must not log or set another destination from
 * inside the call, or it would wait on a lock its own thread holds. Exceptions during delivery are
 * swallowed.
 */
#include "platform/core/LogSistema.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace morva {
namespace {

constexpr const char* kIdent = "morva-host";

std::mutex& Trava() {
  static std::mutex m;
  return m;
}

std::function<void(PrioridadeLog, const std::string&)>& Destino() {
  static std::function<void(PrioridadeLog, const std::string&)> d;
  return d;
}

void NoJournal(PrioridadeLog p, const std::string& texto) {
  // A warning (4) goes out as "<4>morva-host: text".
  const std::string linha = "<" + std::to_string(static_cast<int>(p)) + ">" + kIdent + ": " + texto + "\n";
  // One write: lines of two threads never mix.
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, linha.data(), linha.size());
}

void NoSyslog(PrioridadeLog p, const std::string& texto) {
  static std::once_flag aberto;
  // openlog keeps the pointer it is given, so the ident must outlive the syslog calls; a literal
  // does.
  std::call_once(aberto, [] { openlog(kIdent, LOG_PID, LOG_USER); });
  // The "%s" keeps percent signs in the text from being read as format directives.
  syslog(static_cast<int>(p), "%s", texto.c_str());
}

}  // namespace

ViaLog ViaLogDoAmbiente() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (!stream || !*stream) return ViaLog::Syslog;
  unsigned long long dev = 0, ino = 0;
  struct stat st {};
  // Only while stderr is still the stream systemd gave: a redirected stderr is not the journal.
  if (std::sscanf(stream, "%llu:%llu", &dev, &ino) == 2 && fstat(STDERR_FILENO, &st) == 0 &&
      static_cast<unsigned long long>(st.st_dev) == dev && static_cast<unsigned long long>(st.st_ino) == ino)
    return ViaLog::Journal;
  return ViaLog::Syslog;
}

void RegistraLogSistema(PrioridadeLog prioridade, const std::string& texto) {
  std::string linha = texto;
  // Bytes from 0x80 up pass, so accented UTF-8 letters survive.
  for (char& c : linha)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  try {
    std::lock_guard lock(Trava());
    if (Destino()) {
      Destino()(prioridade, linha);
    } else if (ViaLogDoAmbiente() == ViaLog::Journal) {
      NoJournal(prioridade, linha);
    } else {
      NoSyslog(prioridade, linha);
    }
  } catch (...) {
    // The system log never stops the station.
  }
}

void DefineDestinoLogSistema(std::function<void(PrioridadeLog, const std::string&)> destino) {
  std::lock_guard lock(Trava());
  Destino() = std::move(destino);
}

}  // namespace morva
