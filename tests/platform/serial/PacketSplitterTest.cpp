/*
 * Feeds a byte stream to the packet splitter in chunks and checks which packets come out. The
 * start and end strings are set first, and either may be left out, which changes what counts as a
 * packet. The splitter keeps unfinished input between calls to Feed, so the tests cut streams at
 * awkward places and compare the results. They also check through Pending that this held input
 * stays bounded when a packet is too long or never ends.
 */
#include <gtest/gtest.h>

#include "platform/serial/PacketSplitter.h"

namespace morva::serial {
namespace {

using Packets = std::vector<std::string>;

// Collects the packets of successive reads in order. The splitter keeps its state between them, so
// a packet begun in one chunk may come out with a later one.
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
  // Control characters are written as separate literals because a hex escape would swallow the
  // digits after it. Strings with a NUL inside are given an explicit length, since a plain literal
  // would be cut at the NUL: the noise case counts 13 bytes up to and including the carriage
  // return.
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
    // A new splitter for each case, so that input left unfinished, such as the C after the last
    // "#" in the case without an end string, does not leak into the next.
    PacketSplitter s;
    s.SetStartString(c.start);
    s.SetEndString(c.end);
    EXPECT_EQ(FeedAll(s, c.chunks), c.packets) << c.what;
  }
}

TEST(PacketSplitter, TheSameStreamGivesTheSamePacketsHoweverItIsCut) {
  struct Case { std::string start, end, stream; };
  const Case cases[] = {
      {"\x02", "\x03", "lixo\x02" "0105310000123456\x03\x02\x03\x02" "F3\x03zz\x02" "A\x02" "B\x03"},
      {"<<", ">>\r\n", "<<<A>>\r\n<<B>\r\n>>\r\n<<<<>>\r\n>>\r\n"},
      {"", "\r\n", "A\r\n\r\nB\r\r\nC\n\r\n"},
      {"aab", "", "aaabaaabxaabaab"},
      {"ab", "ab", "xabcabcababab"},
  };
  for (const Case& c : cases) {
    PacketSplitter whole;
    whole.SetStartString(c.start);
    whole.SetEndString(c.end);
    // The whole stream in a single read is the reference for the cut versions.
    const Packets expected = whole.Feed(c.stream);
    // Guards the comparison below, which would prove nothing if both sides were empty.
    EXPECT_FALSE(expected.empty()) << c.stream;
    // Size 1 cuts inside every multi-character delimiter; the others shift the cuts along the
    // stream. The 15 characters of "aaabaaabxaabaab" in sevens arrive as 7, 7 and 1.
    for (size_t size : {1, 2, 3, 7}) {
      PacketSplitter cut;
      cut.SetStartString(c.start);
      cut.SetEndString(c.end);
      std::vector<std::string> chunks;
      for (size_t i = 0; i < c.stream.size(); i += size) chunks.push_back(c.stream.substr(i, size));
      EXPECT_EQ(FeedAll(cut, chunks), expected) << c.stream << " in chunks of " << size;
    }
  }
}

// An over-long packet is never delivered, not even in part: the rest of its line is dropped up
// to the next delimiter (the end string, or the start string when there is no end string), and
// the stream goes on from there.
TEST(PacketSplitter, AnOverLongPacketIsDroppedUpToTheNextDelimiter) {
  const size_t cap = PacketSplitter::kMaxPacket;
  // One byte over the cap is the shortest line that must be dropped.
  const std::string longLine(cap + 1, 'x');
  struct Case {
    const char* what;
    std::string start, end;
    std::vector<std::string> chunks;
    Packets packets;
  };
  const Case cases[] = {
      {"start and end, in one read", "\x02", "\x03", {"\x02" + longLine + "\x03\x02OK\x03"}, {"OK"}},
      {"start and end, over many reads", "\x02", "\x03",
       {"\x02" + longLine.substr(0, 1000), longLine.substr(1000), "\x02" "cauda\x03", "\x02OK\x03"}, {"OK"}},
      {"end only: the tail of the line is no reading", "", "\r\n",
       {longLine.substr(0, 4096), longLine.substr(4096) + "cauda", "\r", "\nOK\r\n"}, {"OK"}},
      {"end only, a multi-byte end split at the cap", "", "\r\n",
       {std::string(cap, 'y') + "\r", "\n" + std::string(cap, 'z') + "\r\n"},
       {std::string(cap, 'y'), std::string(cap, 'z')}},
      {"start only: dropped up to the next start", "#", "", {"#" + longLine + "#A#", "B#"}, {"A", "B"}},
      {"exactly the cap is still a packet", "#", "\r", {"#" + std::string(cap, 'c') + "\r"}, {std::string(cap, 'c')}},
  };
  for (const Case& c : cases) {
    PacketSplitter s;
    s.SetStartString(c.start);
    s.SetEndString(c.end);
    const Packets got = FeedAll(s, c.chunks);
    // Stops here on a different count, because the loop below indexes both lists.
    ASSERT_EQ(got.size(), c.packets.size()) << c.what;
    // A plain truth check, so that a failure does not print packets as long as the cap.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == c.packets[i]) << c.what << " packet " << i;
    // The allowance beyond the cap is for an end string: a packet of exactly the cap may be
    // waiting with part of its "\r\n" already received, and it must not be dropped before the rest
    // arrives.
    EXPECT_LE(s.Pending(), cap + c.end.size()) << c.what;
  }
}

TEST(PacketSplitter, AStreamThatNeverEndsAPacketStaysBounded) {
  PacketSplitter s;
  s.SetStartString("#");
  s.SetEndString("\r");
  EXPECT_TRUE(s.Feed("#" + std::string(1 << 20, 'x')).empty());
  EXPECT_LE(s.Pending(), PacketSplitter::kMaxPacket);
  // Another 409,600 bytes of the same unfinished line: they must be discarded as they come, not
  // stored.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(s.Feed(std::string(4096, 'y')).empty());
  EXPECT_LE(s.Pending(), PacketSplitter::kMaxPacket);
  // The start string inside the dropped line does not begin a packet. With an end string set, the
  // splitter resumes after that end, so X is lost with the rest.
  EXPECT_TRUE(s.Feed("#X\r").empty());  // the end of the over-long line
  EXPECT_EQ(s.Feed("#OK\r"), Packets{"OK"});
  // Without a start string in sight nothing is held, yet a start string split across reads
  // is still found.
  PacketSplitter t;
  t.SetStartString("<<");
  t.SetEndString(">>");
  EXPECT_TRUE(t.Feed(std::string(100000, 'z') + "<").empty());
  // Of all that noise the last "<" alone could still begin a start string, so one byte is enough
  // to hold.
  EXPECT_LE(t.Pending(), 1u);
  EXPECT_EQ(t.Feed("<A>>"), Packets{"A"});
}

TEST(PacketSplitter, WithoutStringsEveryChunkIsAPacketNoLongerThanTheCap) {
  PacketSplitter s;
  std::string burst(2 * PacketSplitter::kMaxPacket + 10, 'b');
  // A different byte just past the first cap's worth of data, so that pieces joined in the wrong
  // order would not equal the burst.
  burst[PacketSplitter::kMaxPacket] = 'c';
  const Packets packets = s.Feed(burst);
  std::string joined;
  for (const std::string& p : packets) {
    EXPECT_LE(p.size(), PacketSplitter::kMaxPacket);
    joined += p;
  }
  // Two full caps and 10 bytes cannot fit in fewer than three packets.
  EXPECT_EQ(packets.size(), 3u);
  EXPECT_TRUE(joined == burst);
}

}  // namespace
}  // namespace morva::serial
