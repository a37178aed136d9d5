/*
 * Pins the exact text EscreveJSON produces and which input LeJSON accepts or refuses. Values are
 * compared with golden texts, fractions also straight from FormataFracionario, and parsed
 * documents are read back through MembroJSON and TextoMembroJSON. Refusals surface as MorvaError,
 * and two tests check its message too. Each test builds its own values, so none depends on another
 * having run.
 */
#include <gtest/gtest.h>

#include <limits>

#include "integration/JsonTexto.h"
#include "platform/core/MorvaError.h"

namespace morva {
namespace {

TEST(EscreveJSON, GoldenTexts) {
  struct Case { const char* what; Json value; const char* text; };
  // Halves round on the decimal digits, not on the stored binary value: 2.675 is held as slightly
  // less than that, so printf-style formatting would give 2.67 where 2.68 is expected. A negative
  // that rounds to zero loses its sign.
  const Case cases[] = {
      {"blank", "Lote 12", R"("Lote\u002012")"},
      {"latin-1 letter", "é", R"("\u00E9")"},
      {"astral as two code units", "\xF0\x9F\x90\x82", R"("\uD83D\uDC02")"},
      {"symbol above 255", "€", R"("\u20AC")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls and DEL", std::string("\x01\x1f\x7f\0", 4), R"("\u0001\u001F\u007F\u0000")"},
      {"characters as they are", "!$'()*-._@09AZaz", R"("!$'()*-._@09AZaz")"},
      {"other punctuation", "#%&+,:;=>?[]^`{|}~", R"("\u0023\u0025\u0026\u002B\u002C\u003A\u003B\u003D\u003E\u003F\u005B\u005D\u005E\u0060\u007B\u007C\u007D\u007E")"},
      {"slash after <", "</a>/", R"("\u003C\/a\u003E\u002F")"},
      {"slash alone", "12/05", R"("12\u002F05")"},
      {"invalid utf-8", "a\xff", R"("a\uFFFD")"},
      {"empty string", "", R"("")"},
      {"integer", 12, "12"},
      {"negative integer", -7, "-7"},
      {"fraction rounded", 450.456, R"("450.46")"},
      {"fraction padded", 0.5, R"("0.50")"},
      {"whole float", 12.0, R"("12.00")"},
      {"decimal half up", 2.675, R"("2.68")"},
      {"carry", 9.995, R"("10.00")"},
      {"negative", -1.005, R"("-1.01")"},
      {"negative to zero", -0.004, R"("0.00")"},
      {"large", 1234567.891, R"("1234567.89")"},
      {"true", true, "true"},
      {"false", false, "false"},
      {"null", nullptr, "null"},
      {"empty object", Json::object(), "{}"},
      {"empty array", Json::array(), "[]"},
      {"nested in order", Json::parse(R"({"z":1,"a":[1,"x y",{"in dt":null}],"m":{}})"),
       R"({"z":1,"a":[1,"x\u0020y",{"in\u0020dt":null}],"m":{}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscreveJSON(c.value), c.text) << c.what;
}

TEST(EscreveJSON, FractionsOfAnyMagnitudeKeepEveryDigit) {
  // The double nearest to 1e100 is not exactly that power of ten; the expected text is the short
  // decimal form padded with zeros, not the exact binary expansion.
  const std::string e100 = "1" + std::string(100, '0') + ".00";
  const std::pair<double, std::string> cases[] = {
      {1e100, e100}, {-1e100, "-" + e100}, {1e-70, "0.00"}, {-1e-70, "0.00"},
      {5e-324, "0.00"}, {0.005, "0.01"}, {1e22, "1" + std::string(22, '0') + ".00"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(FormataFracionario(value), text) << value;
    EXPECT_EQ(EscreveJSON(Json(value)), "\"" + text + "\"") << value;
  }
  const std::string max = FormataFracionario(std::numeric_limits<double>::max());
  // The largest double is about 1.797e308, so 309 integer digits, plus the point and two decimals.
  EXPECT_EQ(max.size(), 309u + 3u);
  EXPECT_EQ(max.substr(0, 6), "179769");
}

TEST(EscreveJSON, InfinityAndNaNAreNullInMessagesAndRefusedAsText) {
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    // Formatting alone has no null to fall back on, so it throws; the two callers below turn the
    // same value into null.
    EXPECT_THROW(FormataFracionario(bad), MorvaError);
    EXPECT_EQ(EscreveJSON(Json::array({bad, 1})), "[null,1]");
    EXPECT_TRUE(TextoJSON(Json(bad)).IsNull());
  }
}

// Aninhado(3) gives [[[1]]].
std::string Aninhado(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The object around the token uses up one level, so with the 64 named in the message, 63 arrays
// inside it pass and 64 fail.
TEST(LeituraJSON, NestingIsBoundedOnReadAndWrite) {
  // At the limit: read, written back and taken as text.
  const Json ok = LeJSON(R"({"token":)" + Aninhado(kProfundidadeMaximaJSON - 1) + "}");
  EXPECT_EQ(TextoMembroJSON(ok, "token").ToText(), Aninhado(kProfundidadeMaximaJSON - 1));
  // One deeper, and a hostile 80 KB answer: refused with a clear text, no crash.
  for (const std::string& deep : {R"({"token":)" + Aninhado(kProfundidadeMaximaJSON) + "}",
                                  R"({"token":)" + Aninhado(40000) + "}"}) {
    try {
      LeJSON(deep);
      FAIL() << deep.size();
    } catch (const MorvaError& e) {
      EXPECT_STREQ(e.what(), "JSON com mais de 64 níveis de aninhamento");
    }
  }
  // Brackets inside strings are text, not nesting.
  EXPECT_NO_THROW(LeJSON(R"({"msg":")" + std::string(1000, '[') + R"(\"["})"));
  // A value built in code deeper than the limit is refused by the writer instead of
  // overflowing the stack.
  Json deep = 1;
  // The move hands the nest on; copying it each round would cost time proportional to its depth.
  for (int i = 0; i < 100000; ++i) deep = Json::array({std::move(deep)});
  EXPECT_THROW(EscreveJSON(deep), MorvaError);
}

TEST(PoeMembro, ReplacesAnExistingNameInPlaceWithoutRegardToCase) {
  Json obj = Json::object();
  PoeMembro(obj, "nr_op", "1");
  PoeMembro(obj, "qtde", 2);
  // Matches nr_op despite the case: the value changes, but the first spelling and position stay.
  PoeMembro(obj, "NR_OP", "3");
  EXPECT_EQ(EscreveJSON(obj), R"({"nr_op":"3","qtde":2})");
}

TEST(LeituraJSON, TextFormOfMembers) {
  const Json obj = LeJSON(
      R"({"s":"Lote 12","i":42,"u":18446744073709551615,"f":450.456,"t":true,"n":null,)"
      R"("o":{"a":"b c"},"l":[1,2.5]})");
  struct Case { const char* name; const char* text; };
  // Only a string member comes out bare; a fraction keeps the quotes the writer gives it. The
  // value of u is the largest unsigned 64-bit integer, which a signed integer or a double would
  // not preserve.
  const Case cases[] = {{"s", "Lote 12"}, {"i", "42"}, {"u", "18446744073709551615"},
                        {"f", "\"450.46\""}, {"t", "true"}, {"o", R"({"a":"b\u0020c"})"},
                        {"l", R"([1,"2.50"])"}};
  for (const Case& c : cases) EXPECT_EQ(TextoMembroJSON(obj, c.name).ToText(), c.text) << c.name;
  EXPECT_TRUE(TextoMembroJSON(obj, "n").IsNull());
}

TEST(LeituraJSON, MissingMemberAndBadTextFail) {
  const Json obj = LeJSON(R"({"token":"x"})");
  try {
    // Unlike PoeMembro, lookup is case-sensitive, so Token does not find token.
    MembroJSON(obj, "Token");
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_STREQ(e.what(), "Value 'Token' not found");
  }
  EXPECT_THROW(MembroJSON(LeJSON("[1]"), "token"), MorvaError);
  for (const char* bad : {"", "<html>erro</html>", "{\"a\":", "\"\xff\""})
    EXPECT_THROW(LeJSON(bad), MorvaError) << bad;
}

}  // namespace
}  // namespace morva
