/*
 * Recognises the host's printer and serial port names in any letter case and maps serial ones to
 * Linux device paths. The public functions share one strict parser, so a name that does not fit it
 * exactly is treated as an ordinary name.
 */
#include "platform/serial/PortNames.h"

namespace morva::serial {
namespace {

// Works on ASCII alone, so the locale has no effect.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The prefix must be given in upper case, since only the name is converted.
bool StartsWithIgnoringCase(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (UpperAscii(name[i]) != prefix[i]) return false;
  return true;
}

// The n of PREFIXn (any letter case, n from 1, at most 9 digits).
std::optional<int> Numbered(std::string_view name, std::string_view prefix) {
  if (!StartsWithIgnoringCase(name, prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // Nine digits give at most 999999999, which fits an int without overflow.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // "COM0" is refused: DevicePath subtracts 1 and would get -1.
  if (n < 1) return std::nullopt;
  return n;
}

bool EqualsIgnoringCase(std::string_view name, std::string_view upper) {
  return name.size() == upper.size() && StartsWithIgnoringCase(name, upper);
}

}  // namespace

std::optional<int> ComPortNumber(std::string_view name) { return Numbered(name, "COM"); }

std::string HostDeviceName(const std::string& name) {
  if (ComPortNumber(name) || Numbered(name, "LPT") || EqualsIgnoringCase(name, "PRN") ||
      EqualsIgnoringCase(name, "TSPRN")) {
    std::string upper = name;
    for (char& c : upper) c = UpperAscii(c);
    return upper;
  }
  return name;
}

std::string DevicePath(const std::string& portName) {
  if (!portName.empty() && portName[0] == '/') return portName;
  // "com3" gives "/dev/ttyS2".
  if (const auto n = ComPortNumber(portName)) return "/dev/ttyS" + std::to_string(*n - 1);
  return "/dev/" + portName;
}

}  // namespace morva::serial
