#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morva::print {

// What the print system reports about the destination a port name sends to.
struct DestinationState {
  std::string name;          // the destination's name ("" when none could be found)
  bool reachable = true;     // false: the print system did not answer
  bool exists = false;       // false: no such destination (or no default one for "TSPRN")
  bool stopped = false;      // printer-state "stopped" (a paused queue is stopped too)
  bool accepting = true;     // printer-is-accepting-jobs
  std::string reasons;       // printer-state-reasons, "none" left out
  std::string message;       // printer-state-message
};

// The names of this workstation's print destinations, default first; empty when the print
// system cannot be reached.
std::vector<std::string> PrintDestinations();
// The state of the destination a port name sends to: "TSPRN" the default destination, a
// name without '/' that is one of the destinations that destination; nullopt for device and
// file ports, which the print system does not know.
std::optional<DestinationState> StateOfPort(const std::string& portName);

}  // namespace morva::print
