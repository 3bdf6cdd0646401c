#pragma once
// The main window's layout map: the group list and the log pane share the extra height (the same
// group stands twice; applying it twice places as once), the address line and the countdown move
// down, the buttons right, and logo, credit and link stay in the lower right corner.
#include "4-ui/SizingLayout.h"
#include "4-ui/ids/MainWindowIds.h"

namespace tarvelle {

inline constexpr LayoutRow kMainLayoutMap[] = {
    kBeginGroupRow,
    {.control = main_window_ids::kGroupList, .flags = kGrowY},
    {.control = main_window_ids::kLogPane, .flags = kGrowY},
    kEndGroupRow,
    kBeginGroupRow,
    {.control = main_window_ids::kGroupList, .flags = kGrowY},
    {.control = main_window_ids::kLogPane, .flags = kGrowY},
    kEndGroupRow,
    {.control = main_window_ids::kAddressCaption, .flags = kMoveY},
    {.control = main_window_ids::kAddress, .flags = kMoveY},
    {.control = main_window_ids::kGroupList, .flags = kGrowX},
    {.control = main_window_ids::kLogPane, .flags = kGrowX},
    {.control = main_window_ids::kAdd, .flags = kMoveX},
    {.control = main_window_ids::kEdit, .flags = kMoveX},
    {.control = main_window_ids::kDelete, .flags = kMoveX},
    {.control = main_window_ids::kNotifyNow, .flags = kMoveX},
    {.control = main_window_ids::kSettings, .flags = kMoveX},
    {.control = main_window_ids::kHelp, .flags = kMoveX},
    {.control = main_window_ids::kCountdown, .flags = kMoveY},
    {.control = main_window_ids::kLogo, .flags = kMoveX},
    {.control = main_window_ids::kCredit, .flags = kMoveX},
    {.control = main_window_ids::kLink, .flags = kMoveX},
    {.control = main_window_ids::kLogo, .flags = kMoveY},
    {.control = main_window_ids::kCredit, .flags = kMoveY},
    {.control = main_window_ids::kLink, .flags = kMoveY},
    kEndOfMapRow,
};

}  // namespace tarvelle
