#include "platform/serial/PacketSplitter.h"

namespace morva::serial {

std::vector<std::string> PacketSplitter::Feed(const std::string& bytes) {
  std::vector<std::string> packets;
  if (start_.empty() && end_.empty()) {
    if (!bytes.empty()) packets.push_back(bytes);
    return packets;
  }
  pending_ += bytes;
  for (;;) {
    size_t from = 0;
    if (!start_.empty()) {
      const size_t s = pending_.find(start_);
      if (s == std::string::npos) {
        // Keep only what could be the beginning of a start string split across reads.
        if (pending_.size() >= start_.size()) pending_.erase(0, pending_.size() - (start_.size() - 1));
        break;
      }
      pending_.erase(0, s);
      from = start_.size();
    }
    size_t e;
    if (!end_.empty()) {
      e = pending_.find(end_, from);
    } else {
      e = pending_.find(start_, from);  // a packet ends where the next one starts
    }
    if (e == std::string::npos) break;
    packets.push_back(pending_.substr(from, e - from));
    pending_.erase(0, end_.empty() ? e : e + end_.size());
  }
  if (pending_.size() > kMaxPending) pending_.clear();
  return packets;
}

}  // namespace morva::serial
