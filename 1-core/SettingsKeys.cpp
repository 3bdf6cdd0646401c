#include "1-core/SettingsKeys.h"

#include <array>

#include "1-core/AsciiText.h"

namespace tarvelle {
namespace {

constexpr SettingKey Int(std::string_view name, std::int32_t def) {
  return {name, ValueKind::Integer, def, {}};
}
constexpr SettingKey IntAtLeast(std::string_view name, std::int32_t def, std::int32_t minimum) {
  return {name, ValueKind::Integer, def, {}, minimum};
}
// An on/off switch: 0 or 1.
constexpr SettingKey Switch(std::string_view name) {
  return {name, ValueKind::Integer, 0, {}, 0, 1};
}
constexpr SettingKey Text(std::string_view name, std::string_view def) {
  return {name, ValueKind::Text, 0, def};
}

constexpr std::array kKeys = {
    Int(keys::kStartInTray, 0),
    Int(keys::kLaunchOnStartup, 0),
    IntAtLeast(keys::kInterval, defaults::kInterval, 0),  // 0 already means no automatic checks
    Int(keys::kMethod, defaults::kMethod),
    Text(keys::kTraceHost, defaults::kTraceHost),
    Int(keys::kMaximumHops, defaults::kMaximumHops),
    Int(keys::kPingTimeout, defaults::kPingTimeout),
    Text(keys::kWebsite, defaults::kWebsite),
    Text(keys::kProxy, ""),
    Int(keys::kPort, 0),
    Text(keys::kUsername, ""),
    Text(keys::kPassword, ""),
    Text(keys::kSmtp, ""),
    Int(keys::kAuthLogin, 0),
    Text(keys::kAuthUser, ""),
    Text(keys::kAuthPwd, ""),
    Text(keys::kUpdateMail, defaults::kUpdateMail),
    Int(keys::kUpdateOnline, 0),
    Int(keys::kAutoExit, 0),
    Text(keys::kCurrentAddress, ""),
    // 1: every check also watches the machine's global IPv6 address.
    Switch(keys::kIpv6),
    Text(keys::kCurrentAddress6, ""),
    SettingKey{keys::kEmail, ValueKind::Bytes, 0, {}},
    Int(keys::kVersion, 0),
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
