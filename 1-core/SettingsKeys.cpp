#include "1-core/SettingsKeys.h"

#include <array>

#include "1-core/AppSettings.h"
#include "1-core/AsciiText.h"

namespace tarvelle {
namespace {

using IntegerMember = std::int32_t AppSettings::*;
using TextMember = std::string AppSettings::*;

constexpr SettingKey Integer(std::string_view name, IntegerMember field,
                             std::int32_t byDefault = 0) {
  return {
      .name = name, .kind = ValueKind::Integer, .integerDefault = byDefault, .integerField = field};
}
// An on/off switch: 0 or 1, off by default.
constexpr SettingKey Switch(std::string_view name, IntegerMember field) {
  return {
      .name = name, .kind = ValueKind::Integer, .integerField = field, .minimum = 0, .maximum = 1};
}
constexpr SettingKey Text(std::string_view name, TextMember field,
                          std::string_view byDefault = {}) {
  return {.name = name, .kind = ValueKind::Text, .textDefault = byDefault, .textField = field};
}

// One row a key: its name, its field in the settings copy, its default and, where a person may
// not set every number, its bounds. In the order the settings table lists them.
constexpr std::array kKeys = {
    Integer(keys::kStartInTray, &AppSettings::startInTray),
    Integer(keys::kLaunchOnStartup, &AppSettings::launchOnStartup),
    // 0 already means no automatic checks.
    SettingKey{.name = keys::kInterval,
               .kind = ValueKind::Integer,
               .integerDefault = 120,
               .integerField = &AppSettings::interval,
               .minimum = 0},
    Integer(keys::kMethod, &AppSettings::method, 2),  // the web page; 3 is STUN
    Text(keys::kTraceHost, &AppSettings::traceHost, "www.google.com"),
    Integer(keys::kMaximumHops, &AppSettings::maximumHops, 10),
    Integer(keys::kPingTimeout, &AppSettings::pingTimeout, 2500),
    Text(keys::kWebsite, &AppSettings::website, "http://checkip.amazonaws.com"),
    // The STUN method's server, "host" or "host:port" (3478 when none): Google's public one.
    Text(keys::kStunServer, &AppSettings::stunServer, "stun.l.google.com:19302"),
    // 1: a new address from the web page or STUN is confirmed by the other before it is used.
    SettingKey{.name = keys::kConfirmAddress,
               .kind = ValueKind::Integer,
               .integerDefault = 1,
               .integerField = &AppSettings::confirmAddress,
               .minimum = 0,
               .maximum = 1},
    Text(keys::kProxy, &AppSettings::proxy),
    Integer(keys::kPort, &AppSettings::port),
    Text(keys::kUsername, &AppSettings::username),
    Text(keys::kPassword, &AppSettings::password),
    Text(keys::kSmtp, &AppSettings::smtp),
    Integer(keys::kAuthLogin, &AppSettings::authLogin),
    Text(keys::kAuthUser, &AppSettings::authUser),
    Text(keys::kAuthPwd, &AppSettings::authPassword),
    Text(keys::kUpdateMail, &AppSettings::updateMail, "someone@example.com"),
    Integer(keys::kUpdateOnline, &AppSettings::updateOnline),
    Integer(keys::kAutoExit, &AppSettings::autoExit),
    Text(keys::kCurrentAddress, &AppSettings::currentAddress),
    // 1: every check also watches the machine's global IPv6 address.
    Switch(keys::kIpv6, &AppSettings::ipv6),
    Text(keys::kCurrentAddress6, &AppSettings::currentAddress6),
    // The groups whose mail waits for another try (1-core/MonitoringCycle.h), one a line.
    Text(keys::kMailRetry, &AppSettings::mailRetry),
    // 1: the desktop program shows a desktop notification when an address changes.
    SettingKey{.name = keys::kNotifications,
               .kind = ValueKind::Integer,
               .integerDefault = 1,
               .integerField = &AppSettings::notifications,
               .minimum = 0,
               .maximum = 1},
    SettingKey{.name = keys::kEmail, .kind = ValueKind::Bytes},
    SettingKey{.name = keys::kVersion, .kind = ValueKind::Integer},
};

}  // namespace

std::span<const SettingKey> AllSettingKeys() {
  return kKeys;
}

const SettingKey* FindSettingKey(std::string_view name) {
  for (const SettingKey& key : kKeys) {
    if (EqualsIgnoreCase(key.name, name))
      return &key;
  }
  return nullptr;
}

std::int32_t IntegerDefault(std::string_view name) {
  const SettingKey* key = FindSettingKey(name);
  return key != nullptr ? key->integerDefault : 0;
}

std::string_view TextDefault(std::string_view name) {
  const SettingKey* key = FindSettingKey(name);
  return key != nullptr ? key->textDefault : std::string_view();
}

}  // namespace tarvelle
