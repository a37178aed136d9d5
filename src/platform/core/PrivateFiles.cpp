/*
 * Creates, replaces and reads files and folders that hold private data, and refuses to read those
 * that other accounts could alter or that outsiders could read. Reading opens the file first, then
 * checks type, owner, mode and size on the open descriptor, and only then takes the content.
 * Replacing fills a temporary file beside the target and renames it into place. Failures become
 * MorvaError; where the text quotes errno, it must be fetched before another call changes it.
 */
#include "platform/core/PrivateFiles.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/core/MorvaError.h"

namespace morva {
namespace {

std::string Motivo() { return std::strerror(errno); }

std::string EsteUsuario() {
  if (const passwd* p = getpwuid(geteuid())) return p->pw_name;
  return std::to_string(geteuid());
}

// Who may read or write the file: its owner alone, or root writing it for the station's
// operators (group morva reading, nobody else).
void ConfereDono(const std::string& path, const std::string& what, const struct stat& st) {
  const std::string arquivo = "O arquivo " + path + " com " + what;
  if (st.st_uid != 0 && st.st_uid != geteuid())
    throw MorvaError(arquivo + " pertence a outro usuário (uid " + std::to_string(st.st_uid) +
                     "); ele deve ser seu ou de root (chown root:" + kGrupoMorva + ")");
  // Octal masks: 640 passes this test and the next, 660 fails here (020), 644 fails at the next
  // (004).
  if ((st.st_mode & 022) != 0)
    throw MorvaError(arquivo + " pode ser alterado por outros usuários além do dono; deixe-o " +
                     (st.st_uid == 0 ? "root:" + std::string(kGrupoMorva) + " com modo 640" : "com modo 600"));
  if ((st.st_mode & 007) != 0)
    throw MorvaError(arquivo + " pode ser lido por outros usuários; deixe-o só para o dono (chmod 600) ou para "
                     "os operadores da estação (root:" + kGrupoMorva + ", chmod 640)");
  // Mode 600 ends here. Otherwise the group bits must be exactly 040 and the group must be morva,
  // so 640 can pass and 650 cannot.
  if ((st.st_mode & 070) == 0) return;
  const group* g = getgrnam(kGrupoMorva);
  if ((st.st_mode & 070) != 040 || !g || st.st_gid != g->gr_gid)
    throw MorvaError(arquivo + " pode ser lido por outros usuários (o grupo do arquivo); deixe-o só para o dono "
                     "(chmod 600) ou para os operadores da estação (root:" + kGrupoMorva + ", chmod 640)");
  // The first check left only root or this user as owner, so the name shown here is this user's.
  if (st.st_uid != 0)
    throw MorvaError(arquivo + " é do grupo " + kGrupoMorva + " mas pertence a " + EsteUsuario() +
                     ": um arquivo da estação é de root (chown root:" + kGrupoMorva + ")");
}

}  // namespace

void PrepararPastaPrivada(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw MorvaError("Não foi possível criar a pasta " + path + ": " + Motivo());
  struct stat st {};
  // lstat looks at the path itself; stat would follow a link and hide it.
  if (lstat(path.c_str(), &st) != 0) throw MorvaError("Não foi possível ler a pasta " + path + ": " + Motivo());
  if (S_ISLNK(st.st_mode)) throw MorvaError("A pasta " + path + " é um link; apague-o para que seja criada de novo");
  if (!S_ISDIR(st.st_mode)) throw MorvaError(path + " não é uma pasta");
  if (st.st_uid != geteuid())
    throw MorvaError("A pasta " + path + " pertence a outro usuário; apague-a para que seja criada de novo");
  // A folder of mode 755 has 055 under this mask and is tightened; one of mode 500 stays as it is.
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
    throw MorvaError("Não foi possível restringir a pasta " + path + ": " + Motivo());
}

void GravaArquivoSemSeguirLinks(const std::string& path, const std::string& content, mode_t mode) {
  std::random_device rd;
  // In the same folder, because rename replaces atomically only within one file system. O_EXCL
  // makes a name already taken an error, not an overwrite.
  const std::string temp = path + ".tmp" + std::to_string(rd());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw MorvaError("Não foi possível gravar " + path + ": " + Motivo());
  size_t done = 0;
  // The umask may have removed bits from the mode given to open; this sets it exactly.
  bool ok = fchmod(fd, mode) == 0;
  // write may take only part of the content, so each round goes on from done.
  while (ok && done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // Flushed before the rename, so that a crash does not leave the new name on content not yet on
  // disk.
  ok = ok && fsync(fd) == 0;
  // Saved now because close may overwrite errno; empty means that close or rename is what failed.
  const std::string motivo = ok ? "" : Motivo();
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    const std::string texto = motivo.empty() ? Motivo() : motivo;
    unlink(temp.c_str());
    throw MorvaError("Não foi possível gravar " + path + ": " + texto);
  }
}

void CriaArquivoPrivado(const std::string& path, mode_t mode) {
  struct stat st {};
  // stat follows links, so a link to an existing file also counts as there. When stat fails but
  // lstat succeeds, the link is taken to be dangling.
  if (stat(path.c_str(), &st) == 0) return;  // there already, made by someone on purpose
  if (lstat(path.c_str(), &st) == 0)
    throw MorvaError(path + " é um link para um arquivo que não existe; indique o caminho verdadeiro");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw MorvaError("Não foi possível criar " + path + ": " + Motivo());
  fchmod(fd, mode);
  close(fd);
}

// Only builds the text; LeArquivoPrivado raises it when open gives EACCES.
std::string PecaAoAdministrador(const std::string& path, const std::string& what, const std::string& verbo,
                                const std::string& modo) {
  const std::string usuario = EsteUsuario();
  return "O usuário " + usuario + " não pode " + verbo + " " + path + " (" + what +
         "): peça ao administrador para incluí-lo no grupo " + kGrupoMorva + " (usermod -aG " + kGrupoMorva + " " +
         usuario + "; vale a partir do próximo login) e deixar o arquivo root:" + kGrupoMorva + " com modo " + modo;
}

std::string LeArquivoPrivado(const std::string& path, const std::string& what, size_t limite) {
  // Non-blocking, so that opening a FIFO returns at once and fstat can refuse it.
  // Never through a link: whoever can change the link chooses what is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) throw MorvaError("O arquivo " + path + " com " + what + " não existe");
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link.
    if (errno == ELOOP)
      throw MorvaError("O arquivo " + path + " com " + what + " é um link; indique o arquivo verdadeiro");
    if (errno == EACCES) throw MorvaError(PecaAoAdministrador(path, what, "ler", "640"));
    throw MorvaError("Não foi possível ler " + path + " com " + what + ": " + Motivo());
  }
  // Closes the descriptor on return and on each throw below.
  struct Fecha {
    int fd;
    ~Fecha() { close(fd); }
  } fecha{fd};
  struct stat st {};
  // Asked of the descriptor, not the path, so the checks concern the very file that is read even
  // if the path is swapped meanwhile.
  if (fstat(fd, &st) != 0) throw MorvaError("Não foi possível ler " + path + ": " + Motivo());
  if (!S_ISREG(st.st_mode))
    throw MorvaError("O arquivo " + path + " com " + what +
                     " não é um arquivo comum (é uma pasta, um FIFO ou um dispositivo)");
  ConfereDono(path, what, st);
  const std::string grande =
      "O arquivo " + path + " é grande demais para " + what + " (mais de " + std::to_string(limite) + " bytes)";
  // A file of exactly limite bytes is accepted: with the default, 65536 passes and 65537 is
  // refused.
  if (static_cast<unsigned long long>(st.st_size) > limite) throw MorvaError(grande);
  std::string content;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw MorvaError("Não foi possível ler " + path + ": " + Motivo());
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
    if (content.size() > limite) throw MorvaError(grande);  // grew while being read
  }
  return content;
}

}  // namespace morva
