#include "devices/TComPort.h"

#include "devices/PortIni.h"
#include "devices/TComDataPacket.h"
#include "platform/forms/ScreenServices.h"
#include "platform/forms/TLamp.h"

namespace morva::devices {

TComPort::TComPort(std::string n) : name(std::move(n)) {}

TComPort::~TComPort() { Close(); }

void TComPort::BindLamp(forms::TLamp* lamp) {
  lamp_ = lamp;
  UpdateLamp();
}

void TComPort::UpdateLamp() {
  if (lamp_) lamp_->lit = port_.Connected();
}

void TComPort::Open() {
  Close();
  port_.Open();
  watched_ = port_.Descriptor();
  forms::ScreenServices::Current().WatchDescriptor(watched_, [this] { OnReadable(); });
  UpdateLamp();
}

void TComPort::Close() {
  if (watched_ >= 0) forms::ScreenServices::Current().UnwatchDescriptor(watched_);
  watched_ = -1;
  port_.Close();
  UpdateLamp();
}

void TComPort::OnReadable() {
  std::string bytes;
  try {
    bytes = port_.ReadAvailable();
  } catch (...) {
    Close();  // the device went away: the lamp goes out
    return;
  }
  if (packet_ && !bytes.empty()) packet_->Feed(bytes);
}

void TComPort::StoreSettings(const std::string& path) const { port_ini::Store(path, name, port_.settings); }

void TComPort::LoadSettings(const std::string& path) { port_ini::Load(path, name, port_.settings); }

}  // namespace morva::devices
