#pragma once
// The one table of settings keys: name, kind, default and the smallest integer a person may enter.
// The store, AppSettings, the CLI's `config` command and the settings dialog all read it; a value
// that is missing, or stored as another kind, reads as the key's default. Key names compare
// case-insensitively, as registry value names do.
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace tarvelle {

enum class ValueKind { Integer, Text, Bytes };

struct SettingKey {
  std::string_view name;
  ValueKind kind;
  std::int32_t integerDefault;   // integers only
  std::string_view textDefault;  // texts only
  // Integers only: what a person may set. The store keeps any number (the cycle reads a negative
  // "Interval" as 0), but a number outside these is refused where one is typed in.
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
inline constexpr std::string_view kEmail = "Email";
inline constexpr std::string_view kVersion = "Version";
}  // namespace keys

namespace defaults {
inline constexpr std::int32_t kInterval = 120;
inline constexpr std::int32_t kMethod = 2;
inline constexpr std::string_view kTraceHost = "www.google.com";
inline constexpr std::int32_t kMaximumHops = 10;
inline constexpr std::int32_t kPingTimeout = 2500;
inline constexpr std::string_view kWebsite = "http://checkip.amazonaws.com";
inline constexpr std::string_view kUpdateMail = "someone@example.com";
}  // namespace defaults

// Every key, in the order the settings table lists them.
std::span<const SettingKey> AllSettingKeys();

// The key of that name (case-insensitive), or nullptr.
const SettingKey* FindSettingKey(std::string_view name);

// The table's defaults for a name; 0 and the empty text for a name the table lacks.
std::int32_t IntegerDefault(std::string_view name);
std::string_view TextDefault(std::string_view name);

}  // namespace tarvelle
