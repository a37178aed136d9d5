#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace morva::print {

// One use of a printer port: prepared for a name, opened, written, closed. The host's device
// names are recognised in any letter case: "TSPRN" is a raw job on the default CUPS
// destination (the job starts at Open and is printed at Close); "PRN" is /dev/lp0, "LPTn"
// /dev/lp(n-1), "COMn" /dev/ttyS(n-1) as the serial ports map it (line settings as the system
// has them); a name without '/' that is a CUPS destination is a raw job on that destination;
// any other name is a file or device path exactly as written, created or emptied on Open.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Each raises MorvaError with the system's (or the print system's) text.
  virtual void Open() = 0;
  virtual void Write(std::string_view bytes) = 0;
  virtual void Flush() {}
  virtual void Close() = 0;

  // Raises MorvaError for a name that names nothing (empty).
  static std::unique_ptr<PrinterPort> Prepare(const std::string& portName);
};

// The folder that takes every print job instead of the printers, from $MORVA_ETIQUETAS_DIR
// ("" when unset or empty). morva-host --demo sets it, so that a machine without a printer
// still confirms: each job becomes a new owner-only file there, "AAAAMMDD-HHMMSS-mmm-PORTA.zpl"
// (".txt" for a job without a ZPL format), whatever the port name.
std::string LabelFolder();

// Draws a ZPL job as a PNG file's bytes ("" when it cannot) at the printer's resolution (dots
// per inch, 0 when not known); set by the program that can draw (the module), used for the
// picture beside each job written to the label folder.
void SetLabelPreview(std::function<std::string(std::string_view program, int dpi)> preview);

// While one lives, the label jobs this thread sends are for a printer of `dpi` dots per inch
// (the label engine knows it from the station's setting): their pictures are drawn at it.
class LabelResolution {
 public:
  explicit LabelResolution(int dpi);
  ~LabelResolution();
  LabelResolution(const LabelResolution&) = delete;
  LabelResolution& operator=(const LabelResolution&) = delete;
  // The resolution in force on this thread; 0 outside any.
  static int Current();

 private:
  int previous_;
};

// The device path a printer port name stands for ("" for "TSPRN").
std::string PrinterDevicePath(const std::string& portName);

}  // namespace morva::print
