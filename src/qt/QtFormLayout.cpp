// How the designed layout is fitted to the window: one scale for the whole form, fonts
// included, and the extra width a grid's columns ask for.
#include "qt/QtFormWindow.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <cmath>

#include "platform/forms/TForm.h"
#include "platform/forms/TGrid.h"
#include "qt/Escala.h"

namespace morva::qt {

using namespace forms;

QSize QtFormWindow::NaturalSize() const {
  const int fw = std::max(1, DesignWidth()), fh = std::max(1, form_.height);
  double fit = 1;
  // On a real screen smaller than the design, the whole form still shows (a title bar's room
  // is left); the offscreen platform's nominal screen says nothing of the plant's.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
      const QRect free = s->availableGeometry();
      fit = std::min({1.0, free.width() / double(fw), (free.height() - 40) / double(fh)});
    }
  }
  return QSize(Scaled(fw, fit), Scaled(fh, fit));
}

namespace {

// Shown when it and everything holding it are visible.
bool Shown(const TControl* c) {
  for (; c && c->kind != Kind::Form; c = c->Parent())
    if (!c->visible) return false;
  return true;
}

bool Holds(const TControl* holder, const TControl* c) {
  for (; c; c = c->Parent())
    if (c == holder) return true;
  return false;
}

}  // namespace

QRect QtFormWindow::Design(TControl* c) const {
  int left = c->left, w = c->width;
  const TControl* parent = c->Parent();
  for (const auto& [grid, more] : extra_) {
    if (more <= 0 || !Shown(grid)) continue;
    if (Holds(c, grid)) {
      w += more;  // the grid and what holds it
    } else if (parent && parent != &form_ && Holds(parent, grid)) {
      // Beside the grid, inside what holds it: spanning it widens, on its right moves.
      const TControl* beside = grid;
      while (beside->Parent() != parent) beside = beside->Parent();
      if (left >= beside->left + beside->width)
        left += more;
      else if (left == 0 && w >= parent->width)
        w += more;
    } else if (parent == &form_) {
      const TControl* beside = grid;
      while (beside->Parent() != parent) beside = beside->Parent();
      if (left >= beside->left + beside->width) left += more;
    }
  }
  QRect r(left, c->top, w, c->height);
  if (parent && parent != &form_) r.translate(Design(const_cast<TControl*>(parent)).topLeft());
  return r;
}

// Edges are scaled in the form's coordinates, so a child never pokes out of its parent by a
// pixel of rounding.
QRect QtFormWindow::Place(TControl* c) const {
  auto scaled = [this](const QRect& d) {
    return QRect(QPoint(Scaled(d.left(), scale_), Scaled(d.top(), scale_)),
                 QPoint(Scaled(d.left() + d.width(), scale_) - 1, Scaled(d.top() + d.height(), scale_) - 1));
  };
  QRect r = scaled(Design(c));
  if (c->Parent() == &form_) {
    if (c->left == 0 && c->width >= form_.width)
      r.setRight(width() - 1);  // a bar or grid as wide as the form spans the window
    else
      r.translate(originX_, 0);
  } else if (c->Parent()) {
    r.translate(-scaled(Design(c->Parent())).topLeft());
    // As wide as its holder: as wide as the holder is drawn (a bar spanning the window).
    if (c->left == 0 && c->width >= c->Parent()->width) r.setRight(Place(c->Parent()).width() - 1);
  }
  return r;
}

int QtFormWindow::DesignWidth() const {
  int more = 0;
  for (const auto& [grid, extra] : extra_)
    if (Shown(grid)) more = std::max(more, extra);
  return form_.width + more;
}

bool QtFormWindow::Rescale() {
  const double s = std::min(width() / double(std::max(1, DesignWidth())), height() / double(std::max(1, form_.height)));
  const int origin = std::max(0, (width() - Scaled(DesignWidth(), s)) / 2);
  const QSize laidOut(width(), DesignWidth());
  if (s == scale_ && origin == originX_ && laidOut == laidOut_) return false;
  scale_ = s;
  originX_ = origin;
  laidOut_ = laidOut;
  for (Binding& b : bindings_) {
    b.state.clear();
    b.look.clear();
    b.signature.clear();
    b.widget->setProperty("morvaAjustada", QVariant());
  }
  return true;
}

int QtFormWindow::WidthWanted(TControl* c, QWidget* w) const {
  auto* grid = static_cast<TGrid*>(c);
  if (!grid->fitColumns) return 0;
  auto* t = static_cast<QTableView*>(w);
  int needed = 2 * t->frameWidth() + t->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, t);
  for (size_t col = 0; col < grid->columns.size(); ++col) {
    const int i = static_cast<int>(col);
    needed += std::max({Scaled(grid->columns[col].width, scale_), static_cast<const QAbstractItemView*>(t)->sizeHintForColumn(i),
                        t->horizontalHeader()->sectionSizeHint(i)});
  }
  return static_cast<int>(std::ceil(needed / scale_));
}

}  // namespace morva::qt
