#pragma once
// The about box's template (res/templates/dialog-100.json): text and pictures nobody addresses,
// and its OK button.
#include "4-ui/ids/StandardIds.h"

namespace tarvelle::about_dialog_ids {

inline constexpr int kTemplate = 100;

inline constexpr int kOk = standard_ids::kOk;

}  // namespace tarvelle::about_dialog_ids
