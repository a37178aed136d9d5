#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/MorvaError.h"
#include "platform/serial/CustomSpeed.h"

namespace morva::serial {
namespace {

speed_t SpeedConstant(int baud, bool& known) {
  known = true;
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: known = false; return B9600;
  }
}

std::string Error(const std::string& what, const std::string& port) {
  return what + " " + port + ": " + std::strerror(errno);
}

// Opens exclusively: TIOCEXCL keeps other openers out, the lock keeps out root and our own
// other instances (TIOCEXCL does not stop root).
int OpenExclusive(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  ioctl(fd, TIOCEXCL);
  return fd;
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

void SerialPort::Open() {
  Close();
  const std::string path = DevicePath(settings.port);
  fd_ = OpenExclusive(path);
  if (fd_ < 0) throw MorvaError(Error("Não foi possível abrir a porta", settings.port));
  try {
    Apply();
  } catch (...) {
    Close();
    throw;
  }
  // DTR and RTS stay off: the readers are powered and flow-controlled on their own.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd_, TIOCMBIC, &lines);
  ClearBuffers();
}

bool SerialPort::FillTermios(const SerialSettings& s, termios& t) {
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~CSIZE;
  switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  // Linux has one flag for more than one stop bit: 1.5 and 2 both set it.
  if (s.stopBits == StopBits::One)
    t.c_cflag &= ~CSTOPB;
  else
    t.c_cflag |= CSTOPB;
  t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  switch (s.parity) {
    case Parity::None: break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
  }
  t.c_cflag &= ~CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (s.flowControl == FlowControl::Hardware) t.c_cflag |= CRTSCTS;
  if (s.flowControl == FlowControl::Software) t.c_iflag |= IXON | IXOFF;
  // With VMIN 0 a read of an idle line returns 0, just as a hung-up one does; with VMIN 1 and
  // O_NONBLOCK an idle line says EAGAIN and 0 means the device went away.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  bool known = false;
  const speed_t speed = SpeedConstant(s.baudRate, known);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return known;
}

void SerialPort::Apply() {
  if (fd_ < 0) return;
  termios t {};
  if (tcgetattr(fd_, &t) != 0) throw MorvaError(Error("Porta sem configuração serial", settings.port));
  const bool known = FillTermios(settings, t);
  if (tcsetattr(fd_, TCSANOW, &t) != 0) throw MorvaError(Error("Configuração recusada pela porta", settings.port));
  if (!known && !SetCustomSpeed(fd_, settings.baudRate))
    throw MorvaError("Velocidade " + std::to_string(settings.baudRate) + " recusada pela porta " + settings.port);
}

void SerialPort::ClearBuffers() {
  if (fd_ >= 0) tcflush(fd_, TCIOFLUSH);
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  ClearBuffers();
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

SerialPort::Reading SerialPort::ReadAvailable() {
  Reading r;
  if (fd_ < 0) return r;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      r.bytes.append(buf, static_cast<size_t>(n));
      if (r.bytes.size() >= (1u << 20)) break;  // let the caller digest a megabyte at a time
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file (a hung-up terminal) or EIO (its other side gone): the device went away.
    if (n == 0 || errno == EIO || errno == ENXIO || errno == ENODEV) {
      r.hungUp = true;
      break;
    }
    throw MorvaError(Error("Falha na leitura da porta", settings.port));
  }
  return r;
}

void SerialPort::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw MorvaError(Error("Falha na escrita da porta", settings.port));
    done += static_cast<size_t>(n);
  }
}

bool SerialPort::CanOpen(const std::string& portName) {
  const int fd = OpenExclusive(DevicePath(portName));
  if (fd < 0) return false;
  flock(fd, LOCK_UN);
  ioctl(fd, TIOCNXCL);
  close(fd);
  return true;
}

}  // namespace morva::serial
