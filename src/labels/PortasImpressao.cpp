/*
 * Builds the port lists for the printer dialogs and keeps the chosen graphics port in a one-line
 * text file. Both lists share one helper that appends the print system's destinations to fixed
 * names, leaving out duplicates. Reader and writer must agree on the length of the line's prefix,
 * so the text written and the characters skipped change together.
 */
#include "labels/PortasImpressao.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/core/MorvaError.h"
#include "platform/core/Texto.h"
#include "platform/print/PrintSystem.h"

namespace morva::labels {

namespace {

std::vector<std::string> ComDestinos(std::vector<std::string> portas) {
  try {
    for (const std::string& d : print::PrintDestinations())
      if (std::find(portas.begin(), portas.end(), d) == portas.end()) portas.push_back(d);
  } catch (const std::exception&) {
  }
  return portas;
}

[[noreturn]] void ErroSistema() { throw MorvaError(std::string(kArquivoPortaGrafico) + ": " + std::strerror(errno)); }

}  // namespace

std::vector<std::string> PortasEtiqueta() {
  return ComDestinos({"PRN", "TSPRN", "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3"});
}

std::vector<std::string> PortasGrafico() {
  return ComDestinos({"PRN", "TSPRN", "LPT1", "LPT2", "LPT3", "LPT4", "COM1", "COM2", "COM3", "COM4"});
}

bool LePortaGrafico(std::string& porta) {
  if (::access(kArquivoPortaGrafico, F_OK) != 0) return false;
  std::ifstream in(kArquivoPortaGrafico, std::ios::binary);
  if (!in) ErroSistema();
  std::string linha;
  std::getline(in, linha);
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  // The prefix "[PORTA]" is seven characters and Trim removes the space after it, so "[PORTA]
  // LPT1" gives "LPT1".
  porta = linha.size() > 7 ? Trim(linha.substr(7)) : "";
  return true;
}

void GravaPortaGrafico(const std::string& porta) {
  // The old file has to go first, since O_EXCL below refuses an existing name; a file that was not
  // there is no error.
  if (::unlink(kArquivoPortaGrafico) != 0 && errno != ENOENT) ErroSistema();
  const int fd = ::open(kArquivoPortaGrafico, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) ErroSistema();
  const std::string texto = "[PORTA] " + porta;
  size_t feito = 0;
  while (feito < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // close may overwrite errno, which ErroSistema reads for its message.
      const int e = errno;
      ::close(fd);
      errno = e;
      ErroSistema();
    }
    feito += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ErroSistema();
}

}  // namespace morva::labels
