#include "4-ui/LinkLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace tarvelle {
namespace {

// Every window sets its own address before the label is shown; this is only the fallback.
constexpr char kDefaultAddress[] = "https://www.vellumcraft.example/";

}  // namespace

LinkLabel::LinkLabel(QWidget* parent)
    : QLabel(parent), address_(QString::fromLatin1(kDefaultAddress)) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, QColor(0, 0, 255));
  colours.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 0, 255));
  setPalette(colours);
  // Only the underline is set here, so the label keeps the dialog's font otherwise.
  QFont underline;
  underline.setUnderline(true);
  setFont(underline);
  setCursor(Qt::PointingHandCursor);
  setTextFormat(Qt::PlainText);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (address_.isEmpty())
      address_ = text();
    QDesktopServices::openUrl(QUrl::fromUserInput(address_));
  }
  QLabel::mousePressEvent(event);
}

}  // namespace tarvelle
