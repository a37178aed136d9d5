#pragma once

#include <string>
#include <vector>

namespace morva::serial {

// Cuts a byte stream into packets: the text between a start string and an end string, both
// excluded. Bytes before a start string are dropped. With no start string a packet is what
// comes before each end string; with no end string, what lies between two start strings; with
// neither, every chunk received is a packet. A packet never grows past kMaxPending bytes: an
// unfinished packet that long is dropped and the search starts again.
class PacketSplitter {
 public:
  static constexpr size_t kMaxPending = 64 * 1024;

  void SetStartString(std::string s) { start_ = std::move(s); }
  void SetEndString(std::string s) { end_ = std::move(s); }
  const std::string& StartString() const { return start_; }
  const std::string& EndString() const { return end_; }
  void Reset() { pending_.clear(); }
  size_t Pending() const { return pending_.size(); }

  // The packets completed by these bytes, in order.
  std::vector<std::string> Feed(const std::string& bytes);

 private:
  std::string start_, end_, pending_;
};

}  // namespace morva::serial
