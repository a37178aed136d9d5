#include "host/InstallationSettings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/MorvaError.h"
#include "platform/core/PrivateFiles.h"

namespace morva {

std::string RolePasswordPath() {
  const char* env = std::getenv("MORVA_ROLE_PASSWORD_FILE");
  return env && *env ? env : "/etc/morva/role-password";
}

std::string ReadRolePassword() {
  const std::string path = RolePasswordPath();
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
    throw MorvaError("Senha do papel MORVA_USER não configurada: o arquivo " + path +
                     " não existe (defina MORVA_ROLE_PASSWORD_FILE ou crie-o com modo 600)");
  std::string content;
  try {
    content = LeArquivoPrivado(path, "a senha do papel MORVA_USER");
  } catch (const MorvaError& e) {
    throw MorvaError(std::string(e.what()) + " (MORVA_ROLE_PASSWORD_FILE indica outro arquivo)");
  }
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
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device rd;
  std::string password;
  for (int i = 0; i < 24; ++i) password.push_back(kAlphabet[rd() % (sizeof kAlphabet - 1)]);
  try {
    GravaArquivoSemSeguirLinks(path, password + "\n", 0600);
  } catch (const MorvaError& e) {
    throw MorvaError("Não foi possível criar a senha do papel MORVA_USER em " + path +
                     " (MORVA_ROLE_PASSWORD_FILE indica outro caminho): " + e.what());
  }
  return password;
}

}  // namespace morva
