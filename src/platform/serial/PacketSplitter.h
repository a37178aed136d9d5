#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morva::serial {

// Cuts a byte stream into packets: the text between a start string and an end string, both
// excluded. Bytes before a start string are dropped. With no start string a packet is what
// comes before each end string; with no end string, what lies between two start strings; with
// neither, every chunk received is a packet (cut into pieces of at most kMaxPacket bytes).
//
// The stream is read once, byte by byte, with no re-scan: how it is cut into reads changes
// neither the packets nor the work. No packet longer than kMaxPacket bytes is delivered: the
// rest of an over-long packet is dropped up to the next delimiter (the end string, or the start
// string when there is no end string) and the search goes on from there.
class PacketSplitter {
 public:
  static constexpr size_t kMaxPacket = 64 * 1024;

  // Changing a string starts the stream afresh (Reset).
  void SetStartString(std::string s);
  void SetEndString(std::string s);
  const std::string& StartString() const { return start_.pattern; }
  const std::string& EndString() const { return end_.pattern; }
  // Forgets the packet under way.
  void Reset();
  // Bytes held for the packet under way (at most kMaxPacket plus the end string).
  size_t Pending() const { return packet_.size(); }

  // The packets completed by these bytes, in order.
  std::vector<std::string> Feed(std::string_view bytes);
  // The same, each packet handed to onPacket(std::string_view) as it completes; the view is
  // valid until onPacket returns, and onPacket must not feed this splitter.
  template <typename OnPacket>
  void Feed(std::string_view bytes, OnPacket&& onPacket);

 private:
  // Finds a delimiter in a stream given byte by byte (Knuth-Morris-Pratt: amortised constant
  // work per byte, and a delimiter split across reads is still found).
  struct Matcher {
    std::string pattern;
    std::vector<size_t> fallback;  // for each prefix, its longest proper border
    size_t matched = 0;
    void Set(std::string p);
    // True when this byte completes the pattern; the next search starts after it.
    bool Step(char c) {
      while (matched > 0 && pattern[matched] != c) matched = fallback[matched - 1];
      if (pattern[matched] == c) ++matched;
      if (matched < pattern.size()) return false;
      matched = 0;
      return true;
    }
  };
  enum class State { Seeking, Collecting, Dropping };

  Matcher start_, end_;
  State state_ = State::Collecting;
  std::string packet_;
};

template <typename OnPacket>
void PacketSplitter::Feed(std::string_view bytes, OnPacket&& onPacket) {
  if (start_.pattern.empty() && end_.pattern.empty()) {
    for (size_t i = 0; i < bytes.size(); i += kMaxPacket) onPacket(bytes.substr(i, kMaxPacket));
    return;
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
          onPacket(std::string_view(packet_).substr(0, packet_.size() - closing.pattern.size()));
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
}

}  // namespace morva::serial
