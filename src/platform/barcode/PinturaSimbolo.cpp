#include "platform/barcode/PinturaSimbolo.h"

#include <QPainter>

namespace morva::barcode {
namespace {

// Runs of equal modules of the first row: (dark, length in modules).
std::vector<std::pair<bool, int>> Corridas(const SimboloZint& s) {
  std::vector<std::pair<bool, int>> r;
  for (int x = 0; x < s.largura; ++x) {
    const bool d = s.Escuro(0, x);
    if (!r.empty() && r.back().first == d) ++r.back().second;
    else r.emplace_back(d, 1);
  }
  return r;
}

// A run's width: with a wide width given, a run longer than one module is one wide element.
double LarguraCorrida(int modulos, double modulo, double larga) {
  if (larga > 0) return modulos > 1 ? larga : modulo;
  return modulos * modulo;
}

}  // namespace

double LarguraSimbolo(const SimboloZint& s, double modulo, double larguraLarga) {
  if (s.linhas > 1 || larguraLarga <= 0) return s.largura * modulo;
  double w = 0;
  for (const auto& [escuro, n] : Corridas(s)) w += LarguraCorrida(n, modulo, larguraLarga);
  return w;
}

QRectF DesenhaSimbolo(QPainter& p, const SimboloZint& s, double x, double y, double modulo, double altura,
                      double larguraLarga) {
  p.setPen(Qt::NoPen);
  if (s.linhas > 1) {
    for (int r = 0; r < s.linhas; ++r)
      for (int c = 0; c < s.largura; ++c)
        if (s.Escuro(r, c)) p.drawRect(QRectF(x + c * modulo, y + r * modulo, modulo, modulo));
    return QRectF(x, y, s.largura * modulo, s.linhas * modulo);
  }
  double cx = x;
  for (const auto& [escuro, n] : Corridas(s)) {
    const double w = LarguraCorrida(n, modulo, larguraLarga);
    if (escuro) p.drawRect(QRectF(cx, y, w, altura));
    cx += w;
  }
  return QRectF(x, y, cx - x, altura);
}

}  // namespace morva::barcode
