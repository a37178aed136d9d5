/*
 * Turns a port name into an object that carries one print job to a folder, a CUPS queue, or a
 * device or file. Prepare chooses among them, in that order, and the caller then runs Open, Write
 * as often as needed, and Close. The file and CUPS ports pass bytes on as they come, while the
 * folder port gathers the job and writes it at Close. Two settings live outside the ports and
 * serve the folder port's pictures: a drawing function shared under a mutex and a resolution kept
 * per thread.
 */
#include "platform/print/PrinterPort.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/core/MorvaError.h"
#include "platform/serial/PortNames.h"

namespace morva::print {
namespace {

// Reads errno, so it has to run before another call can change it.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

class FilePort : public PrinterPort {
 public:
  // A device is opened as it is; a file is created or emptied.
  FilePort(std::string path, bool device) : path_(std::move(path)), device_(device) {}
  // Covers a port dropped without Close; the result is ignored because a destructor must not
  // throw.
  ~FilePort() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Open() override {
    // Without O_CREAT a missing device is an error, not a new ordinary file under /dev. O_NOCTTY
    // keeps a serial line from becoming the process's controlling terminal.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (device_ ? 0 : O_CREAT | O_TRUNC);
    fd_ = ::open(path_.c_str(), flags, 0644);
    if (fd_ < 0) throw MorvaError(SystemError(path_));
  }
  void Write(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      // write may take only part: if 60 of 100 bytes go out, the next turn offers the 40 from
      // offset 60.
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw MorvaError(SystemError(path_));
      done += static_cast<size_t>(n);
    }
  }
  void Flush() override {
    // EINVAL and EROFS mean that the descriptor does not support syncing, as with many devices, so
    // they are not failures.
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) throw MorvaError(SystemError(path_));
  }
  void Close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Cleared before closing, so that the destructor does not close the same number again if this
    // raises.
    fd_ = -1;
    if (::close(fd) != 0) throw MorvaError(SystemError(path_));
  }

 private:
  std::string path_;
  bool device_;
  int fd_ = -1;
};

// Function-local, so that a setter running in another unit's static initialiser finds it made.
struct Preview {
  std::mutex mutex;
  // Empty until SetLabelPreview gives one; jobs are then stored without a picture.
  std::function<std::string(std::string_view, int)> draw;
};

// Per thread, so that jobs sent at the same time for different printers keep their own value.
thread_local int labelResolution = 0;
Preview& LabelPreview() {
  static Preview preview;
  return preview;
}

// Writes `bytes` to a new owner-only file `stem` + a free suffix + `ext` in `folder` (never
// through a link, never over another job); returns the stem used.
std::string WriteNewFile(const std::string& folder, const std::string& stem, const std::string& ext,
                         std::string_view bytes) {
  for (int n = 1;; ++n) {
    const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n));
    const std::string path = folder + "/" + name + ext;
    // O_EXCL makes the test and the creation a single step, so two writers cannot both take a
    // name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A taken name leads to the next suffix: "stem", "stem-2", "stem-3". At "stem-1000" the search
    // ends and the error is raised.
    if (fd < 0 && errno == EEXIST && n < 1000) continue;
    if (fd < 0) throw MorvaError(SystemError(path));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // Taken before close, which may change errno.
        const std::string error = SystemError(path);
        ::close(fd);
        throw MorvaError(error);
      }
      done += static_cast<size_t>(w);
    }
    if (::close(fd) != 0) throw MorvaError(SystemError(path));
    return name;
  }
}

// Every job a file of its own in the label folder, with its picture beside it.
class FolderPort : public PrinterPort {
 public:
  FolderPort(std::string folder, std::string portName) : folder_(std::move(folder)), port_(std::move(portName)) {}
  void Open() override {
    // Creates the last level only, so the parent must exist. EEXIST may also mean a plain file,
    // which the stat below rules out.
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) throw MorvaError(SystemError(folder_));
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw MorvaError(folder_ + ": não é uma pasta");
    open_ = true;
    job_.clear();
    // Read here and not at Close: the LabelResolution must be alive on this thread when Open runs.
    dpi_ = LabelResolution::Current();
  }
  void Write(std::string_view bytes) override {
    if (!open_) throw MorvaError("Porta de impressão fechada");
    // Held in memory because the file's extension depends on the whole content.
    job_.append(bytes);
  }
  void Close() override {
    if (!open_) return;
    // Set first, so that a second Close does not write the job again, even after a failure.
    open_ = false;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string port;
    // Replacing '/' keeps the name inside the folder: "/dev/lp0" becomes "_dev_lp0". The cast is
    // needed because isalnum is undefined for negative char values.
    for (const char c : port_) port += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    char stem[96];
    // At most 15 + 1 + 3 + 1 + 40 = 60 characters, which fits the buffer.
    std::snprintf(stem, sizeof stem, "%s-%03d-%s", stamp, ms, port.substr(0, 40).c_str());
    const bool zpl = job_.find("^XA") != std::string::npos;
    const std::string name = WriteNewFile(folder_, stem, zpl ? ".zpl" : ".txt", job_);
    std::function<std::string(std::string_view, int)> preview;
    {
      // Copied under the lock and called outside it, so a slow drawing does not hold up other
      // threads.
      std::lock_guard lock(LabelPreview().mutex);
      preview = LabelPreview().draw;
    }
    // The picture is for a person looking: a job it cannot draw is still printed.
    if (zpl && preview) {
      std::string png;
      try {
        png = preview(job_, dpi_);
      } catch (const std::exception&) {
      }
      if (!png.empty()) WriteNewFile(folder_, name, ".png", png);
    }
  }

 private:
  std::string folder_, port_, job_;
  bool open_ = false;
  int dpi_ = 0;
};

// A raw job on the default destination: the label printer receives the bytes as written.
class CupsPort : public PrinterPort {
 public:
  // An empty name is the default destination.
  explicit CupsPort(std::string dest) : dest_(std::move(dest)) {}
  ~CupsPort() override {
    // A job abandoned between Open and Close, for example after a failed Write, is cancelled and
    // not left unfinished in the queue.
    if (job_ > 0 && !finished_) cupsCancelJob(dest_.c_str(), job_);
  }
  void Open() override {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, dest_.empty() ? nullptr : dest_.c_str(), nullptr);
    if (!dest)
      throw MorvaError(dest_.empty() ? "Nenhuma impressora padrão configurada no sistema"
                                     : "Destino de impressão inexistente: " + dest_);
    // Keeps the real name in place of the empty one, so the later calls stay with this queue even
    // if the default changes.
    dest_ = dest->name;
    cupsFreeDests(1, dest);
    job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, dest_.c_str(), "Etiqueta", 0, nullptr);
    if (job_ <= 0) throw MorvaError(cupsLastErrorString());
    // The raw format keeps CUPS from filtering the bytes; the final 1 marks this as the job's last
    // document.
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
    // Set before the call: whatever its outcome, the destructor will not cancel the job and a
    // second Close does nothing.
    finished_ = true;
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_.c_str()) != IPP_STATUS_OK) throw MorvaError(cupsLastErrorString());
  }

 private:
  std::string dest_;
  int job_ = 0;
  bool finished_ = false;
};

}  // namespace

std::string LabelFolder() {
  const char* folder = std::getenv("MORVA_ETIQUETAS_DIR");
  return folder ? folder : "";
}

// Saving the earlier value lets scopes nest: 300 inside 203 gives 203 again when the inner one
// ends. They must end in reverse order, on the thread that made them.
LabelResolution::LabelResolution(int dpi) : previous_(labelResolution) { labelResolution = dpi; }
LabelResolution::~LabelResolution() { labelResolution = previous_; }
int LabelResolution::Current() { return labelResolution; }

// An empty function turns the pictures off.
void SetLabelPreview(std::function<std::string(std::string_view program, int dpi)> preview) {
  std::lock_guard lock(LabelPreview().mutex);
  LabelPreview().draw = std::move(preview);
}

// Names it does not recognise come back unchanged; Prepare relies on this to tell a device from a
// file.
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
  // Tested before the name is looked at, so that even "TSPRN" and device names go to the folder.
  if (const std::string folder = LabelFolder(); !folder.empty()) return std::make_unique<FolderPort>(folder, portName);
  if (serial::HostDeviceName(portName) == "TSPRN") return std::make_unique<CupsPort>("");
  const std::string path = PrinterDevicePath(portName);
  // A bare name that the print system knows (listed by the printer dialogs) is that queue.
  if (path == portName && portName.find('/') == std::string::npos) {
    if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, portName.c_str(), nullptr)) {
      // The lookup only proves that the queue exists; CupsPort finds it again at Open.
      cupsFreeDests(1, dest);
      return std::make_unique<CupsPort>(portName);
    }
  }
  // A changed path marks a device: "COM1" became "/dev/ttyS0", while "saida.txt" stays as it is
  // and is opened as a file.
  return std::make_unique<FilePort>(path, path != portName);
}

}  // namespace morva::print
