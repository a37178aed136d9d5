#include "platform/print/PrinterPort.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/MorvaError.h"
#include "platform/serial/PortNames.h"

namespace morva::print {
namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

class FilePort : public PrinterPort {
 public:
  // A device is opened as it is; a file is created or emptied.
  FilePort(std::string path, bool device) : path_(std::move(path)), device_(device) {}
  ~FilePort() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Open() override {
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (device_ ? 0 : O_CREAT | O_TRUNC);
    fd_ = ::open(path_.c_str(), flags, 0644);
    if (fd_ < 0) throw MorvaError(SystemError(path_));
  }
  void Write(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw MorvaError(SystemError(path_));
      done += static_cast<size_t>(n);
    }
  }
  void Flush() override {
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) throw MorvaError(SystemError(path_));
  }
  void Close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw MorvaError(SystemError(path_));
  }

 private:
  std::string path_;
  bool device_;
  int fd_ = -1;
};

// A raw job on the default destination: the label printer receives the bytes as written.
class CupsPort : public PrinterPort {
 public:
  // An empty name is the default destination.
  explicit CupsPort(std::string dest) : dest_(std::move(dest)) {}
  ~CupsPort() override {
    if (job_ > 0 && !finished_) cupsCancelJob(dest_.c_str(), job_);
  }
  void Open() override {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, dest_.empty() ? nullptr : dest_.c_str(), nullptr);
    if (!dest)
      throw MorvaError(dest_.empty() ? "Nenhuma impressora padrão configurada no sistema"
                                     : "Destino de impressão inexistente: " + dest_);
    dest_ = dest->name;
    cupsFreeDests(1, dest);
    job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, dest_.c_str(), "Etiqueta", 0, nullptr);
    if (job_ <= 0) throw MorvaError(cupsLastErrorString());
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest_.c_str(), job_, "etiqueta", CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE)
      throw MorvaError(cupsLastErrorString());
  }
  void Write(std::string_view bytes) override {
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE)
      throw MorvaError(cupsLastErrorString());
  }
  void Close() override {
    if (job_ <= 0 || finished_) return;
    finished_ = true;
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_.c_str()) != IPP_STATUS_OK) throw MorvaError(cupsLastErrorString());
  }

 private:
  std::string dest_;
  int job_ = 0;
  bool finished_ = false;
};

}  // namespace

std::string PrinterDevicePath(const std::string& portName) {
  const std::string name = serial::HostDeviceName(portName);
  if (name == "TSPRN") return "";
  if (name == "PRN") return "/dev/lp0";
  if (name.rfind("LPT", 0) == 0) return "/dev/lp" + std::to_string(std::stoi(name.substr(3)) - 1);
  if (serial::ComPortNumber(name)) return serial::DevicePath(name);
  return portName;
}

std::unique_ptr<PrinterPort> PrinterPort::Prepare(const std::string& portName) {
  if (portName.empty()) throw MorvaError("Porta de impressão não informada");
  if (serial::HostDeviceName(portName) == "TSPRN") return std::make_unique<CupsPort>("");
  const std::string path = PrinterDevicePath(portName);
  // A bare name that the print system knows (listed by the printer dialogs) is that queue.
  if (path == portName && portName.find('/') == std::string::npos) {
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, portName.c_str(), nullptr)) {
      cupsFreeDests(1, dest);
      return std::make_unique<CupsPort>(portName);
    }
  }
  return std::make_unique<FilePort>(path, path != portName);
}

}  // namespace morva::print
