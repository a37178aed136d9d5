/*
 * Finds and decodes the barcodes in label pictures and PDF pages. A PNG becomes a grey image,
 * Manchas groups its dark pixels into rectangles, and LeUm hands each rectangle to ZXing by
 * itself; pieces of plain text decode to nothing and drop out. PDF files are first turned into one
 * PNG per page and then take the same path. Results follow the order in which the patches are met,
 * row by row from the top, and page after page.
 */
#include "tests/support/LeituraCodigos.h"

// UTF-8 texts from ZXing (its next release makes them the default).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/core/MorvaError.h"

namespace morva::test {
namespace {

// One byte per pixel is what the ink test and the row copies below rely on.
QImage Cinza(const std::string& png) {
  QImage img;
  if (!img.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"))
    throw MorvaError("PNG ilegível");
  return img.convertToFormat(QImage::Format_Grayscale8);
}

// One symbol, alone on a white field: ZXing 1.4 asserts when it merges the many findings of a
// picture holding several linear symbols, so each symbol is read on its own.
std::optional<CodigoLido> LeUm(const QImage& img, QRect area) {
  constexpr int kBorda = 40;
  // Patches are made of whole cells and can reach past the right or bottom edge, where the copy
  // would read outside the image.
  area = area.intersected(img.rect());
  // The white margin on all sides is the quiet zone a decoder needs around a symbol: a patch of
  // 100 by 50 becomes 180 by 130.
  QImage campo(area.width() + 2 * kBorda, area.height() + 2 * kBorda, QImage::Format_Grayscale8);
  campo.fill(255);
  for (int y = 0; y < area.height(); ++y)
    std::copy_n(img.constScanLine(area.top() + y) + area.left(), area.width(), campo.scanLine(y + kBorda) + kBorda);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::Any);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  hints.setMaxNumberOfSymbols(1);
  // The view only refers to the pixels of campo, which must outlive the decoding. The line length
  // is passed because QImage pads its rows to a multiple of four bytes.
  const ZXing::ImageView view(campo.constBits(), campo.width(), campo.height(), ZXing::ImageFormat::Lum,
                              static_cast<int>(campo.bytesPerLine()));
  const ZXing::Result res = ZXing::ReadBarcode(view, hints);
  if (!res.isValid()) return std::nullopt;
  return CodigoLido{ZXing::ToString(res.format()), res.text()};
}

// The areas of ink that lie closer than `bloco` pixels to each other: one per symbol (with its
// human-readable line) or piece of text, as far apart as a layout sets them.
std::vector<QRect> Manchas(const QImage& img, int bloco) {
  // Rounded up, so that a partial cell at the edge counts: 105 pixels in blocks of 10 make 11
  // cells.
  const int gw = (img.width() + bloco - 1) / bloco, gh = (img.height() + bloco - 1) / bloco;
  std::vector<char> tinta(static_cast<size_t>(gw) * gh, 0), visto(tinta.size(), 0);
  for (int y = 0; y < img.height(); ++y) {
    const uchar* l = img.constScanLine(y);
    // One dark pixel marks its whole cell: with blocks of 10, the pixel x 37, y 12 falls in column
    // 3, row 1.
    for (int x = 0; x < img.width(); ++x)
      if (l[x] < 128) tinta[static_cast<size_t>(y / bloco) * gw + x / bloco] = 1;
  }
  std::vector<QRect> r;
  for (size_t i = 0; i < tinta.size(); ++i) {
    if (!tinta[i] || visto[i]) continue;
    QRect caixa;
    std::vector<size_t> pilha{i};
    // Cells are marked when pushed, not when popped, so none enters the stack twice.
    visto[i] = 1;
    while (!pilha.empty()) {
      const size_t k = pilha.back();
      pilha.pop_back();
      const int bx = static_cast<int>(k % gw), by = static_cast<int>(k / gw);
      caixa = caixa.united(QRect(bx * bloco, by * bloco, bloco, bloco));
      // Diagonal neighbours join too. The grid decides what touches: with blocks of 10, ink at 0
      // and 19 lies in adjacent cells and joins, while ink at 9 and 20 has an empty cell between
      // and stays apart.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = bx + dx, ny = by + dy;
          if (nx < 0 || ny < 0 || nx >= gw || ny >= gh) continue;
          const size_t n = static_cast<size_t>(ny) * gw + nx;
          if (tinta[n] && !visto[n]) {
            visto[n] = 1;
            pilha.push_back(n);
          }
        }
    }
    r.push_back(caixa);
  }
  return r;
}

std::vector<CodigoLido> Le(const QImage& img, int bloco) {
  std::vector<CodigoLido> r;
  for (const QRect& m : Manchas(img, bloco))
    if (auto c = LeUm(img, m)) r.push_back(*c);
  return r;
}

std::string LeArquivo(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::vector<CodigoLido> LeCodigosPng(const std::string& png, int bloco) { return Le(Cinza(png), bloco); }

std::vector<std::string> PaginasPdf(const std::string& pdf, int dpi) {
  const std::filesystem::path pasta =
      std::filesystem::temp_directory_path() / ("morva-pdf-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(std::hash<std::string>{}(pdf) % 100000));
  // Leftover pages in a folder of this name would otherwise be returned with the new ones.
  std::filesystem::remove_all(pasta);
  std::filesystem::create_directories(pasta);
  const std::string comando = std::string(MORVA_PDFTOPPM) + " -r " + std::to_string(dpi) + " -gray -png '" + pdf +
                              "' '" + (pasta / "p").string() + "'";
  if (std::system(comando.c_str()) != 0) throw MorvaError("pdftoppm falhou: " + comando);
  std::vector<std::filesystem::path> arquivos;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) arquivos.push_back(e.path());
  // A directory is listed in no fixed order; pdftoppm pads its page numbers to equal width, so
  // sorting by name gives page order.
  std::sort(arquivos.begin(), arquivos.end());
  std::vector<std::string> r;
  for (const auto& a : arquivos) r.push_back(LeArquivo(a));
  std::filesystem::remove_all(pasta);
  return r;
}

std::vector<CodigoLido> LeCodigosPdf(const std::string& pdf, int dpi) {
  std::vector<CodigoLido> r;
  // The block is a twelfth of an inch, 16 pixels at 200 dpi, but at least 8.
  for (const std::string& pagina : PaginasPdf(pdf, dpi))
    for (CodigoLido& c : Le(Cinza(pagina), std::max(8, dpi / 12))) r.push_back(std::move(c));
  return r;
}

}  // namespace morva::test
