#include "platform/serial/PacketSplitter.h"

namespace morva::serial {

void PacketSplitter::Matcher::Set(std::string p) {
  pattern = std::move(p);
  fallback.assign(pattern.size(), 0);
  for (size_t i = 1, k = 0; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = fallback[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    fallback[i] = k;
  }
  matched = 0;
}

void PacketSplitter::SetStartString(std::string s) {
  start_.Set(std::move(s));
  Reset();
}

void PacketSplitter::SetEndString(std::string s) {
  end_.Set(std::move(s));
  Reset();
}

void PacketSplitter::Reset() {
  packet_.clear();
  start_.matched = 0;
  end_.matched = 0;
  state_ = start_.pattern.empty() ? State::Collecting : State::Seeking;
}

std::vector<std::string> PacketSplitter::Feed(std::string_view bytes) {
  std::vector<std::string> packets;
  if (start_.pattern.empty() && end_.pattern.empty()) {
    for (size_t i = 0; i < bytes.size(); i += kMaxPacket) packets.emplace_back(bytes.substr(i, kMaxPacket));
    return packets;
  }
  Matcher& closing = end_.pattern.empty() ? start_ : end_;
  // Past this many bytes held, what is held has more than kMaxPacket bytes of packet (only a
  // part of the delimiter shorter than the whole can be among them).
  const size_t overLong = kMaxPacket + closing.pattern.size() - 1;
  // Once a packet is closed (delivered or dropped): look for a start string again, unless
  // there is none or it is the closing delimiter itself.
  const State afterClosing = start_.pattern.empty() || end_.pattern.empty() ? State::Collecting : State::Seeking;
  State state = state_;
  for (const char c : bytes) {
    switch (state) {
      case State::Seeking:
        if (start_.Step(c)) {
          packet_.clear();
          state = State::Collecting;
        }
        break;
      case State::Collecting:
        packet_.push_back(c);
        if (closing.Step(c)) {
          packets.emplace_back(packet_, 0, packet_.size() - closing.pattern.size());
          packet_.clear();
          state = afterClosing;
        } else if (packet_.size() > overLong) {
          packet_.clear();
          state = State::Dropping;
        }
        break;
      case State::Dropping:
        if (closing.Step(c)) state = afterClosing;
        break;
    }
  }
  state_ = state;
  return packets;
}

}  // namespace morva::serial
