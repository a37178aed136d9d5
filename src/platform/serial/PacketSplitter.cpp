/*
 * Sets up the two delimiter matchers and the starting state that the templated Feed works from;
 * changing either string discards the packet under way.
 */
#include "platform/serial/PacketSplitter.h"

namespace morva::serial {

void PacketSplitter::Matcher::Set(std::string p) {
  pattern = std::move(p);
  fallback.assign(pattern.size(), 0);
  for (size_t i = 1, k = 0; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = fallback[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    // For "ABAB" the table is 0, 0, 1, 2: a mismatch after "ABA" resumes with "A" already matched.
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
  // Copied, since each view ends with its callback.
  Feed(bytes, [&packets](std::string_view p) { packets.emplace_back(p); });
  return packets;
}

}  // namespace morva::serial
