#include <gtest/gtest.h>

#include "platform/core/TextoExibido.h"

namespace morva {
namespace {

TEST(TextoExibido, ControlCharactersAreShownEscapedAndTheLengthIsBounded) {
  const std::pair<std::string, std::string> cases[] = {
      {"Falha: senha inválida", "Falha: senha inválida"},
      {"linha 1\r\nlinha 2\t!", "linha 1\\r\\nlinha 2\\t!"},
      {"\x1B]0;titulo\x07\x1B[2J", "\\x1B]0;titulo\\x07\\x1B[2J"},
      {std::string("a\0b", 3) + "\x7F", "a\\x00b\\x7F"},
      {"\xC2\x9B" "31m \xE2\x80\xAE" "gpj.exe", "\\u009B31m \\u202Egpj.exe"},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(TextoExibido(text), shown);
  EXPECT_EQ(TextoExibido(std::string(1000, 'x') , 300), std::string(300, 'x') + "… (mais 700 caracteres)");
  EXPECT_EQ(TextoExibido("ççç", 2), "çç… (mais 1 caractere)");
}

}  // namespace
}  // namespace morva
