#include "1-core/SettingsKeys.h"

#include <array>

#include "1-core/AsciiText.h"

namespace tarvelle {
namespace {

constexpr SettingKey Integer(std::string_view name, std::int32_t byDefault = 0) {
  return {.name = name, .kind = ValueKind::Integer, .integerDefault = byDefault};
}
// An on/off switch: 0 or 1, off by default.
constexpr SettingKey Switch(std::string_view name) {
  return {.name = name, .kind = ValueKind::Integer, .minimum = 0, .maximum = 1};
}
constexpr SettingKey Text(std::string_view name, std::string_view byDefault = {}) {
  return {.name = name, .kind = ValueKind::Text, .textDefault = byDefault};
}

constexpr std::array kKeys = {
    Integer(keys::kStartInTray),
    Integer(keys::kLaunchOnStartup),
    // 0 already means no automatic checks.
    SettingKey{
        .name = keys::kInterval, .kind = ValueKind::Integer, .integerDefault = 120, .minimum = 0},
    Integer(keys::kMethod, 2),  // DetectMethod::WebPage
    Text(keys::kTraceHost, "www.google.com"),
    Integer(keys::kMaximumHops, 10),
    Integer(keys::kPingTimeout, 2500),
    Text(keys::kWebsite, "http://checkip.amazonaws.com"),
    Text(keys::kProxy),
    Integer(keys::kPort),
    Text(keys::kUsername),
    Text(keys::kPassword),
    Text(keys::kSmtp),
    Integer(keys::kAuthLogin),
    Text(keys::kAuthUser),
    Text(keys::kAuthPwd),
    Text(keys::kUpdateMail, "someone@example.com"),
    Integer(keys::kUpdateOnline),
    Integer(keys::kAutoExit),
    Text(keys::kCurrentAddress),
    // 1: every check also watches the machine's global IPv6 address.
    Switch(keys::kIpv6),
    Text(keys::kCurrentAddress6),
    SettingKey{.name = keys::kEmail, .kind = ValueKind::Bytes},
    Integer(keys::kVersion),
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
