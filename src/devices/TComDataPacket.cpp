/*
 * Cuts received bytes into packets, which are dropped while OnPacket is unset.
 */
#include "devices/TComDataPacket.h"

namespace morva::devices {

void TComDataPacket::Feed(const std::string& bytes) {
  for (const std::string& packet : splitter.Feed(bytes))
    if (OnPacket) OnPacket(packet);
}

}  // namespace morva::devices
