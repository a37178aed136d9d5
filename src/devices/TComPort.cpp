#include "devices/TComPort.h"

#include "devices/PortIni.h"
#include "devices/TComDataPacket.h"
#include "platform/forms/ScreenServices.h"
#include "platform/forms/TLamp.h"

namespace morva::devices {

TComPort::TComPort(std::string n) : name(std::move(n)) {}

TComPort::~TComPort() { Stop(); }

void TComPort::BindLamp(forms::TLamp* lamp) {
  lamp_ = lamp;
  UpdateLamp();
}

void TComPort::UpdateLamp() {
  if (lamp_) lamp_->lit = port_.Connected();
}

void TComPort::Open() {
  Close();
  Start();
}

void TComPort::Start() {
  port_.Open();
  ++opens_;
  watched_ = port_.Descriptor();
  forms::ScreenServices::Current().WatchDescriptor(watched_, [this] { OnReadable(); });
  UpdateLamp();
}

void TComPort::Stop() {
  if (watched_ >= 0) forms::ScreenServices::Current().UnwatchDescriptor(watched_);
  watched_ = -1;
  port_.Close();
  UpdateLamp();
}

void TComPort::Close() {
  waiting_ = false;
  Stop();
}

void TComPort::WaitForDevice() {
  Stop();
  waiting_ = true;
  if (packet_) packet_->splitter.Reset();
}

bool TComPort::Reopen() {
  if (!waiting_) return false;
  try {
    Start();
  } catch (...) {
    return false;  // not back yet (or held by someone else): the next try may find it
  }
  waiting_ = false;
  if (OnReopen) OnReopen();
  return true;
}

void TComPort::OnReadable() {
  const unsigned reading = opens_;
  serial::SerialPort::Reading r;
  try {
    r = port_.ReadAvailable();
  } catch (...) {
    r.hungUp = true;  // a device that fails to read is as good as gone
  }
  if (packet_ && !r.bytes.empty()) packet_->Feed(r.bytes);
  // A packet handler may have closed or reopened the port meanwhile: that port is not the one
  // that hung up.
  if (!r.hungUp || reading != opens_ || !port_.Connected()) return;
  // Stop watching at once: a hung-up descriptor is readable forever.
  Stop();
  waiting_ = true;
  if (packet_) packet_->splitter.Reset();  // a packet cut by the unplugging never completes
  if (OnHangUp) OnHangUp();
}

void TComPort::StoreSettings(const std::string& path) const { port_ini::Store(path, name, port_.settings); }

void TComPort::LoadSettings(const std::string& path) { port_ini::Load(path, name, port_.settings); }

}  // namespace morva::devices
