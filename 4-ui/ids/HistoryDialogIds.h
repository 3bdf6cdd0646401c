#pragma once
// The address history's template (res/templates/dialog-160.json) and its controls.
#include "4-ui/ids/StandardIds.h"

namespace tarvelle::history_dialog_ids {

inline constexpr int kTemplate = 160;

inline constexpr int kList = 1600;
// The template's cancel button, captioned "關閉": the dialog has nothing to confirm.
inline constexpr int kClose = standard_ids::kCancel;

}  // namespace tarvelle::history_dialog_ids
