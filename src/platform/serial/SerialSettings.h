#pragma once

#include <string>

namespace morva::serial {

enum class StopBits { One, OneAndHalf, Two };
enum class Parity { None, Even, Odd, Mark, Space };
enum class FlowControl { None, Hardware, Software };

// The basic settings of a port, as they are stored and loaded.
struct SerialSettings {
  std::string port = "COM1";
  int baudRate = 9600;
  int dataBits = 8;
  StopBits stopBits = StopBits::One;
  Parity parity = Parity::None;
  FlowControl flowControl = FlowControl::None;
  bool operator==(const SerialSettings&) const = default;
};

// The device a port name stands for: "COMn" is /dev/ttyS(n-1); a name beginning with "/" is
// the device path itself; anything else is /dev/ followed by the name.
std::string DevicePath(const std::string& portName);

}  // namespace morva::serial
