/*
 * Turns a list of Code 128 values into one row of dark and light modules. SimboloCode128 validates
 * the list while summing the check value, then appends the pattern of each value, the check and
 * the stop through Acrescenta. Validation comes first because the values index the pattern table
 * directly.
 */
#include "platform/barcode/Code128.h"

#include <string>

#include "platform/core/MorvaError.h"

namespace morva::barcode {
namespace {

// Element widths (bar, space, bar, space, bar, space) of values 0..105, as the symbology
// defines them; every symbol is 11 modules.
constexpr const char* kPadroes[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};
// The stop pattern with its final bar: 13 modules.
constexpr const char* kParada = "2331112";

// Each digit is a run length, and colours alternate from dark: "212222" adds 2 dark, 1 light, 2
// dark, 2 light, 2 dark and 2 light modules, 11 in all.
void Acrescenta(std::vector<bool>& modulos, const char* larguras) {
  bool escuro = true;
  for (const char* p = larguras; *p; ++p, escuro = !escuro) modulos.insert(modulos.end(), static_cast<size_t>(*p - '0'), escuro);
}

}  // namespace

SimboloZint SimboloCode128(const std::vector<int>& valores) {
  // The empty test must come first, as the others read element 0.
  if (valores.empty() || valores[0] < 103 || valores[0] > 105)
    throw MorvaError("Code 128 sem código de início");
  // The start code counts once and each later value is multiplied by its position. For {104, 33}
  // the sum is 104 + 1 * 33 = 137, and 137 % 103 gives check value 34.
  long soma = valores[0];
  for (size_t i = 1; i < valores.size(); ++i) {
    if (valores[i] < 0 || valores[i] > 102) throw MorvaError("Valor de Code 128 fora da tabela: " + std::to_string(valores[i]));
    soma += static_cast<long>(i) * valores[i];
  }
  std::vector<bool> modulos;
  for (const int v : valores) Acrescenta(modulos, kPadroes[v]);
  Acrescenta(modulos, kPadroes[soma % 103]);
  Acrescenta(modulos, kParada);
  SimboloZint s;
  // With n values in the list the width is 11 * (n + 1) + 13, so 46 modules for {104, 33}.
  s.largura = static_cast<int>(modulos.size());
  s.linhas = 1;
  s.modulos = std::move(modulos);
  return s;
}

}  // namespace morva::barcode
