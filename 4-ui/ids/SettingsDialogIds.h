#pragma once
// The control ids of the settings dialog's template (res/templates/dialog-130.json). Code names a
// control of that template only through these.
namespace tarvelle::settings_dialog_ids {

inline constexpr int kTemplate = 130;

// General
inline constexpr int kLaunchOnStartup = 1034;
inline constexpr int kStartInTray = 1035;
inline constexpr int kAutoExit = 1018;
inline constexpr int kInterval = 1019;
inline constexpr int kNotifications = 1064;

// The online service
inline constexpr int kUpdateOnline = 1056;
inline constexpr int kUpdateMailLabel = 1058;
inline constexpr int kUpdateMail = 1057;
inline constexpr int kLookupLink = 1059;

// The mail server
inline constexpr int kSmtp = 1045;
inline constexpr int kAuthLogin = 1046;
inline constexpr int kAuthUserLabel = 1049;
inline constexpr int kAuthUser = 1047;
inline constexpr int kAuthPwdLabel = 1050;
inline constexpr int kAuthPwd = 1048;

// How the address is found: the four radios, the fields of route trace, web page and STUN, and
// the switch that has a second source confirm a new address
inline constexpr int kMethodLocal = 1014;
inline constexpr int kMethodRouteTrace = 1027;
inline constexpr int kMethodWebPage = 1013;
inline constexpr int kTraceHostLabel = 1025;
inline constexpr int kTraceHost = 1024;
inline constexpr int kWebsiteLabel = 1036;
inline constexpr int kWebsite = 1026;
inline constexpr int kProxyLabel = 1037;
inline constexpr int kProxy = 1030;
inline constexpr int kPort = 1010;
inline constexpr int kUsernameLabel = 1038;
inline constexpr int kUsername = 1011;
inline constexpr int kPasswordLabel = 1039;
inline constexpr int kPassword = 1012;
inline constexpr int kMethodStun = 1060;
inline constexpr int kStunServerLabel = 1061;
inline constexpr int kStunServer = 1062;
inline constexpr int kConfirmAddress = 1063;

}  // namespace tarvelle::settings_dialog_ids
