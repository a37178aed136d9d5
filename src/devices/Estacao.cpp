#include "devices/Estacao.h"

#include <cstdlib>
#include <filesystem>

#include "platform/core/PrivateFiles.h"
#include "platform/serial/SerialPort.h"

namespace morva::devices {

std::string PastaTemporaria() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  if (base.back() != '/') base.push_back('/');
  const std::string folder = base + "VELMORAN";
  std::error_code ec;
  std::filesystem::create_directories(base, ec);  // $TMPDIR itself may not exist yet
  PrepararPastaPrivada(folder);
  return folder + "/";
}

bool PortaComunicacaoExiste(const std::string& porta) {
  try {
    return serial::SerialPort::CanOpen(porta);
  } catch (...) {
    return false;
  }
}

}  // namespace morva::devices
