#pragma once

#include <functional>
#include <string>

#include "platform/serial/PacketSplitter.h"

namespace morva::devices {

// The packet component bound to a port: cuts what the port receives into messages and hands
// each one, in order, to OnPacket.
class TComDataPacket {
 public:
  explicit TComDataPacket(std::string name) : name(std::move(name)) {}
  const std::string name;
  serial::PacketSplitter splitter;
  std::function<void(const std::string&)> OnPacket;

  void Feed(const std::string& bytes);
};

}  // namespace morva::devices
