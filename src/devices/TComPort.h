#pragma once

#include <functional>
#include <string>

#include "platform/serial/SerialPort.h"

namespace morva::forms {
class TLamp;
}

namespace morva::devices {

class TComDataPacket;

// A serial port component of a screen: its settings, its packet component, its lamp. While
// open, what it receives reaches the packet component on the screen's thread through the
// event loop. When the device goes away (unplugged: the line hangs up) the port closes
// itself, its lamp goes out, and it waits for the device until Reopen finds it back or the
// port is closed on purpose.
class TComPort {
 public:
  explicit TComPort(std::string name);  // the name is its section in PORT.INI
  ~TComPort();
  TComPort(const TComPort&) = delete;
  TComPort& operator=(const TComPort&) = delete;

  const std::string name;
  serial::SerialSettings& Settings() { return port_.settings; }
  bool Connected() const { return port_.Connected(); }
  void BindPacket(TComDataPacket* packet) { packet_ = packet; }
  void BindLamp(forms::TLamp* lamp);

  // Raises MorvaError when the port cannot be opened.
  void Open();
  // Closes the port on purpose: it no longer waits for its device.
  void Close();
  void ClearBuffers() { port_.ClearBuffers(); }
  void StoreSettings(const std::string& path) const;
  void LoadSettings(const std::string& path);

  // Closed by a hang-up and waiting for its device to come back.
  bool WaitingForDevice() const { return waiting_; }
  // Closes the port (if open) and waits for its device as after a hang-up: a reader missing
  // when the screen opens is looked for like one pulled out. Never raises.
  void WaitForDevice();
  // Tries once, without blocking, to open the port again with its settings after a hang-up;
  // true when it is open again. Never raises.
  bool Reopen();
  // Called after a hang-up closed the port, and after Reopen opened it again.
  std::function<void()> OnHangUp, OnReopen;

 private:
  // The event loop's call when the descriptor is readable (data, or a hang-up).
  void OnReadable();
  void Start();
  void Stop();
  void UpdateLamp();
  serial::SerialPort port_;
  TComDataPacket* packet_ = nullptr;
  forms::TLamp* lamp_ = nullptr;
  int watched_ = -1;
  bool waiting_ = false;
  unsigned opens_ = 0;  // tells a port reopened meanwhile from the one that was read
};

}  // namespace morva::devices
