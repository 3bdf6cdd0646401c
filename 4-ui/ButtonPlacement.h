#pragma once
// Where an icon button puts its icon and its caption, from the button's alignment and the sizes
// of icon and caption. Kept apart from the drawing so the rules can be checked on their own.
#include "4-ui/SizingLayout.h"

namespace tarvelle {

enum class ButtonHAlign { None, Left, Right, Center };
enum class ButtonVAlign { None, Top, Bottom, VCenter };

struct ButtonContent {
  LayoutRect icon;     // all zeros without an icon
  LayoutRect caption;  // the measured caption at its drawing place
};

// `iconWidth`/`iconHeight` of 0 mean no icon. A pressed button shows both one pixel right and
// one down. Divisions truncate toward zero.
ButtonContent PlaceButtonContent(const LayoutRect& item, int iconWidth, int iconHeight,
                                 int captionWidth, int captionHeight, ButtonHAlign h,
                                 ButtonVAlign v, bool pressed);

}  // namespace tarvelle
