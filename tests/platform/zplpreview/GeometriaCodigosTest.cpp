// Bars measured on the preview's picture against the symbology: Code 128 is 11 modules a
// symbol (start, data, check) plus a 13-module stop; ^BY gives the module in dots.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "platform/zplpreview/ZplPreview.h"
#include "tests/support/LeituraCodigos.h"

namespace morva::zplpreview {
namespace {

QImage Imagem(const PreviaEtiqueta& p) {
  QImage img;
  EXPECT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(p.png.data()), static_cast<int>(p.png.size()), "PNG"));
  return img.convertToFormat(QImage::Format_Grayscale8);
}

bool Escuro(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// The runs of one row (or column) of pixels: (dark, length), from the first dark pixel to the last.
std::vector<std::pair<bool, int>> Corridas(const QImage& img, bool linha, int fixo, bool invertido = false) {
  std::vector<bool> px;
  const int n = linha ? img.width() : img.height();
  for (int i = 0; i < n; ++i) px.push_back(linha ? Escuro(img, i, fixo) : Escuro(img, fixo, i));
  if (invertido) px = std::vector<bool>(px.rbegin(), px.rend());
  std::vector<std::pair<bool, int>> r;
  for (const bool d : px) {
    if (r.empty() && !d) continue;
    if (!r.empty() && r.back().first == d) ++r.back().second;
    else r.emplace_back(d, 1);
  }
  if (!r.empty() && !r.back().first) r.pop_back();
  return r;
}

int Largura(const std::vector<std::pair<bool, int>>& corridas) {
  int w = 0;
  for (const auto& c : corridas) w += c.second;
  return w;
}

// The first six elements in modules: the start code ("211412" A, "211214" B, "211232" C).
std::string Inicio(const std::vector<std::pair<bool, int>>& corridas, int modulo) {
  std::string r;
  for (size_t i = 0; i < 6 && i < corridas.size(); ++i) {
    if (corridas[i].second % modulo != 0) return "elemento de " + std::to_string(corridas[i].second) + " pontos";
    r += std::to_string(corridas[i].second / modulo);
  }
  return r;
}

const char* kInicioA = "211412";
const char* kInicioB = "211214";
const char* kInicioC = "211232";

struct Caso {
  const char* dados;
  char modo;            // ^BC's sixth parameter
  int simbolos;         // start + data values + check
  const char* inicio;   // start code's elements
  const char* lido;     // what a scanner reads ("": not read back here)
};

// Symbol counts worked out by hand from the packing rules of each mode.
const Caso kCasos[] = {
    {"12", 'N', 4, kInicioB, "12"},               // default: subset B, one symbol a digit
    {"12", 'A', 3, kInicioC, "12"},               // automatic: two digits alone in C
    {">;12", 'N', 3, kInicioC, "12"},             // start code C invoked
    {">:12", 'N', 4, kInicioB, "12"},             // start code B invoked
    {"123456", 'N', 8, kInicioB, "123456"},
    {"123456", 'A', 5, kInicioC, "123456"},
    {"12345", 'A', 6, kInicioB, "12345"},         // odd run: 1 in B, CODE C, 23, 45
    {"AB1234", 'A', 7, kInicioB, "AB1234"},       // A, B, CODE C, 12, 34
    {"AB123", 'A', 7, kInicioB, "AB123"},         // three digits stay in B
    {"AB>5123", 'N', 6, kInicioB, "AB12"},        // CODE C, 12; the lone 3 before the end is dropped
    {">;12>6AB", 'N', 6, kInicioC, "12AB"},       // 12, CODE B, A, B
    {">;12D34", 'N', 4, kInicioC, "1234"},        // a non-digit opening a pair is skipped: 12, 34
    {">;123D56", 'N', 4, kInicioC, "1256"},       // a non-digit closing a pair drops it: 12, 56
    {">93334", 'N', 4, kInicioA, "AB"},           // subset A: digit pairs are values (33 'A')
    {"SEQ-00123", 'N', 11, kInicioB, "SEQ-00123"},
    {"SEQ-00123", 'A', 10, kInicioB, "SEQ-00123"},  // S E Q - 0 CODE C 01 23
    {"0012345", 'U', 13, kInicioC, ""},           // FNC1 + 19 digits and their check digit, in pairs
    {"(01)0789123456789", 'D', 11, kInicioC, ""}, // FNC1 + 01 + 13 digits + check digit
};

// Module widths of ^BY at each resolution (the demo's layouts scale 2 dots at 203 dpi).
struct Impressao {
  int dpi, modulo;
};
const Impressao kImpressoes[] = {{203, 1}, {203, 2}, {203, 3}, {300, 3}, {300, 4}, {600, 6}};

TEST(GeometriaCodigos, Code128BarsAreTheModulesThePrinterPacks) {
  for (const Impressao& imp : kImpressoes) {
    for (const Caso& c : kCasos) {
      const int altura = imp.dpi / 4;
      const std::string programa = "^XA^PW" + std::to_string(imp.dpi * 4) + "^LL" + std::to_string(imp.dpi) +
                                   "^FO40,20^BY" + std::to_string(imp.modulo) + "^BCN," + std::to_string(altura) +
                                   ",N,N,N," + c.modo + "^FD" + c.dados + "^FS^XZ";
      SCOPED_TRACE(programa);
      const PreviaEtiqueta p = DesenhaZpl(programa, imp.dpi);
      ASSERT_TRUE(p.naoDesenhados.empty()) << p.naoDesenhados.front();
      const QImage img = Imagem(p);
      const auto corridas = Corridas(img, true, 20 + altura / 2);
      ASSERT_FALSE(corridas.empty());
      EXPECT_TRUE(Escuro(img, 40, 20 + altura / 2));  // the first bar at the field origin
      EXPECT_FALSE(Escuro(img, 39, 20 + altura / 2));
      EXPECT_EQ(Largura(corridas), (c.simbolos * 11 + 13) * imp.modulo);
      EXPECT_EQ(Inicio(corridas, imp.modulo), c.inicio);
      // Without an interpretation line nothing is drawn below the bars.
      EXPECT_TRUE(Corridas(img, true, 20 + altura + 1).empty());
      if (*c.lido && imp.modulo >= 2) {
        const auto lidos = test::LeCodigosPng(p.png, imp.dpi / 8);
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(lidos[0].texto, c.lido);
      }
    }
  }
}

// The fault seen on the demo's label: "12" at ^BY2 in the default mode is 114 dots wide on a
// Zebra (subset B), not the 92 of subset C.
TEST(GeometriaCodigos, TheDemosSequenceIsAsWideAsPrinted) {
  const QImage img = Imagem(DesenhaZpl("^XA^PW800^LL300^FO500,150^BY2^BCN,90,Y,N,N^FD12^FS^XZ", 203));
  EXPECT_EQ(Largura(Corridas(img, true, 195)), 114);
}

// Orientation: N left to right, R top to bottom, I right to left, B bottom to top; the bars'
// length along the other axis is the field's height.
TEST(GeometriaCodigos, OrientationTurnsTheBarsAroundTheFieldOrigin) {
  struct Caso {
    char orientacao;
    bool linha, invertido;
  };
  for (const Caso& o : {Caso{'N', true, false}, Caso{'R', false, false}, Caso{'I', true, true}, Caso{'B', false, true}}) {
    SCOPED_TRACE(o.orientacao);
    const std::string programa =
        std::string("^XA^PW600^LL600^BY2^FO100,100^BC") + o.orientacao + ",80,N,N,N^FD>;1234^FS^XZ";
    const QImage img = Imagem(DesenhaZpl(programa, 203));
    // Across the bars, 40 dots into the field's height.
    const auto corridas = Corridas(img, o.linha, 140, o.invertido);
    EXPECT_EQ(Largura(corridas), (4 * 11 + 13) * 2);
    EXPECT_EQ(Inicio(corridas, 2), kInicioC);
    // Along the start code's first bar: the field's height.
    const auto barra = Corridas(img, !o.linha, o.invertido ? 100 + 57 * 2 - 1 : 100);
    ASSERT_EQ(barra.size(), 1u);
    EXPECT_EQ(barra[0].second, 80);
  }
}

// The interpretation line below the bars, above them (the bars move down) or none.
TEST(GeometriaCodigos, TheInterpretationLineStandsBelowAboveOrNowhere) {
  struct Caso {
    const char* linha;
    bool abaixo, acima;
  };
  for (const Caso& c : {Caso{"N,N", false, false}, Caso{"Y,N", true, false}, Caso{"Y,Y", false, true}}) {
    SCOPED_TRACE(c.linha);
    const std::string programa = std::string("^XA^PW600^LL400^BY2^FO100,100^BCN,80,") + c.linha + ",N^FD1234^FS^XZ";
    const QImage img = Imagem(DesenhaZpl(programa, 203));
    int primeira = -1, ultima = -1;  // the first and last rows with ink
    for (int y = 0; y < img.height(); ++y) {
      if (Corridas(img, true, y).empty()) continue;
      if (primeira < 0) primeira = y;
      ultima = y;
    }
    // The bars' rows: the rows whose ink spans the whole symbol's width.
    int barrasTopo = -1, barrasFim = -1;
    for (int y = 0; y < img.height(); ++y)
      if (Largura(Corridas(img, true, y)) == (6 * 11 + 13) * 2) {
        if (barrasTopo < 0) barrasTopo = y;
        barrasFim = y;
      }
    EXPECT_EQ(barrasFim - barrasTopo + 1, 80);
    EXPECT_EQ(ultima > barrasFim, c.abaixo);
    EXPECT_EQ(primeira < barrasTopo, c.acima);
    // The field origin is the top of the line above the bars, else of the bars.
    if (c.acima) EXPECT_GT(barrasTopo, 100);
    else EXPECT_EQ(barrasTopo, 100);
    EXPECT_GE(primeira, 100);
  }
}

// Two-width and fixed-width symbologies: Code 39's wide elements are the ratio of ^BY times
// the module; EAN-13 is 95 modules.
TEST(GeometriaCodigos, Code39FollowsTheRatioAndEan13TheModule) {
  struct Caso {
    const char* campo;
    int largura;
  };
  // *ABC*: 5 characters of 3 wide and 6 narrow elements, 4 narrow gaps between them.
  const Caso casos[] = {
      {"^BY2,3^B3N,N,80,N,N^FDABC", 5 * (3 * 6 + 6 * 2) + 4 * 2},
      {"^BY2,2.5^B3N,N,80,N,N^FDABC", 5 * (3 * 5 + 6 * 2) + 4 * 2},
      {"^BY2,2^B3N,N,80,N,N^FDABC", 5 * (3 * 4 + 6 * 2) + 4 * 2},
      {"^BY1,3^B3N,N,80,N,N^FDABC", 5 * (3 * 3 + 6 * 1) + 4 * 1},
      {"^BY2^BEN,80,N,N^FD400638133393", 95 * 2},
      {"^BY3^BEN,80,N,N^FD400638133393", 95 * 3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.campo);
    const QImage img = Imagem(DesenhaZpl(std::string("^XA^PW800^LL300^FO40,20") + c.campo + "^FS^XZ", 203));
    EXPECT_EQ(Largura(Corridas(img, true, 60)), c.largura);
  }
}

}  // namespace
}  // namespace morva::zplpreview
