#include "platform/print/PrintSystem.h"

#include <cups/cups.h>

#include <cstring>

#include "platform/print/PrinterPort.h"
#include "platform/serial/PortNames.h"

namespace morva::print {
namespace {

std::string Option(cups_dest_t* dest, const char* name) {
  const char* v = cupsGetOption(name, dest->num_options, dest->options);
  return v ? v : "";
}

}  // namespace

std::vector<std::string> PrintDestinations() {
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    if (dests[i].instance) continue;
    if (dests[i].is_default)
      names.insert(names.begin(), dests[i].name);
    else
      names.emplace_back(dests[i].name);
  }
  cupsFreeDests(n, dests);
  return names;
}

std::optional<DestinationState> StateOfPort(const std::string& portName) {
  // Jobs written to the label folder never reach the print system.
  if (!LabelFolder().empty()) return std::nullopt;
  const bool padrao = serial::HostDeviceName(portName) == "TSPRN";
  if (!padrao && (portName.empty() || portName.find('/') != std::string::npos ||
                  PrinterDevicePath(portName) != portName))
    return std::nullopt;
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, padrao ? nullptr : portName.c_str(), nullptr);
  DestinationState s;
  if (!dest) {
    if (!padrao) return std::nullopt;  // a file name in the working folder, not a destination
    // No default destination, or no server to ask: only a connection tells them apart.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    s.reachable = http != nullptr;
    if (http) httpClose(http);
    return s;
  }
  s.exists = true;
  s.name = dest->name;
  s.stopped = Option(dest, "printer-state") == "5";
  s.accepting = Option(dest, "printer-is-accepting-jobs") != "false";
  s.reasons = Option(dest, "printer-state-reasons");
  if (s.reasons == "none") s.reasons.clear();
  s.message = Option(dest, "printer-state-message");
  cupsFreeDests(1, dest);
  return s;
}

}  // namespace morva::print
