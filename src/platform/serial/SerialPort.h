#pragma once

#include <string>

#include "platform/serial/PortNames.h"
#include "platform/serial/SerialSettings.h"

struct termios;

namespace morva::serial {

// A serial port on termios, opened exclusively (other openers and our own instances see it
// busy), DTR and RTS off, buffers cleared on open and close.
class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  SerialSettings settings;

  // Opens with the current settings; raises MorvaError naming the port on failure.
  void Open();
  void Close();
  bool Connected() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // Applies the settings to an open port; raises MorvaError when the device refuses them.
  void Apply();
  // Discards what was received and not yet read, and what waits to be sent.
  void ClearBuffers();
  // What one read found: the bytes available (empty when nothing), and whether the device went
  // away after them (hung up, unplugged). A hung-up port stays open until Close.
  struct Reading {
    std::string bytes;
    bool hungUp = false;
  };
  // Reads what is available without blocking; raises MorvaError on any other read failure.
  Reading ReadAvailable();
  // Writes all bytes; raises MorvaError on failure.
  void Write(const std::string& bytes);

  // True when the port can be opened for reading and writing, exclusively, right now.
  static bool CanOpen(const std::string& portName);
  // The line settings as termios flags (raw mode, no timeouts, a read asks for at least one
  // byte so that "nothing yet" and "hung up" differ); false when the speed has no termios
  // constant and must be set apart.
  static bool FillTermios(const SerialSettings& s, termios& t);

 private:
  int fd_ = -1;
};

}  // namespace morva::serial
