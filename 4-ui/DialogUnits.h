#pragma once
// Dialog units to pixels, from the dialog font's metrics: the horizontal base unit is the average
// width of the 52 Latin letters, the vertical one the font's height; x pixels = x units × base / 4,
// y pixels = y units × base / 8, rounded to the nearest pixel. A window laid out this way keeps the
// proportions of its template whatever font the desktop uses.
#include <QFont>
#include <QRect>
#include <QSize>

#include "4-ui/DialogTemplate.h"

namespace tarvelle {

struct DialogUnits {
  int baseX = 0;
  int baseY = 0;

  static DialogUnits FromFont(const QFont& font);

  int X(int units) const;
  int Y(int units) const;
  QRect ToPixels(const DialogUnitRect& rect) const;
  QSize ToPixels(int width, int height) const { return QSize(X(width), Y(height)); }
};

// The font a template is drawn with: the desktop's default interface font at the template's point
// size. Chinese glyphs come from the font's fallbacks.
QFont TemplateFont(const DialogTemplate& dialog);

}  // namespace tarvelle
