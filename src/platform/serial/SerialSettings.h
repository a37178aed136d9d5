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

}  // namespace morva::serial
