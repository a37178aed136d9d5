/*
 * Finds the current user's settings folder and the readers' PORT.INI inside it, and probes serial
 * ports. ArquivoPortIni tries the user's own file, then takes over the one in the old temporary
 * folder, then falls back to the system's file for reading only. The takeover goes through
 * LeAntigo, which gives back the content, a reason for refusing it, or neither when nothing is
 * there.
 */
#include "devices/Estacao.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"
#include "platform/serial/SerialPort.h"

namespace morva::devices {
namespace {

std::string Home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  throw MorvaError("Não foi possível saber a pasta do usuário: defina HOME ou XDG_CONFIG_HOME");
}

std::string PastaAntiga() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  if (base.back() != '/') base.push_back('/');
  return base + "VELMORAN";
}

// lstat does not follow links, so a dangling link counts as existing.
bool Existe(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The old place's file, read only when the folder and the file are this user's own and no
// link: another user could have made either to hand this one settings (or to stop a station).
// Returns false with `motivo` when the file is refused.
bool LeAntigo(const std::string& pasta, const std::string& arquivo, std::string& conteudo, std::string& motivo) {
  // An absent file returns false with motivo empty, which ArquivoPortIni takes as nothing to warn
  // about.
  struct stat st {};
  if (!Existe(arquivo) || lstat(pasta.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    motivo = pasta + " não é uma pasta (é um link ou outro arquivo)";
    return false;
  }
  if (st.st_uid != geteuid()) {
    motivo = "a pasta " + pasta + " pertence a outro usuário";
    return false;
  }
  // O_NOFOLLOW makes open fail with ELOOP on a link, and O_NONBLOCK keeps a FIFO without a writer
  // from blocking the call.
  const int fd = open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    motivo = errno == ELOOP ? arquivo + " é um link" : std::string("não foi possível lê-lo: ") + std::strerror(errno);
    return false;
  }
  struct Fecha {
    int fd;
    ~Fecha() { close(fd); }
  } fecha{fd};
  // fstat asks about the open descriptor, so the answers hold for the very file being read even if
  // the path changes meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    motivo = arquivo + " não é um arquivo comum";
    return false;
  }
  if (st.st_uid != geteuid()) {
    motivo = "o arquivo pertence a outro usuário";
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      motivo = std::string("não foi possível lê-lo: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    conteudo.append(buffer, static_cast<size_t>(n));
    // Tested after each block, so at most one buffer over 1 MiB is held; exactly 1 MiB passes.
    if (conteudo.size() > 1024 * 1024) {
      motivo = "o arquivo é grande demais para ser um PORT.INI";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string PastaConfiguracao() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
  std::string base = xdg && *xdg == '/' ? xdg : Home() + "/.config";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::error_code ec;
  if (!std::filesystem::exists(base, ec)) {
    std::filesystem::create_directories(base, ec);
    // Only a base folder created here gets mode 700; an existing one keeps its mode.
    if (!ec) chmod(base.c_str(), 0700);
  }
  const std::string pasta = base + "/morva";
  PrepararPastaPrivada(pasta);
  return pasta + "/";
}

TArquivoPortIni ArquivoPortIni(const std::string& sistema) {
  TArquivoPortIni r;
  r.arquivo = PastaConfiguracao() + "PORT.INI";
  r.leitura = r.arquivo;
  if (Existe(r.arquivo)) return r;
  const std::string pasta = PastaAntiga(), antigo = pasta + "/PORT.INI";
  std::string conteudo, motivo;
  if (LeAntigo(pasta, antigo, conteudo, motivo)) {
    // Written before the old file is removed, so a write that raises leaves the settings in the
    // old place.
    GravaArquivoSemSeguirLinks(r.arquivo, conteudo, 0644);
    unlink(antigo.c_str());
    return r;
  }
  if (!motivo.empty())
    r.aviso = "As configurações dos leitores em " + antigo + " não foram usadas: " + motivo +
              ". Elas ficam em " + r.arquivo + ".";
  // Only leitura changes: later writes still go to the user's own file.
  if (Existe(sistema)) r.leitura = sistema;
  return r;
}

bool PortaComunicacaoExiste(const std::string& porta) {
  try {
    return serial::SerialPort::CanOpen(porta);
  } catch (...) {
    return false;
  }
}

}  // namespace morva::devices
