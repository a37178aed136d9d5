#include <gtest/gtest.h>

#include "platform/serial/PacketSplitter.h"

namespace morva::serial {
namespace {

using Packets = std::vector<std::string>;

Packets FeedAll(PacketSplitter& s, const std::vector<std::string>& chunks) {
  Packets out;
  for (const std::string& c : chunks)
    for (std::string& p : s.Feed(c)) out.push_back(std::move(p));
  return out;
}

TEST(PacketSplitter, CutsByStartAndEndStrings) {
  struct Case {
    const char* what;
    std::string start, end;
    std::vector<std::string> chunks;
    Packets packets;
  };
  const Case cases[] = {
      {"one packet per write", "\x02", "\x03", {"\x02" "0105310000123456\x03", "\x02" "X1\x03"},
       {"0105310000123456", "X1"}},
      {"packets joined in one write", "\x02", "\x03", {"\x02" "A\x03\x02" "B\x03\x02" "C\x03"}, {"A", "B", "C"}},
      {"a packet split over many writes", "\x02", "\x03", {"\x02" "01", "0531", "00001234", "56\x03"},
       {"0105310000123456"}},
      {"multi-character strings split across writes", "<<", ">>\r\n", {"<", "<ABC>", ">\r", "\n<<D>>\r\n"},
       {"ABC", "D"}},
      {"noise before the start string is dropped", "#", "\r", {std::string("lixo\x01\0xx#123\r", 13)}, {"123"}},
      {"no start string: what comes before each end", "", "\r\n", {"982000000000001\r\n98200", "0000000002\r\n"},
       {"982000000000001", "982000000000002"}},
      {"no end string: between two start strings", "#", "", {"#A#B", "#C"}, {"A", "B"}},
      {"neither: every chunk", "", "", {"abc", "", "de"}, {"abc", "de"}},
      {"binary bytes and NULs pass", "S", "E", {std::string("S\x00\xff\x80", 4) + "E"},
       {std::string("\x00\xff\x80", 3)}},
  };
  for (const Case& c : cases) {
    PacketSplitter s;
    s.SetStartString(c.start);
    s.SetEndString(c.end);
    EXPECT_EQ(FeedAll(s, c.chunks), c.packets) << c.what;
  }
}

TEST(PacketSplitter, AStreamThatNeverEndsAPacketStaysBounded) {
  PacketSplitter s;
  s.SetStartString("#");
  s.SetEndString("\r");
  const std::string megabyte(1 << 20, 'x');
  EXPECT_TRUE(s.Feed("#" + megabyte).empty());
  EXPECT_LE(s.Pending(), PacketSplitter::kMaxPending);
  for (int i = 0; i < 100; ++i) s.Feed(std::string(4096, 'y'));
  EXPECT_LE(s.Pending(), PacketSplitter::kMaxPending);
  // The stream recovers at the next complete packet.
  EXPECT_EQ(s.Feed("#OK\r"), Packets{"OK"});
  // Without a start string in sight only a possible beginning of one is kept.
  PacketSplitter t;
  t.SetStartString("<<");
  t.SetEndString(">>");
  t.Feed(std::string(100000, 'z') + "<");
  EXPECT_EQ(t.Pending(), 1u);
  EXPECT_EQ(t.Feed("<A>>"), Packets{"A"});
}

}  // namespace
}  // namespace morva::serial
