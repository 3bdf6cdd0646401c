#pragma once
// The one table of settings keys and the one home of each key's name, kind, default and the bounds
// of what a person may set. The store reads defaults from it (a value that is missing, or stored
// as another kind, reads as the key's default); AppSettings starts from those defaults; the CLI's
// `config` command and the settings dialog refuse a typed integer the key does not accept. Key
// names compare case-insensitively, as registry value names do.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace tarvelle {

enum class ValueKind { Integer, Text, Bytes };

struct AppSettings;

struct SettingKey {
  std::string_view name;
  ValueKind kind = ValueKind::Integer;
  std::int32_t integerDefault = 0;    // integers only
  std::string_view textDefault = {};  // texts only
  // The field of the settings copy (1-core/AppSettings.h) that holds the value, of the key's kind;
  // none for the keys kept elsewhere ("Email" with the mail groups, "Version").
  std::int32_t AppSettings::*integerField = nullptr;
  std::string AppSettings::*textField = nullptr;
  // Integers only: what a person may set. The store keeps any number (the cycle reads a negative
  // "Interval" as 0), but `config` and the settings dialog refuse a number outside these.
  std::int32_t minimum = std::numeric_limits<std::int32_t>::min();
  std::int32_t maximum = std::numeric_limits<std::int32_t>::max();

  bool Accepts(std::int32_t value) const { return value >= minimum && value <= maximum; }
};

namespace keys {
inline constexpr std::string_view kStartInTray = "StartInTray";
inline constexpr std::string_view kLaunchOnStartup = "LaunchOnStartup";
inline constexpr std::string_view kInterval = "Interval";
inline constexpr std::string_view kMethod = "Method";
inline constexpr std::string_view kTraceHost = "TraceHost";
inline constexpr std::string_view kMaximumHops = "MaximumHops";
inline constexpr std::string_view kPingTimeout = "PingTimeout";
inline constexpr std::string_view kWebsite = "Website";
inline constexpr std::string_view kStunServer = "StunServer";
inline constexpr std::string_view kConfirmAddress = "ConfirmAddress";
inline constexpr std::string_view kProxy = "Proxy";
inline constexpr std::string_view kPort = "Port";
inline constexpr std::string_view kUsername = "Username";
inline constexpr std::string_view kPassword = "Password";
inline constexpr std::string_view kSmtp = "SMTP";
inline constexpr std::string_view kAuthLogin = "AUTHLOGIN";
inline constexpr std::string_view kAuthUser = "AUTHUSER";
inline constexpr std::string_view kAuthPwd = "AUTHPWD";
inline constexpr std::string_view kUpdateMail = "UPDATEMAIL";
inline constexpr std::string_view kUpdateOnline = "UPDATEONLINE";
inline constexpr std::string_view kAutoExit = "AutoExit";
inline constexpr std::string_view kCurrentAddress = "CurrentAddress";
inline constexpr std::string_view kIpv6 = "IPv6";
inline constexpr std::string_view kCurrentAddress6 = "CurrentAddress6";
inline constexpr std::string_view kMailRetry = "MailRetry";
inline constexpr std::string_view kNotifications = "Notifications";
inline constexpr std::string_view kEmail = "Email";
inline constexpr std::string_view kVersion = "Version";
}  // namespace keys

// Every key, in the order the settings table lists them.
std::span<const SettingKey> AllSettingKeys();

// The key of that name (case-insensitive), or nullptr.
const SettingKey* FindSettingKey(std::string_view name);

// The table's defaults for a name; 0 and the empty text for a name the table lacks.
std::int32_t IntegerDefault(std::string_view name);
std::string_view TextDefault(std::string_view name);

}  // namespace tarvelle
