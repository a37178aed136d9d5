/*
 * Exercises the serial port without hardware: a pseudo-terminal stands in for the line, with the
 * port opening the slave by path and the test writing to the master. The settings are filled in
 * before Open, and what the port did is checked through its descriptor, its readings and whether
 * the same path can be opened again. Name mapping and the translation of settings into terminal
 * flags are tested separately, on plain values.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/core/MorvaError.h"
#include "platform/serial/SerialPort.h"

namespace morva::serial {
namespace {

// A pseudo-terminal: the slave is the port, the test writes into the master.
struct Pty {
  // Minus one marks a descriptor as not open; a test that closes the master itself sets it back to
  // this so that the destructor leaves it alone.
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    char name[256];
    // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
    close(slave);  // the port opens it by name
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
};

TEST(SerialPort, PortNamesMapToDevices) {
  const std::pair<const char*, const char*> cases[] = {
      {"COM1", "/dev/ttyS0"},          {"COM12", "/dev/ttyS11"},   {"com3", "/dev/ttyS2"},
      {"Com2", "/dev/ttyS1"},          {"cOm4", "/dev/ttyS3"},     {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/pts/3", "/dev/pts/3"},    {"/DEV/PTS/3", "/DEV/PTS/3"}, {"ttyACM0", "/dev/ttyACM0"},
      {"COMX", "/dev/COMX"},           {"COM0", "/dev/COM0"},      {"COM", "/dev/COM"}};
  for (const auto& [name, path] : cases) EXPECT_EQ(DevicePath(name), path) << name;
}

TEST(SerialPort, OnlyTheHostsDeviceNamesAreUpperCased) {
  const std::pair<const char*, const char*> cases[] = {
      {"com3", "COM3"},   {"Com10", "COM10"}, {"COM1", "COM1"},     {"lpt2", "LPT2"},
      {"prn", "PRN"},     {"Tsprn", "TSPRN"}, {"/dev/pts/3", "/dev/pts/3"}, {"/dev/com1", "/dev/com1"},
      {"ttyUSB0", "ttyUSB0"}, {"com", "com"}, {"com0", "com0"},     {"comx", "comx"},
      {"prn1", "prn1"},   {"lpt", "lpt"},     {"", ""},             {"com 1", "com 1"}};
  // A bare prefix, a zero port number or trailing characters keep a name from being one of the
  // host's, and it then comes back unchanged, in its own letter case.
  for (const auto& [name, expected] : cases) EXPECT_EQ(HostDeviceName(name), expected) << name;
  EXPECT_EQ(ComPortNumber("com7"), 7);
  EXPECT_EQ(ComPortNumber("COM07"), 7);
  EXPECT_FALSE(ComPortNumber("COM0").has_value());
  // Twenty digits overflow an integer; the number must be refused, not wrapped round to some other
  // port.
  EXPECT_FALSE(ComPortNumber("COM99999999999999999999").has_value());
  EXPECT_FALSE(ComPortNumber("/dev/ttyS0").has_value());
}

TEST(SerialPort, OpensExclusivelyWithTheSettingsAndReads) {
  Pty pty;
  SerialPort port;
  port.settings.port = pty.path;
  port.settings.baudRate = 19200;
  port.settings.dataBits = 7;
  port.settings.stopBits = StopBits::Two;
  port.settings.parity = Parity::Odd;
  EXPECT_TRUE(SerialPort::CanOpen(pty.path));
  port.Open();
  // The port's hold on the device is exclusive, so a second open of the same path fails until
  // Close.
  EXPECT_FALSE(SerialPort::CanOpen(pty.path));  // held by us
  // A pseudo-terminal keeps the speed and stop bits (it forces 8 bits without parity).
  termios t {};
  ASSERT_EQ(tcgetattr(port.Descriptor(), &t), 0);
  EXPECT_EQ(cfgetispeed(&t), B19200);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  // No line end is sent: a terminal left in its line-by-line mode would hold these bytes back, so
  // their arrival also shows that the port switched that mode off.
  ASSERT_EQ(write(pty.master, "abc", 3), 3);
  std::string got;
  // Bytes may arrive in several pieces, so the loop gathers until it has three. A second without
  // data ends it, and the comparison then fails instead of the test hanging.
  pollfd p{port.Descriptor(), POLLIN, 0};
  while (got.size() < 3 && poll(&p, 1, 1000) > 0) got += port.ReadAvailable().bytes;
  EXPECT_EQ(got, "abc");
  port.Close();
  EXPECT_TRUE(SerialPort::CanOpen(pty.path));
}

// An idle line, a line with data and a line whose device went away (closing the master side of a
// pseudo-terminal hangs its terminal up, as unplugging a USB adapter does) read differently.
TEST(SerialPort, AHungUpLineIsToldApartFromAnIdleOne) {
  Pty pty;
  SerialPort port;
  port.settings.port = pty.path;
  port.Open();
  // Nothing has been written yet: the call returns at once with no bytes instead of waiting.
  SerialPort::Reading idle = port.ReadAvailable();
  EXPECT_EQ(idle.bytes, "");
  EXPECT_FALSE(idle.hungUp);
  ASSERT_EQ(write(pty.master, "abc", 3), 3);
  pollfd p{port.Descriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  SerialPort::Reading data = port.ReadAvailable();
  EXPECT_EQ(data.bytes, "abc");
  EXPECT_FALSE(data.hungUp);
  close(pty.master);
  // Keeps the destructor from closing the same number twice, by which time it might belong to
  // another file.
  pty.master = -1;
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  // Poll reports a hang-up even though just POLLIN was asked for.
  EXPECT_TRUE(p.revents & POLLHUP);
  for (int i = 0; i < 2; ++i) {  // and it stays so, without raising
    SerialPort::Reading gone = port.ReadAvailable();
    EXPECT_EQ(gone.bytes, "");
    EXPECT_TRUE(gone.hungUp);
  }
  EXPECT_TRUE(port.Connected());  // closing is the owner's decision
  port.Close();
  // The device is still gone, but a closed port has no line to report on, so the flag is false
  // again.
  EXPECT_FALSE(port.ReadAvailable().hungUp);
}

TEST(SerialPort, SettingsBecomeTermiosFlags) {
  struct Case { int dataBits; Parity parity; FlowControl flow; StopBits stop; tcflag_t size, parityFlags; };
  const Case cases[] = {
      {8, Parity::None, FlowControl::None, StopBits::One, CS8, 0},
      {7, Parity::Even, FlowControl::Hardware, StopBits::Two, CS7, PARENB},
      {6, Parity::Odd, FlowControl::Software, StopBits::OneAndHalf, CS6, PARENB | PARODD},
      {5, Parity::Mark, FlowControl::None, StopBits::One, CS5, PARENB | CMSPAR | PARODD},
      {8, Parity::Space, FlowControl::None, StopBits::One, CS8, PARENB | CMSPAR},
  };
  for (const Case& c : cases) {
    SerialSettings s;
    s.dataBits = c.dataBits;
    s.parity = c.parity;
    s.flowControl = c.flow;
    s.stopBits = c.stop;
    termios t {};
    EXPECT_TRUE(SerialPort::FillTermios(s, t));
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    // Mark and space parity share PARENB and CMSPAR; PARODD tells them apart, set for mark and
    // clear for space.
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);
    // Termios has a single flag for more than one stop bit, so one and a half is set in the same
    // way as two.
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop != StopBits::One);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.flow == FlowControl::Hardware);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.flow == FlowControl::Software);
  }
  SerialSettings odd;
  odd.baudRate = 14400;  // no termios constant: set through termios2
  termios t {};
  // False tells the caller that the speed is not in the structure and has to be set by other
  // means.
  EXPECT_FALSE(SerialPort::FillTermios(odd, t));
}

TEST(SerialPort, AMissingPortFailsWithItsName) {
  SerialPort port;
  port.settings.port = "/dev/nao-existe-morva";
  // Caught by hand instead of with EXPECT_THROW because the message matters too: it has to name
  // the device. FAIL covers the case where nothing is thrown.
  try {
    port.Open();
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/nao-existe-morva"), std::string::npos);
  }
  EXPECT_FALSE(SerialPort::CanOpen("/dev/nao-existe-morva"));
}

}  // namespace
}  // namespace morva::serial
