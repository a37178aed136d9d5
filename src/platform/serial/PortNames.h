#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morva::serial {

// The number n of a "COMn" port name in any letter case (n from 1); nullopt for any other name.
std::optional<int> ComPortNumber(std::string_view name);

// A port name as the host means it: its own device names ("COMn", "LPTn", "PRN", "TSPRN") in any
// letter case come back in upper case; every other name (a device or file path) exactly as
// written.
std::string HostDeviceName(const std::string& name);

// The device a serial port name stands for: "COMn" (any letter case) is /dev/ttyS(n-1); a name
// beginning with "/" is the device path itself, as written; anything else is /dev/ followed by
// the name.
std::string DevicePath(const std::string& portName);

}  // namespace morva::serial
