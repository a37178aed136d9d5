#pragma once

#include <string>

#include "platform/serial/SerialPort.h"

namespace morva::forms {
class TLamp;
}

namespace morva::devices {

class TComDataPacket;

// A serial port component of a screen: its settings, its packet component, its lamp. While
// open, what it receives reaches the packet component on the screen's thread through the
// event loop.
class TComPort {
 public:
  explicit TComPort(std::string name);  // the name is its section in PORT.INI
  ~TComPort();

  const std::string name;
  serial::SerialSettings& Settings() { return port_.settings; }
  bool Connected() const { return port_.Connected(); }
  void BindPacket(TComDataPacket* packet) { packet_ = packet; }
  void BindLamp(forms::TLamp* lamp);

  // Raises MorvaError when the port cannot be opened.
  void Open();
  void Close();
  void ClearBuffers() { port_.ClearBuffers(); }
  void StoreSettings(const std::string& path) const;
  void LoadSettings(const std::string& path);

 private:
  void OnReadable();
  void UpdateLamp();
  serial::SerialPort port_;
  TComDataPacket* packet_ = nullptr;
  forms::TLamp* lamp_ = nullptr;
  int watched_ = -1;
};

}  // namespace morva::devices
