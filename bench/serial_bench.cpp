// The readers' packet splitter: bytes per second when a port delivers one byte per read (a slow
// line, or a reader that writes byte by byte), in 64 KiB bursts and in one 1 MiB burst. Each
// byte is looked at a bounded number of times however the stream is cut, so the rates stay
// close; what one byte per call adds is the call itself, which shows most where a burst does
// least per byte (a line being dropped).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "platform/serial/PacketSplitter.h"

namespace {

using morva::serial::PacketSplitter;

constexpr size_t kStreamSize = 1 << 20;

enum Stream { kLeituras, kSoFim, kLinhaSemFim };

// kLeituras: ear tags between STX and ETX with a little noise between them; kSoFim: RFID lines
// ending in CR LF, no start string; kLinhaSemFim: a CR LF line that never ends (a reader gone
// mad), the worst case for a splitter that re-scans what it holds.
std::string MakeStream(Stream kind) {
  std::string s;
  s.reserve(kStreamSize + 64);
  long n = 0;
  while (s.size() < kStreamSize) {
    const std::string number = std::to_string(105310000000000 + n++);
    switch (kind) {
      case kLeituras: s += "\x02" + number + "\x03" "\r\n"; break;
      case kLinhaSemFim: s += number; break;
      case kSoFim: s += "982" + number + "\r\n"; break;
    }
  }
  s.resize(kStreamSize);
  return s;
}

const char* Label(Stream kind) {
  return kind == kLeituras ? "leituras STX/ETX" : kind == kSoFim ? "linhas CR LF" : "linha sem fim";
}

// A splitter with the delimiters of the stream's kind.
PacketSplitter Splitter(Stream kind) {
  PacketSplitter s;
  s.SetStartString(kind == kLeituras ? "\x02" : "");
  s.SetEndString(kind == kLeituras ? "\x03" : "\r\n");
  return s;
}

// The splitter's own work: each packet handed over as a view, nothing allocated per call.
void BM_PacketSplitter(benchmark::State& state) {
  const auto kind = static_cast<Stream>(state.range(0));
  const auto chunk = static_cast<size_t>(state.range(1));
  const std::string stream = MakeStream(kind);
  const std::string_view bytes(stream);
  size_t packets = 0;
  for (auto _ : state) {
    PacketSplitter s = Splitter(kind);
    for (size_t i = 0; i < bytes.size(); i += chunk) s.Feed(bytes.substr(i, chunk), [&packets](std::string_view) { ++packets; });
    benchmark::DoNotOptimize(packets);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.SetLabel(Label(kind));
}
BENCHMARK(BM_PacketSplitter)
    ->ArgNames({"stream", "chunk"})
    ->ArgsProduct({{kLeituras, kSoFim, kLinhaSemFim}, {1, 64 * 1024, 1 << 20}})
    ->Unit(benchmark::kMillisecond);

// As the reader's packet component calls it: the packets of each read copied out into a list
// before any of them is handled.
void BM_PacketSplitterList(benchmark::State& state) {
  const auto kind = static_cast<Stream>(state.range(0));
  const auto chunk = static_cast<size_t>(state.range(1));
  const std::string stream = MakeStream(kind);
  const std::string_view bytes(stream);
  size_t packets = 0;
  for (auto _ : state) {
    PacketSplitter s = Splitter(kind);
    for (size_t i = 0; i < bytes.size(); i += chunk) packets += s.Feed(bytes.substr(i, chunk)).size();
    benchmark::DoNotOptimize(packets);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.SetLabel(Label(kind));
}
BENCHMARK(BM_PacketSplitterList)
    ->ArgNames({"stream", "chunk"})
    ->ArgsProduct({{kLeituras, kSoFim, kLinhaSemFim}, {1, 64 * 1024}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
