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

// What a text column takes: the text whole, but never a raw NUL nor bytes that are no UTF-8.
TEST(TextoGuardavel, KeepsTheTextWholeWithoutNulOrInvalidBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"Recebido: ç\r\n\t\x1B", "Recebido: ç\r\n\t\x1B"},
      {std::string("a\0b\0", 4), "a\\u0000b\\u0000"},
      {std::string("\0\0", 2), "\\u0000\\u0000"},
      {"a\\u0000b", "a\\u0000b"},
      {"ab\xff\xfe", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("\xc3\0", 2), "\xEF\xBF\xBD\\u0000"},
      {"", ""},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(TextoGuardavel(text), kept);
  EXPECT_EQ(TextoGuardavel(std::string(1 << 20, 'x')).size(), 1u << 20);
}

// A database's error as a person reads it on the terminal: its lines kept, a long text cut
// after a whole word.
TEST(TextoExibido, ADatabaseErrorKeepsItsLinesAndWholeWords) {
  const std::string erro =
      "ERROR:  duplicate key value violates unique constraint \"registro_abate_uk\"\r\nDETAIL:  Key (data_abate)=(x) "
      "already exists.\n\x1B[2J";
  EXPECT_EQ(TextoExibidoEmLinhas(erro),
            "ERROR:  duplicate key value violates unique constraint \"registro_abate_uk\"\nDETAIL:  Key (data_abate)=(x) "
            "already exists.\n\\x1B[2J");
  const std::string frase = "o servidor recusou a conexão porque a senha do usuário linha02 não confere";
  for (const auto& exibe : {TextoExibido(frase, 30), TextoExibidoEmLinhas(frase, 30)})
    EXPECT_EQ(exibe, "o servidor recusou a conexão… (mais 46 caracteres)");
  // A single word longer than the cut is cut where it must be.
  EXPECT_EQ(TextoExibido(std::string(100, 'x'), 50), std::string(50, 'x') + "… (mais 50 caracteres)");
}

}  // namespace
}  // namespace morva
