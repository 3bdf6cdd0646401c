#pragma once
// The control ids of the mail group editor's template (res/templates/dialog-135.json). Code names
// a control of that template only through these.
namespace tarvelle::mail_group_dialog_ids {

inline constexpr int kTemplate = 135;

inline constexpr int kName = 1058;
inline constexpr int kServer = 1006;  // hidden: carries the recorded server through the dialog
inline constexpr int kSender = 1007;
inline constexpr int kRecipients = 1008;
inline constexpr int kSubject = 1010;
inline constexpr int kBody = 1011;

}  // namespace tarvelle::mail_group_dialog_ids
