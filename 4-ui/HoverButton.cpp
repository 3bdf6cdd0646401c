/*
 * Draws a push button in three layers: the background colour, a frame, then the icon and caption,
 * with a focus rectangle on top. When theme_ opens, the frame is the style's bevel in the state
 * ChooseButtonThemeState picks; otherwise it is a one-pixel plain rectangle for a flat button or
 * the classic raised or sunken frame. Icon and caption go where PlaceButtonContent puts them for
 * the button's size. Mouse moves and leaving set hover_ and repaint at once, so the hot look
 * follows the pointer.
 */
#include "4-ui/HoverButton.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include "4-ui/AppPictures.h"

namespace tarvelle {
namespace {

// The focus rectangle is inset by 2 * kEdge = 4 pixels on each side: an 80 × 24 button gets a 72 ×
// 16 focus rectangle at (4, 4).
constexpr int kEdge = 2;  // the classic border edge; the focus rectangle sits two edges inside

// LayoutRect holds right and bottom as left + width and top + height: left 4, right 20 gives a
// width of 16.
QRect ToQRect(const LayoutRect& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

constexpr int kTextFlags = Qt::TextSingleLine | Qt::TextShowMnemonic;

}  // namespace

// Order decides ties: a disabled button that is also pressed looks Disabled, and a hovered button
// with focus looks Hot rather than Defaulted.
ButtonThemeState ChooseButtonThemeState(bool disabled, bool pressed, bool hover, bool focus) {
  if (disabled)
    return ButtonThemeState::Disabled;
  if (pressed)
    return ButtonThemeState::Pressed;
  if (hover)
    return ButtonThemeState::Hot;
  if (focus)
    return ButtonThemeState::Defaulted;
  return ButtonThemeState::Normal;
}

HoverButton::HoverButton(QWidget* parent) : QPushButton(parent) {
  setMouseTracking(true);
}

bool HoverButton::LoadButtonIcon(int id, int width, int height) {
  QIcon icon = AppIcon(id);
  // An icon without an image at the asked size counts as missing; on failure any earlier icon is
  // dropped as well.
  if (icon.isNull() || icon.pixmap(QSize(width, height)).isNull()) {
    icon_ = QIcon();
    return false;
  }
  icon_ = icon;
  iconWidth_ = width;
  iconHeight_ = height;
  update();
  return true;
}

void HoverButton::SetContentAlignment(ButtonHAlign h, ButtonVAlign v) {
  hAlign_ = h;
  vAlign_ = v;
  update();
}

ButtonContent HoverButton::ContentPlacement() const {
  // The caption is measured with the same flags it is drawn with, so its placed rectangle fits the
  // drawn text.
  QSize caption = fontMetrics().size(kTextFlags, text());
  QRect r = rect();
  LayoutRect item{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  bool withIcon = !icon_.isNull();
  // Without an icon the placement gets a 0 × 0 icon; isDown() lets it add the pressed shift.
  return PlaceButtonContent(item, withIcon ? iconWidth_ : 0, withIcon ? iconHeight_ : 0,
                            caption.width(), caption.height(), hAlign_, vAlign_, isDown());
}

void HoverButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect item = rect();
  const bool disabled = !isEnabled();
  const bool pressed = isDown();
  painter.fillRect(item, palette().color(QPalette::Button));

  if (theme_.Open(*this)) {
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = item;
    // The states initFrom copied from the widget are cleared so only the chosen case sets them;
    // Disabled leaves State_Enabled off so the style draws the bevel greyed.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Sunken |
                      QStyle::State_Raised | QStyle::State_Enabled);
    option.features = QStyleOptionButton::None;
    switch (ChooseButtonThemeState(disabled, pressed, hover_, hasFocus())) {
      case ButtonThemeState::Disabled:
        option.state |= QStyle::State_Raised;
        break;
      case ButtonThemeState::Pressed:
        option.state |= QStyle::State_Enabled | QStyle::State_Sunken;
        break;
      case ButtonThemeState::Hot:
        option.state |= QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_MouseOver;
        break;
      case ButtonThemeState::Defaulted:
        option.state |= QStyle::State_Enabled | QStyle::State_Raised;
        option.features |= QStyleOptionButton::DefaultButton;
        break;
      case ButtonThemeState::Normal:
        option.state |= QStyle::State_Enabled | QStyle::State_Raised;
        break;
    }
    theme_.Theme()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    theme_.Close();
  } else if (isFlat()) {
    qDrawPlainRect(&painter, item, palette().color(QPalette::Dark), 1);
  } else {
    qDrawWinButton(&painter, item, palette(), pressed);
  }

  ButtonContent content = ContentPlacement();
  if (!icon_.isNull()) {
    QPixmap pixmap = icon_.pixmap(QSize(iconWidth_, iconHeight_), devicePixelRatioF(),
                                  disabled ? QIcon::Disabled : QIcon::Normal);
    painter.drawPixmap(ToQRect(content.icon), pixmap);
  }
  // The caption rectangle is already placed, so the text is aligned to its top left; the enabled
  // flag greys it when disabled.
  style()->drawItemText(&painter, ToQRect(content.caption),
                        kTextFlags | Qt::AlignLeft | Qt::AlignTop, palette(), !disabled, text(),
                        QPalette::ButtonText);

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = item.adjusted(2 * kEdge, 2 * kEdge, -2 * kEdge, -2 * kEdge);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void HoverButton::mouseMoveEvent(QMouseEvent* event) {
  if (!hover_) {
    hover_ = true;
    // Only the first move after entering repaints, since hover_ stays true until leaveEvent;
    // repaint paints at once rather than waiting for the next update.
    repaint();
  }
  // Passed on so that dragging off a pressed button releases it, as for any push button.
  QPushButton::mouseMoveEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
  if (hover_) {
    hover_ = false;
    repaint();
  }
  QPushButton::leaveEvent(event);
}

}  // namespace tarvelle
