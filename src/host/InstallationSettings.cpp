/*
 * Decides which file holds the application role's password, reads it, and creates it with a random
 * value. RolePasswordPath makes the choice for both reading and writing, trying the environment,
 * then a file beside a SQLite database, then the installation's file, then the user's own.
 * ReadRolePassword and CreateRolePassword wrap lower-level errors so that the message names the
 * environment variable that points elsewhere.
 */
#include "host/InstallationSettings.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"

namespace morva {

namespace {
constexpr const char* kInstallationRolePassword = "/etc/morva/role-password";
}  // namespace

std::string UserRolePasswordPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, because the path would then depend on the current
  // directory.
  if (xdg && *xdg && xdg[0] == '/') return std::string(xdg) + "/morva/role-password";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/morva/role-password";
}

std::string RolePasswordPath(const std::string& server) {
  const char* env = std::getenv("MORVA_ROLE_PASSWORD_FILE");
  if (env && *env) return env;
  // A SQLite database keeps its own beside it when its maker put one there (the demo does):
  // a regular file of this user's.
  std::string database;
  // Both forms give a file path: "sqlite:/data/x.db" loses its 7-character prefix, while a bare
  // "/data/x.db" is taken whole.
  if (server.rfind("sqlite:", 0) == 0)
    database = server.substr(7);
  else if (server.size() > 3 && server.compare(server.size() - 3, 3, ".db") == 0 && server.find("://") == std::string::npos)
    database = server;
  if (!database.empty()) {
    const std::string beside = (std::filesystem::path(database).parent_path() / "role-password").string();
    struct stat st {};
    // lstat examines the entry itself, so a symbolic link is not a regular file here and the
    // search goes on.
    if (lstat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) return beside;
  }
  // The installation's setting (root makes it); without one, this user's own.
  struct stat st {};
  // Only a definite "does not exist" moves a non-root user on to their own file; any other lstat
  // error keeps this path, so the problem surfaces on reading instead of another password being
  // used silently.
  if (lstat(kInstallationRolePassword, &st) == 0 || errno != ENOENT || geteuid() == 0)
    return kInstallationRolePassword;
  return UserRolePasswordPath();
}

std::string ReadRolePassword(const std::string& server) {
  const std::string path = RolePasswordPath(server);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
    throw MorvaError("Senha do papel MORVA_USER não configurada: o arquivo " + path +
                     " não existe (defina MORVA_ROLE_PASSWORD_FILE ou crie-o: modo 600 para um usuário, root:" +
                     kGrupoMorva + " com modo 640 para os operadores da estação)");
  std::string content;
  try {
    content = LeArquivoPrivado(path, "a senha do papel MORVA_USER");
  } catch (const MorvaError& e) {
    throw MorvaError(std::string(e.what()) + " (MORVA_ROLE_PASSWORD_FILE indica outro arquivo)");
  }
  // Without a newline find gives npos and the whole content is taken; a CR left by a CR LF ending
  // is dropped next.
  std::string password = content.substr(0, content.find('\n'));
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty())
    throw MorvaError("A senha do papel MORVA_USER em " + path +
                     " está vazia (MORVA_ROLE_PASSWORD_FILE indica outro arquivo)");
  return password;
}

std::string CreateRolePassword() {
  const std::string path = RolePasswordPath();
  std::error_code ec;
  const auto parent = std::filesystem::path(path).parent_path();
  // The error code is not examined here; if the directory is still missing, the write below fails
  // and reports it.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device rd;
  std::string password;
  // sizeof counts the terminating NUL, hence the - 1, which keeps it from being drawn.
  for (int i = 0; i < 24; ++i) password.push_back(kAlphabet[rd() % (sizeof kAlphabet - 1)]);
  // The installation's file, made by root, is read by the station's operators through the
  // group morva when the package made it: root:morva, mode 640.
  const group* operadores = geteuid() == 0 && path == kInstallationRolePassword ? getgrnam(kGrupoMorva) : nullptr;
  try {
    // The mode follows the group lookup: without the group, or for a user's own file, it stays
    // 0600 and no ownership change is tried.
    GravaArquivoSemSeguirLinks(path, password + "\n", operadores ? 0640 : 0600);
    if (operadores && lchown(path.c_str(), 0, operadores->gr_gid) != 0)
      throw MorvaError(std::string("chown root:") + kGrupoMorva + ": " + std::strerror(errno));
  } catch (const MorvaError& e) {
    throw MorvaError("Não foi possível criar a senha do papel MORVA_USER em " + path +
                     " (MORVA_ROLE_PASSWORD_FILE indica outro caminho): " + e.what());
  }
  return password;
}

}  // namespace morva
