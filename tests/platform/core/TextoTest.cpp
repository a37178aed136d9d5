#include <gtest/gtest.h>

#include "platform/core/Texto.h"
#include "platform/core/Utf8.h"

namespace morva {
namespace {

TEST(Texto, TrimRemovesBlanksAndControlsAtBothEndsOnly) {
  struct Case { std::string in, trim, left, right; };
  const Case cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {" \t\r\n abc \x01\x1f", "abc", "abc \x01\x1f", " \t\r\n abc"},
      {"a b", "a b", "a b", "a b"},
      {"\x7f" "x", "\x7f" "x", "\x7f" "x", "\x7f" "x"},  // DEL is no control for trimming
      {" ção ", "ção", "ção ", " ção"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in), c.trim) << c.in;
    EXPECT_EQ(TrimLeft(c.in), c.left) << c.in;
    EXPECT_EQ(TrimRight(c.in), c.right) << c.in;
  }
}

TEST(Texto, UpperCasing) {
  struct Case { std::string in, ascii, locale, lower; };
  const Case cases[] = {
      {"brinco 12", "BRINCO 12", "BRINCO 12", "brinco 12"},
      {"ação é ímpar", "AçãO é íMPAR", "AÇÃO É ÍMPAR", "ação é ímpar"},
      {"ÍMPAR", "ÍMPAR", "ÍMPAR", "ímpar"},
      {"õüñ ÿ", "õüñ ÿ", "ÕÜÑ Ÿ", "õüñ ÿ"},
      {"ß÷×", "ß÷×", "ß÷×", "ß÷×"},
      {"łŁ ıi", "łŁ ıI", "ŁŁ II", "łł ii"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperAscii(c.in), c.ascii) << c.in;
    EXPECT_EQ(UpperLocale(c.in), c.locale) << c.in;
    EXPECT_EQ(LowerLocale(c.locale), c.lower) << c.in;
  }
}

TEST(Texto, UpperLocaleSurvivesInvalidUtf8) {
  EXPECT_EQ(UpperLocale("a\xff" "b"), "A\xEF\xBF\xBD" "B");
}

TEST(Texto, ContemNaoNumerico) {
  const std::pair<const char*, bool> cases[] = {
      {"", false}, {"0123", false}, {"12 3", true}, {"1A", true}, {"-1", true}, {"1.0", true}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(ContemNaoNumerico(text), expected) << text;
}

TEST(Texto, SameTextIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(SameText("Data_Abate", "DATA_ABATE"));
  EXPECT_FALSE(SameText("DATA_ABATE", "DATA_ABAT"));
  EXPECT_FALSE(SameText("é", "É"));
}

TEST(Texto, FoldToAscii) {
  EXPECT_EQ(FoldToAscii("Ação Pecuária Ñandú Œuvre €5"), "Acao Pecuaria Nandu ?uvre ?5");
}

TEST(Utf8, RoundTripsThroughUtf16IncludingAstral) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x90\x82z";  // a é 🐂 z
  const std::u16string units = utf8::ToUtf16(text);
  ASSERT_EQ(units.size(), 5u);
  EXPECT_EQ(units[2], 0xD83D);
  EXPECT_EQ(units[3], 0xDC02);
  EXPECT_EQ(utf8::FromUtf16(units), text);
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  const struct { std::string in; size_t codePoints; } cases[] = {
      {"\xC3", 1}, {"\xC0\xAF", 2}, {"\xED\xA0\x80", 3}, {"\xF4\x90\x80\x80", 4}, {"ok", 2}};
  for (const auto& c : cases) {
    const std::u32string cps = utf8::Decode(c.in);
    EXPECT_EQ(cps.size(), c.codePoints);
    EXPECT_EQ(utf8::IsValid(c.in), c.in == "ok");
  }
  EXPECT_EQ(utf8::FromUtf16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace morva
