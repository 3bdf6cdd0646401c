#include "4-ui/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

#include "4-ui/SizingLayout.h"

namespace tarvelle {

DialogUnits DialogUnits::FromFont(const QFont& font) {
  QFontMetrics metrics(font);
  int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Average of 52 letters, rounded: (total / 26 + 1) / 2.
  return DialogUnits{(letters / 26 + 1) / 2, metrics.height()};
}

int DialogUnits::X(int units) const {
  return MulDiv(units, baseX, 4);
}
int DialogUnits::Y(int units) const {
  return MulDiv(units, baseY, 8);
}

QRect DialogUnits::ToPixels(const DialogUnitRect& rect) const {
  return QRect(X(rect.x), Y(rect.y), X(rect.width), Y(rect.height));
}

QFont TemplateFont(const DialogTemplate& dialog) {
  QFont font = QApplication::font();
  font.setPointSize(dialog.fontPoints);
  return font;
}

}  // namespace tarvelle
