// A real cupsd started for one test on a Unix socket, as root, whose queues can capture raw
// jobs into a file: how "TSPRN" is tried without a printer.
#pragma once

#include <cups/cups.h>

#include <cstdlib>
#include <string>

#include "tools/cups-captura/CupsdCaptura.h"

namespace morva::test {

// False where the test cannot start one (not root, or Debian's cups missing).
inline bool CupsAvailable() { return cupscaptura::CupsdCaptura::Disponivel(); }

class CupsServer {
 public:
  CupsServer() : cupsd_({"morva-cups", false}) {
    setenv("CUPS_SERVER", cupsd_.socket().c_str(), 1);
    // The print library keeps the server it first talked to (a dialog listing destinations may
    // have asked the system's): point it at this one.
    cupsSetServer(cupsd_.socket().c_str());
  }
  ~CupsServer() {
    cupsSetServer(nullptr);
    unsetenv("CUPS_SERVER");
  }
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  bool Accepting() const { return cupsd_.Aceitando(); }
  int Admin(const std::string& args) const { return cupsd_.Lpadmin(args); }
  std::string Out() const { return cupsd_.Saida(kCaptured); }
  // What the queue captured, once it holds `size` bytes (jobs are printed asynchronously).
  std::string Captured(size_t size) const { return cupsd_.Capturado(kCaptured, size); }

 private:
  static constexpr const char* kCaptured = "captured.zpl";
  cupscaptura::CupsdCaptura cupsd_;
};

}  // namespace morva::test
