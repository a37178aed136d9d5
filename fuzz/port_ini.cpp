// The PORT.INI reader on arbitrary file contents: loading never fails and keeps each setting
// it cannot read; what it loaded, stored and loaded again, comes back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "devices/PortIni.h"
#include "platform/core/MorvaError.h"

namespace {

namespace fs = std::filesystem;
namespace port_ini = morva::devices::port_ini;

[[noreturn]] void Falha(const char* what) {
  std::fprintf(stderr, "port_ini: %s\n", what);
  std::abort();
}

// Memory-backed when the system has it: the file is written (and synced) on every input.
fs::path PastaRapida() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

// A private folder for the file, removed at exit.
const std::string& Arquivo() {
  static const std::string file = [] {
    std::string pattern = (PastaRapida() / "morva-fuzz-ini.XXXXXX").string();
    if (!mkdtemp(pattern.data())) Falha("mkdtemp");
    static const std::string folder = pattern;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder, ec);
    });
    return folder + "/PORT.INI";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  const std::string& path = Arquivo();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  for (const char* secao : {"ComPort", "ComPortRFID"}) {
    morva::serial::SerialSettings lido;
    port_ini::Load(path, secao, lido);
    if (lido.baudRate <= 0 || lido.dataBits < 5 || lido.dataBits > 8) Falha("a setting out of range was loaded");
    try {
      port_ini::Store(path, secao, lido);
    } catch (const morva::MorvaError&) {
      Falha("the file could not be written");
    }
    morva::serial::SerialSettings deNovo;
    deNovo.port = "outra";
    deNovo.baudRate = 1;
    port_ini::Load(path, secao, deNovo);
    if (!(deNovo == lido)) Falha("stored settings load back different");
  }
  return 0;
}
