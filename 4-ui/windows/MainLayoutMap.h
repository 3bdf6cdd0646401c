#pragma once
// The main window's layout map: the group list and the log pane share the extra height (the same
// group stands twice; applying it twice places as once), the address line and the countdown move
// down, the buttons right, and logo, credit and link stay in the lower right corner.
#include "4-ui/SizingLayout.h"

namespace tarvelle {

inline constexpr LayoutRow kMainLayoutMap[] = {
    {-1, kLayoutBeginGroup}, {1000, LAYOUT_SIZE_Y}, {1007, LAYOUT_SIZE_Y}, {-1, kLayoutEndGroup},
    {-1, kLayoutBeginGroup}, {1000, LAYOUT_SIZE_Y}, {1007, LAYOUT_SIZE_Y}, {-1, kLayoutEndGroup},
    {1021, LAYOUT_MOVE_Y},   {1020, LAYOUT_MOVE_Y}, {1000, LAYOUT_SIZE_X}, {1007, LAYOUT_SIZE_X},
    {1001, LAYOUT_MOVE_X},   {1002, LAYOUT_MOVE_X}, {1003, LAYOUT_MOVE_X}, {1004, LAYOUT_MOVE_X},
    {1005, LAYOUT_MOVE_X},   {1017, LAYOUT_MOVE_X}, {1040, LAYOUT_MOVE_Y}, {1043, LAYOUT_MOVE_X},
    {1042, LAYOUT_MOVE_X},   {1044, LAYOUT_MOVE_X}, {1043, LAYOUT_MOVE_Y}, {1042, LAYOUT_MOVE_Y},
    {1044, LAYOUT_MOVE_Y},   {-1, kLayoutEndMap}};

}  // namespace tarvelle
