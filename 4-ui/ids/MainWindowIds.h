#pragma once
// The main window's template (res/templates/dialog-102.json) and its controls, plus the two
// controls of the IPv6 line that the window makes itself.
namespace tarvelle::main_window_ids {

inline constexpr int kTemplate = 102;

inline constexpr int kGroupList = 1000;
inline constexpr int kAdd = 1001;
inline constexpr int kEdit = 1002;
inline constexpr int kDelete = 1003;
inline constexpr int kNotifyNow = 1004;
inline constexpr int kSettings = 1005;
inline constexpr int kLogPane = 1007;
inline constexpr int kHelp = 1017;
inline constexpr int kAddress = 1020;
inline constexpr int kAddressCaption = 1021;
inline constexpr int kCountdown = 1040;
inline constexpr int kCredit = 1042;
inline constexpr int kLogo = 1043;
inline constexpr int kLink = 1044;

// Not in the template: the IPv6 line is made by the window, and shown only while it is watched.
inline constexpr int kAddress6 = 1022;
inline constexpr int kAddress6Caption = 1023;

}  // namespace tarvelle::main_window_ids
