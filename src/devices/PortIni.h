#pragma once

#include <string>

#include "platform/serial/SerialSettings.h"

namespace morva::devices {

// The basic port settings in an INI file, one section per port component ("ComPort",
// "ComPortRFID") with the keys Port, BaudRate, StopBits, DataBits, Parity, FlowControl (and
// CustomBaudRate for a speed outside the standard list). Other sections are kept.
namespace port_ini {

// Writes the section; raises MorvaError when the file cannot be written.
void Store(const std::string& path, const std::string& section, const serial::SerialSettings& s);
// Overwrites from the section the settings it holds; a missing file, section or key, or a
// value that does not parse, leaves the setting as it was.
void Load(const std::string& path, const std::string& section, serial::SerialSettings& s);

}  // namespace port_ini
}  // namespace morva::devices
