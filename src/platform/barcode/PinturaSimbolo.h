#pragma once

#include <QRectF>

#include "platform/barcode/SimboloZint.h"

class QPainter;

namespace morva::barcode {

// Draws the dark modules of a symbol in the painter's current brush colour: a linear symbol's
// bars `altura` high, each module `modulo` wide, from (x, y) (its top left); a 2-D symbol as
// squares of `modulo`. `larguraLarga` > 0 redraws a two-width code (Code 39) with narrow
// elements `modulo` and wide ones `larguraLarga`. Returns the area drawn.
QRectF DesenhaSimbolo(QPainter& p, const SimboloZint& s, double x, double y, double modulo, double altura,
                      double larguraLarga = 0);

// The width of the symbol so drawn.
double LarguraSimbolo(const SimboloZint& s, double modulo, double larguraLarga = 0);

}  // namespace morva::barcode
