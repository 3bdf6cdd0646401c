#pragma once
// The main window's layout map, as the resizing tests use it: the list and the log share the
// height (the same group twice), the bottom line moves down, the buttons right, the corner both.
#include "ui/SizingLayout.h"

namespace tarvelle::test {

inline constexpr LayoutRow kMainLayoutMap[] = {
    {-1, kLayoutBeginGroup}, {1000, LAYOUT_SIZE_Y}, {1007, LAYOUT_SIZE_Y}, {-1, kLayoutEndGroup},
    {-1, kLayoutBeginGroup}, {1000, LAYOUT_SIZE_Y}, {1007, LAYOUT_SIZE_Y}, {-1, kLayoutEndGroup},
    {1021, LAYOUT_MOVE_Y},   {1020, LAYOUT_MOVE_Y}, {1000, LAYOUT_SIZE_X}, {1007, LAYOUT_SIZE_X},
    {1001, LAYOUT_MOVE_X},   {1002, LAYOUT_MOVE_X}, {1003, LAYOUT_MOVE_X}, {1004, LAYOUT_MOVE_X},
    {1005, LAYOUT_MOVE_X},   {1017, LAYOUT_MOVE_X}, {1040, LAYOUT_MOVE_Y}, {1043, LAYOUT_MOVE_X},
    {1042, LAYOUT_MOVE_X},   {1044, LAYOUT_MOVE_X}, {1043, LAYOUT_MOVE_Y}, {1042, LAYOUT_MOVE_Y},
    {1044, LAYOUT_MOVE_Y},   {-1, kLayoutEndMap}};

}  // namespace tarvelle::test
