#include "4-ui/ButtonPlacement.h"

namespace tarvelle {
namespace {

constexpr int kIconMarginX = 5;
constexpr int kIconMarginY = 4;

LayoutRect PlaceIcon(const LayoutRect& r, int w, int h, ButtonHAlign ha, ButtonVAlign va) {
  LayoutRect icon;
  switch (ha) {
    case ButtonHAlign::Left:
      icon.left = r.left + kIconMarginX;
      break;
    case ButtonHAlign::Right:
      icon.left = r.right - kIconMarginX - w;
      break;
    case ButtonHAlign::Center:
      icon.left = r.left + (r.right - r.left - w) / 2;
      break;
    case ButtonHAlign::None:
      icon.left = r.left;
      break;
  }
  icon.right = icon.left + w;
  switch (va) {
    case ButtonVAlign::Top:
      icon.top = r.top + kIconMarginY;
      break;
    case ButtonVAlign::Bottom:
      icon.top = r.bottom - kIconMarginY - h;
      break;
    case ButtonVAlign::VCenter:
      icon.top = r.top + (r.bottom - r.top - h) / 2;
      break;
    case ButtonVAlign::None:
      icon.top = r.top;
      break;
  }
  icon.bottom = icon.top + h;
  return icon;
}

void Shift(LayoutRect& r) {
  ++r.left;
  ++r.right;
  ++r.top;
  ++r.bottom;
}

}  // namespace

ButtonContent PlaceButtonContent(const LayoutRect& item, int iconWidth, int iconHeight,
                                 int captionWidth, int captionHeight, ButtonHAlign h,
                                 ButtonVAlign v, bool pressed) {
  ButtonContent out;
  bool hasIcon = iconWidth > 0 && iconHeight > 0;
  if (hasIcon)
    out.icon = PlaceIcon(item, iconWidth, iconHeight, h, v);

  // The caption area is what the icon leaves over, by the horizontal alignment. Placement uses the
  // icon before the pressed shift.
  LayoutRect area = item;
  switch (h) {
    case ButtonHAlign::Left:
      area.left = out.icon.right;
      break;
    case ButtonHAlign::Right:
      area.right = out.icon.left;
      break;
    case ButtonHAlign::Center:
      area.top = out.icon.bottom;
      break;
    case ButtonHAlign::None:
      break;
  }
  if (!hasIcon)
    area = item;  // a caption alone has the whole button

  LayoutRect caption{area.left, area.top, area.left + captionWidth, area.top + captionHeight};
  int areaWidth = area.right - area.left;
  int areaHeight = area.bottom - area.top;
  int moveX = 0;
  int moveY = 0;
  switch (v) {
    case ButtonVAlign::VCenter:
      moveX = (areaWidth - captionWidth) / 2;
      moveY = (areaHeight - captionHeight) / 2 - 1;
      break;
    case ButtonVAlign::Top:
    case ButtonVAlign::Bottom:
      if (!hasIcon) {  // centred on the icon, so centred in the button when there is none
        moveX = (areaWidth - captionWidth) / 2;
        moveY = (areaHeight - captionHeight) / 2 - 1;
        break;
      }
      moveX = (areaWidth - captionWidth) / 2;
      moveY = out.icon.top + (iconHeight / 2) - (captionHeight / 2);
      break;
    case ButtonVAlign::None:
      break;
  }
  caption.left += moveX;
  caption.right += moveX;
  caption.top += moveY;
  caption.bottom += moveY;

  if (pressed) {
    if (hasIcon)
      Shift(out.icon);
    Shift(caption);
  }
  out.caption = caption;
  return out;
}

}  // namespace tarvelle
