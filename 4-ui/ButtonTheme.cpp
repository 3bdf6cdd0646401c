#include "4-ui/ButtonTheme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <map>

namespace tarvelle {
namespace {

std::map<QString, int>& ProbeStates() {
  static std::map<QString, int> states;
  return states;
}

QImage DrawBevel(const QStyle& style, bool hover) {
  QImage image(48, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QStyleOptionButton option;
  option.rect = image.rect();
  option.palette = QApplication::palette();
  option.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Active;
  if (hover)
    option.state |= QStyle::State_MouseOver;
  QPainter painter(&image);
  style.drawControl(QStyle::CE_PushButtonBevel, &option, &painter, nullptr);
  return image;
}

}  // namespace

ButtonTheme::ButtonTheme() {
  if (QApplication::style() != nullptr)
    StyleDrawsHover(*QApplication::style());
}

int ButtonTheme::ProbeState(const QStyle& style) {
  auto it = ProbeStates().find(style.name());
  return it == ProbeStates().end() ? -1 : it->second;
}

bool ButtonTheme::StyleDrawsHover(const QStyle& style) {
  int& state = ProbeStates().try_emplace(style.name(), -1).first->second;
  if (state == -1)
    state = DrawBevel(style, false) != DrawBevel(style, true) ? 1 : 0;
  return state == 1;
}

bool ButtonTheme::Open(const QWidget& button) {
  theme_ = StyleDrawsHover(*button.style()) ? button.style() : nullptr;
  return theme_ != nullptr;
}

}  // namespace tarvelle
