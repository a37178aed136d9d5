// The reader packet splitter against a plain model of its rules: the same packets whatever the
// start and end strings, however the stream is cut into reads, and none longer than the limit.
//
// Input: one byte of flags (bits 0-1: start string length, bits 2-3: end string length,
// bit 4: the stream repeated until it passes the packet limit), the start and end strings,
// then the stream. The reads' sizes come from the stream's own bytes.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/PacketSplitter.h"

namespace {

using morva::serial::PacketSplitter;

// What the splitter must deliver, found with plain searches.
std::vector<std::string> Model(const std::string& start, const std::string& end, std::string_view s) {
  std::vector<std::string> out;
  const size_t limit = PacketSplitter::kMaxPacket;
  auto emit = [&](size_t from, size_t to) {
    if (to - from <= limit) out.emplace_back(s.substr(from, to - from));
  };
  if (!start.empty() && !end.empty()) {
    size_t pos = 0;
    for (;;) {
      const size_t a = s.find(start, pos);
      if (a == std::string_view::npos) break;
      const size_t from = a + start.size();
      const size_t e = s.find(end, from);
      if (e == std::string_view::npos) break;
      emit(from, e);
      pos = e + end.size();
    }
  } else if (!start.empty()) {
    const size_t a = s.find(start);
    if (a == std::string_view::npos) return out;
    for (size_t from = a + start.size();;) {
      const size_t e = s.find(start, from);
      if (e == std::string_view::npos) break;
      emit(from, e);
      from = e + start.size();
    }
  } else if (!end.empty()) {
    for (size_t from = 0;;) {
      const size_t e = s.find(end, from);
      if (e == std::string_view::npos) break;
      emit(from, e);
      from = e + end.size();
    }
  }
  return out;
}

[[noreturn]] void Falha(const char* what) {
  std::fprintf(stderr, "packet_splitter: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const unsigned flags = data[0];
  const size_t ls = flags & 3, le = (flags >> 2) & 3;
  if (size < 1 + ls + le) return 0;
  const std::string start(in.substr(1, ls)), end(in.substr(1 + ls, le));
  std::string stream(in.substr(1 + ls + le));
  if ((flags & 0x10) && !stream.empty()) {
    const std::string once = stream;
    while (stream.size() <= PacketSplitter::kMaxPacket + 8) stream += once;
  }

  PacketSplitter splitter;
  splitter.SetStartString(start);
  splitter.SetEndString(end);
  std::vector<std::string> packets;
  for (size_t i = 0, k = 0; i < stream.size(); ++k) {
    // Reads of 1 to 16 bytes, or the whole rest when the byte says so.
    const unsigned char b = static_cast<unsigned char>(in[k % in.size()]);
    const size_t n = b >= 0xF0 ? stream.size() - i : 1 + b % 16;
    for (std::string& p : splitter.Feed(std::string_view(stream).substr(i, n))) packets.push_back(std::move(p));
    i += std::min(n, stream.size() - i);
    if (splitter.Pending() > PacketSplitter::kMaxPacket + end.size() + start.size()) Falha("holds too much");
  }

  if (start.empty() && end.empty()) {
    // Every read is a packet: together they are the stream.
    std::string all;
    for (const std::string& p : packets) {
      if (p.size() > PacketSplitter::kMaxPacket) Falha("packet over the limit");
      all += p;
    }
    if (all != stream) Falha("reads lost or changed");
    return 0;
  }
  if (packets != Model(start, end, stream)) Falha("packets differ from the model");
  return 0;
}
