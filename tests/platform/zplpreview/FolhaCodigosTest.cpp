/*
 * Renders a sheet of barcodes to PDF and scans the pages back, so that what is checked is what a
 * reader would see. The codes expected are collected while the sheet is built and compared with
 * those read as sorted lists. A code that does not fit its column must raise an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/barcodesheet/FolhaCodigos.h"
#include "platform/core/MorvaError.h"
#include "tests/support/LeituraCodigos.h"

namespace morva::barcodesheet {
namespace {

// The temporary stream closes before the path is returned, so the scanner finds a complete file.
std::string Grava(const std::string& nome, const std::string& pdf) {
  const std::string caminho = testing::TempDir() + "/" + nome;
  std::ofstream(caminho, std::ios::binary) << pdf;
  return caminho;
}

TEST(FolhaCodigos, EveryCodeOfEveryPageReadsBackExactly) {
  FolhaCodigos folha{"Comandos", "Frigorífico - 15/12/2026", {}};
  std::vector<std::string> esperados;
  // Enough codes for more than one page, some long, some with accents in their captions.
  for (int s = 0; s < 4; ++s) {
    SecaoFolha secao{"Seção " + std::to_string(s), {}};
    for (int i = 0; i < 14; ++i) {
      // The section's number times 100 keeps all 56 codes distinct: section 3, item 5 gives
      // "DMMOTIVO-LONGO-305".
      const std::string codigo = (s == 3 ? "DMMOTIVO-LONGO-" : "C") + std::to_string(s * 100 + i);
      secao.codigos.push_back({codigo, "Legenda ção " + std::to_string(i)});
      esperados.push_back(codigo);
    }
    folha.secoes.push_back(secao);
  }
  const std::string pdf = Grava("folha.pdf", FolhaPdf(folha));
  EXPECT_GE(test::PaginasPdf(pdf, 50).size(), 2u);
  std::vector<std::string> lidos;
  for (const test::CodigoLido& c : test::LeCodigosPdf(pdf)) {
    EXPECT_EQ(c.formato, "Code128");
    lidos.push_back(c.texto);
  }
  // The scanner need not find codes in the order they were laid out. Sorting removes that
  // difference, while a missing, extra or repeated code still shows.
  std::sort(lidos.begin(), lidos.end());
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(lidos, esperados);
}

TEST(FolhaCodigos, ACodeTooLongForAColumnIsRefused) {
  const FolhaCodigos folha{"T", "S", {{"Seção", {{std::string(80, 'A'), "longo"}}}}};
  EXPECT_THROW(FolhaPdf(folha), MorvaError);
}

}  // namespace
}  // namespace morva::barcodesheet
