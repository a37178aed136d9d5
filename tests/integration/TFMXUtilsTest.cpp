#include <gtest/gtest.h>

#include "integration/JsonTexto.h"
#include "integration/TFMXUtils.h"
#include "platform/core/MorvaError.h"

namespace morva {
namespace {

TEST(TFMXUtils, StringToHexWritesEachCodeUnit) {
  EXPECT_EQ(TFMXUtils::StringToHex(""), "");
  EXPECT_EQ(TFMXUtils::StringToHex("A\n"), "410A");
  // Digits are not padded to four: é gives E9 and € gives 20AC, so the joined text does not show
  // where a character ends.
  EXPECT_EQ(TFMXUtils::StringToHex("é€"), "E920AC");
  EXPECT_EQ(TFMXUtils::StringToHex(std::string("\0", 1)), "00");
}

TEST(TFMXUtils, HexToStringDropsTheFirstCharacterAndKeepsAHundred) {
  EXPECT_EQ(TFMXUtils::HexToString("0041"), "A");
  EXPECT_EQ(TFMXUtils::HexToString("00E9"), "é");
  EXPECT_EQ(TFMXUtils::HexToString("41"), "");
  EXPECT_EQ(TFMXUtils::HexToString(""), "");
  std::string hex = "00";
  for (int i = 0; i < 150; ++i) hex += "41";
  // The leading 00 is dropped and 150 pairs follow, of which 100 come out.
  EXPECT_EQ(TFMXUtils::HexToString(hex), std::string(100, 'A'));
  EXPECT_THROW(TFMXUtils::HexToString("00ZZ"), MorvaError);
}

TEST(TFMXUtils, ReplaceHexToStringTurnsEscapesBackIntoCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(Lote\u002012)", "Lote 12"},
      {R"(\u00E9\u00E9)", "éé"},
      {R"({"faz_nome":"S\u00EDtio\u0020S\u00E3o\u0020Jos\u00E9"})",
       R"({"faz_nome":"Sítio São José"})"},
      {"sem escapes", "sem escapes"},
      {R"(fim\u)", "fim"},
      {R"(curto\u41)", "curto"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TFMXUtils::ReplaceHexToString(in), out) << in;
  // What the writer escapes comes back as the Latin-1 text it was.
  const std::string text = "Fazenda Boa Vista, nº 12 - MG/ação";
  EXPECT_EQ(TFMXUtils::ReplaceHexToString(EscreveJSON(Json(text))), "\"" + text + "\"");
  EXPECT_THROW(TFMXUtils::ReplaceHexToString(R"(\uZZZZ)"), MorvaError);
}

TEST(TFMXUtils, ReplaceCommaTextAndRemoveAcento) {
  EXPECT_EQ(TFMXUtils::ReplaceCommaText(R"(["1","2"])"), "[1,2]");
  EXPECT_EQ(TFMXUtils::RemoveAcento("Açougue São João – Ü"), "Acougue Sao Joao ? U");
}

}  // namespace
}  // namespace morva
