#pragma once
// The dynamic-DNS targets' template (res/templates/dialog-150.json) and its controls.
#include "4-ui/ids/StandardIds.h"

namespace tarvelle::ddns_dialog_ids {

inline constexpr int kTemplate = 150;

inline constexpr int kList = 1200;
inline constexpr int kAdd = 1201;
inline constexpr int kEdit = 1202;
inline constexpr int kDelete = 1203;
// The template's cancel button, captioned "關閉": the dialog has nothing to confirm.
inline constexpr int kClose = standard_ids::kCancel;

}  // namespace tarvelle::ddns_dialog_ids
