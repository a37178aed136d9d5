/*
 * Draws ZPL programs with DesenhaZpl and checks the result in two ways: by decoding its barcodes
 * and by looking at single pixels or at the box around all the ink. Imagem turns the returned PNG
 * into a grey picture for the pixel checks, and Escuro and Tinta work on that. Other tests look at
 * the figures returned beside the picture: its size, its resolution and the list of commands not
 * drawn. Sizes are in printer dots, so expected values depend on the resolution given with the
 * program.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>

#include "platform/core/MorvaError.h"
#include "platform/zplpreview/ZplPreview.h"
#include "tests/support/LeituraCodigos.h"

namespace morva::zplpreview {
namespace {

using test::CodigoLido;

// Decodes the real PNG bytes, so a damaged picture fails here. The conversion to grey gives the
// pixel checks one format to work with.
QImage Imagem(const PreviaEtiqueta& p) {
  QImage img;
  EXPECT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(p.png.data()), static_cast<int>(p.png.size()), "PNG"));
  return img.convertToFormat(QImage::Format_Grayscale8);
}

// Anti-aliased edges are grey; the middle of the scale decides whether they count as ink.
bool Escuro(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// The box around every dark pixel.
QRect Tinta(const QImage& img) {
  // Starts as a null rectangle, which united ignores, so the first dark pixel sets the box. A
  // blank picture returns it still null.
  QRect r;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (Escuro(img, x, y)) r = r.united(QRect(x, y, 1, 1));
  return r;
}

TEST(ZplPreview, EveryBarcodeReadsBackAsItsDataAtEachResolution) {
  for (const int dpi : {203, 300, 600}) {
    // Scales a length given in dots at 203 dpi to the resolution under test, to the nearest dot. A
    // width of 800 becomes 1182 at 300 dpi, and a bar module of 2 becomes 3 there and 6 at 600.
    auto d = [dpi](int v) { return std::to_string(static_cast<int>(std::lround(v * dpi / 203.0))); };
    const std::string programa =
        "^XA^CI28^PW" + d(800) + "^LH0,0^BY" + d(2) + "\n"
        "^FO" + d(40) + "," + d(30) + "^BCN," + d(80) + ",Y,N,N^FDSEQ-00123^FS\n"
        "^FO" + d(450) + "," + d(30) + "^BEN," + d(80) + ",Y,N^FD400638133393^FS\n"
        "^FO" + d(40) + "," + d(200) + "^B3N,N," + d(80) + ",Y,N^FDABC-123^FS\n"
        "^FO" + d(450) + "," + d(200) + "^BQN,2," + d(5) + "^FDQA,https://morva.example/abate/123^FS\n"
        "^FO" + d(40) + "," + d(420) + "^BCR," + d(80) + ",N,N,N^FD>:ROT-9^FS\n"
        "^XZ";
    const PreviaEtiqueta p = DesenhaZpl(programa, dpi);
    EXPECT_EQ(p.dpi, dpi);
    EXPECT_EQ(p.largura, std::stoi(d(800)));
    EXPECT_TRUE(p.naoDesenhados.empty()) << p.naoDesenhados.front();
    std::vector<CodigoLido> lidos = test::LeCodigosPng(p.png, dpi / 8);
    // Sorted by format and then text, the order in which the expected list is written.
    std::sort(lidos.begin(), lidos.end());
    // What is read is the data and not the field as typed: the start code ">:" and the "QA," of
    // the QR field are gone, and EAN-13 has gained its check digit, 1, after the twelve digits
    // given.
    const std::vector<CodigoLido> esperados = {{"Code128", "ROT-9"},
                                               {"Code128", "SEQ-00123"},
                                               {"Code39", "ABC-123"},
                                               {"EAN-13", "4006381333931"},
                                               {"QRCode", "https://morva.example/abate/123"}};
    ASSERT_EQ(lidos.size(), esperados.size()) << dpi << " dpi";
    for (size_t i = 0; i < lidos.size(); ++i) {
      EXPECT_EQ(lidos[i].formato, esperados[i].formato) << dpi << " dpi";
      EXPECT_EQ(lidos[i].texto, esperados[i].texto) << dpi << " dpi";
    }
  }
}

TEST(ZplPreview, CommandsOutsideTheSubsetAreListedOnceInOrder) {
  const PreviaEtiqueta p = DesenhaZpl(
      "^XA^FO10,10^GFA,4,4,1,FFFF^FS^XGR:LOGO.GRF,1,1^FS~JA^FO10,40^A0N,20^FDok^FS^CI13"
      "^FO10,70^GFA,4,4,1,FFFF^FS^FX a comment^XZ",
      203);
  // The graphic field occurs twice but is listed once, at its first place. The comment command is
  // not listed, and the character set appears with its number because other sets, such as 28, are
  // accepted.
  EXPECT_EQ(p.naoDesenhados, (std::vector<std::string>{"^GF", "^XG", "~JA", "^CI13"}));
}

TEST(ZplPreview, ABarcodeThatCannotBeEncodedIsListedAndMarked) {
  const PreviaEtiqueta p = DesenhaZpl("^XA^PW300^LL200^FO20,20^BEN,80^FDABC^FS^XZ", 203);
  ASSERT_EQ(p.naoDesenhados.size(), 1u);
  // Compares the beginning alone; the reason inside the parentheses is free to change.
  EXPECT_EQ(p.naoDesenhados[0].rfind("^BE (", 0), 0u) << p.naoDesenhados[0];
  const QImage img = Imagem(p);
  // One dot inside the field's left edge at 20, and within its height of 80 that starts at 20.
  EXPECT_TRUE(Escuro(img, 21, 50));  // the crossed box's side
}

TEST(ZplPreview, ThePictureIsTheLabelsSizeOrWhatIsDrawn) {
  struct Caso {
    const char* programa;
    int dpi, largura, altura;
  };
  // Without ^PW/^LL the picture ends a twentieth of an inch past the last thing drawn.
  const Caso casos[] = {
      {"^XA^PW400^LL300^XZ", 203, 400, 300},
      {"^XA^FO100,50^GB200,100,100^FS^XZ", 203, 310, 160},
      {"^XA^FO100,50^GB200,100,100^FS^XZ", 600, 330, 180},
      {"^XA^PW400^FO100,50^GB200,100,100^FS^XZ", 300, 400, 165},
      // Two formats stand one below the other.
      {"^XA^PW200^LL100^XZ^XA^PW300^LL50^XZ", 203, 300, 150},
  };
  // The margin is the resolution divided by 20: 10 dots at 203 dpi, so the box ending at 100 + 200
  // gives a width of 310, and 30 dots at 600 dpi give 330. Two formats take the wider width, 300,
  // and the sum of the heights, 100 + 50.
  for (const Caso& c : casos) {
    const PreviaEtiqueta p = DesenhaZpl(c.programa, c.dpi);
    EXPECT_EQ(p.largura, c.largura) << c.programa;
    EXPECT_EQ(p.altura, c.altura) << c.programa;
    const QImage img = Imagem(p);
    EXPECT_EQ(img.width(), c.largura);
    EXPECT_EQ(img.height(), c.altura);
  }
}

// The label stock: the program's ^PW/^LL first, the station's stock for a side the program does
// not give; the stock never cuts a program that gives its own size.
TEST(ZplPreview, ThePictureIsTheLabelStockTheProgramsOrTheStations) {
  struct Caso {
    const char* programa;
    int dpi;
    // In millimetres, width first; an empty value means that the station has no stock set.
    TamanhoEtiqueta estoque;
    int largura, altura;
  };
  const Caso casos[] = {
      {"^XA^PW400^LL300^FO10,10^GB50,50,50^FS^XZ", 203, {100, 50}, 400, 300},  // the program's own
      {"^XA^FO100,50^GB200,100,100^FS^XZ", 203, {100, 50}, 799, 400},          // 100 x 50 mm at 203 dpi
      {"^XA^FO100,50^GB200,100,100^FS^XZ", 300, {100, 50}, 1181, 591},
      {"^XA^PW800^FO100,50^GB200,100,100^FS^XZ", 203, {100, 150}, 800, 1199},  // ^PW, the stock's height
      {"^XA^FO100,50^GB200,100,100^FS^XZ", 203, {}, 310, 160},                 // no stock: what is drawn
  };
  // Millimetres become dots through the inch: 100 / 25.4 * 203 is 799.2, drawn as 799, and 50 mm
  // gives 399.6, drawn as 400. Each side is decided separately, so a program with just ^PW takes
  // its height from the stock.
  for (const Caso& c : casos) {
    const PreviaEtiqueta p = DesenhaZpl(c.programa, c.dpi, c.estoque);
    EXPECT_EQ(p.largura, c.largura) << c.programa;
    EXPECT_EQ(p.altura, c.altura) << c.programa;
    const QImage img = Imagem(p);
    EXPECT_EQ(img.width(), c.largura);
    EXPECT_EQ(img.height(), c.altura);
  }
}

TEST(ZplPreview, TheStationsStockComesFromItsSetting) {
  struct Caso {
    const char* texto;
    double largura, altura;  // -1: refused
  };
  const Caso casos[] = {{"", 0, 0},          {"100x50", 100, 50},   {"101.6X152.4", 101.6, 152.4},
                        {"100", -1, -1},     {"100x", -1, -1},      {"x50", -1, -1},
                        {"100x50mm", -1, -1}, {"0x50", -1, -1},     {"100x5000", -1, -1}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    // The setting is read from the environment at each call, so replacing it here is enough for
    // the next case.
    setenv("MORVA_ETIQUETA_MM", c.texto, 1);
    if (c.largura < 0) {
      EXPECT_THROW(TamanhoEtiquetaEstacao(), MorvaError);
      // A refused setting has no size to compare.
      continue;
    }
    const TamanhoEtiqueta t = TamanhoEtiquetaEstacao();
    EXPECT_DOUBLE_EQ(t.larguraMm, c.largura);
    EXPECT_DOUBLE_EQ(t.alturaMm, c.altura);
  }
  // The environment is shared by the whole process, so the last bad value must not remain. An
  // unset variable is no error: it reads as a width of 0.
  unsetenv("MORVA_ETIQUETA_MM");
  EXPECT_DOUBLE_EQ(TamanhoEtiquetaEstacao().larguraMm, 0);
}

TEST(ZplPreview, BoxesLinesLabelHomeAndReversedFields) {
  const QImage img = Imagem(DesenhaZpl(
      "^XA^PW400^LL300"
      "^FO0,0^GB200,200,200^FS"               // a filled square
      "^FO50,50^FR^GB100,100,100^FS"          // reversed: white on the black
      "^FO250,10^GB60,40,3^FS"                // a frame
      "^FO250,100^GB100,0,4^FS"               // a line: height grows to the thickness
      "^LH300,200^FO10,10^GB20,20,20^FS^XZ",  // placed from the label home
      203));
  // The probes follow the program's order. The reversed box covers 50 to 149, so (100,100) is
  // white while (25,25) and (190,190) stay black.
  EXPECT_TRUE(Escuro(img, 25, 25));
  EXPECT_FALSE(Escuro(img, 100, 100));
  EXPECT_TRUE(Escuro(img, 190, 190));
  EXPECT_TRUE(Escuro(img, 251, 11));
  EXPECT_FALSE(Escuro(img, 280, 30));
  EXPECT_TRUE(Escuro(img, 300, 102));
  // The line asked for a height of 0 but is 4 dots thick, covering rows 100 to 103; row 105 is
  // past it.
  EXPECT_FALSE(Escuro(img, 300, 105));
  EXPECT_TRUE(Escuro(img, 320, 220));
  // Between the label home at (300,200) and the box, which starts 10 dots further on each axis at
  // (310,210): the offsets add up and nothing is drawn at the home itself.
  EXPECT_FALSE(Escuro(img, 305, 205));
}

TEST(ZplPreview, TextStandsByItsOriginOrItsBaseline) {
  // ^FO: the top of the field; ^FT: the baseline (an H has nothing below it).
  const QRect topo = Tinta(Imagem(DesenhaZpl("^XA^PW300^LL200^FO50,100^A0N,40,40^FDH^FS^XZ", 203)));
  const QRect base = Tinta(Imagem(DesenhaZpl("^XA^PW300^LL200^FT50,100^A0N,40,40^FDH^FS^XZ", 203)));
  EXPECT_GE(topo.top(), 100);
  // Leaves 15 dots for the space a font keeps above its capitals.
  EXPECT_LE(topo.top(), 115);
  EXPECT_LE(base.bottom(), 100);
  // The letter has to stand on the baseline at 100, with a few dots allowed for rounding and soft
  // edges.
  EXPECT_GE(base.bottom(), 96);
  EXPECT_GT(topo.height(), 20);  // the height follows ^A
}

TEST(ZplPreview, AFieldBlockWrapsAndAligns) {
  const QRect centro =
      Tinta(Imagem(DesenhaZpl("^XA^PW400^LL200^FO0,10^FB400,1,0,C^A0N,40,40^FDII^FS^XZ", 203)));
  // The block is 400 dots wide from the left edge, so its middle is at 200.
  EXPECT_NEAR(centro.center().x(), 200, 8);
  const QRect direita =
      Tinta(Imagem(DesenhaZpl("^XA^PW400^LL200^FO0,10^FB400,1,0,R^A0N,40,40^FDII^FS^XZ", 203)));
  EXPECT_GE(direita.right(), 385);
  // Words past the block's width go to the next lines, up to the block's line count.
  const QRect tres = Tinta(Imagem(
      DesenhaZpl("^XA^PW400^LL400^FO0,0^FB150,3,0,L^A0N,30,30^FDHHH HHH HHH HHH HHH^FS^XZ", 203)));
  EXPECT_LE(tres.right(), 150);
  // Three lines of 30 dots take about 90. At least 80 rules out two lines, and the bottom limit of
  // 100 rules out a fourth.
  EXPECT_GE(tres.height(), 80);
  EXPECT_LE(tres.bottom(), 100);
}

// The picture says the printer's resolution, so that a viewer shows the label at its size.
TEST(ZplPreview, ThePictureSaysItsResolution) {
  for (const int dpi : {203, 300, 600}) {
    const QImage img = Imagem(DesenhaZpl("^XA^PW400^LL200^XZ", dpi));
    // PNG stores whole dots per metre, hence the rounding: 203 dpi is 7992 and 600 dpi is 23622.
    EXPECT_EQ(img.dotsPerMeterX(), std::lround(dpi / 0.0254)) << dpi;
    EXPECT_EQ(img.dotsPerMeterY(), std::lround(dpi / 0.0254)) << dpi;
  }
}

TEST(ZplPreview, OnlyThePrintersResolutionsAreDrawn) {
  EXPECT_THROW(DesenhaZpl("^XA^XZ", 150), MorvaError);
  // The resolution is a valid one here; it is the width of 99999 dots that is refused, before a
  // picture of that size is returned.
  EXPECT_THROW(DesenhaZpl("^XA^PW99999^LL10^XZ", 203), MorvaError);
}

}  // namespace
}  // namespace morva::zplpreview
