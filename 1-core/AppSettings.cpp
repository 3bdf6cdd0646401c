#include "1-core/AppSettings.h"

#include <variant>

#include "1-core/AsciiText.h"
#include "1-core/SettingsStore.h"

namespace tarvelle {
namespace {

using IntegerMember = std::int32_t AppSettings::*;
using TextMember = std::string AppSettings::*;

// One key and the field that holds it.
struct FieldBinding {
  std::string_view key;
  std::variant<IntegerMember, TextMember> field;
};

// Every field, in the order they are declared and loaded.
constexpr FieldBinding kFields[] = {
    {keys::kStartInTray, &AppSettings::startInTray},
    {keys::kLaunchOnStartup, &AppSettings::launchOnStartup},
    {keys::kInterval, &AppSettings::interval},
    {keys::kMethod, &AppSettings::method},
    {keys::kTraceHost, &AppSettings::traceHost},
    {keys::kMaximumHops, &AppSettings::maximumHops},
    {keys::kPingTimeout, &AppSettings::pingTimeout},
    {keys::kWebsite, &AppSettings::website},
    {keys::kProxy, &AppSettings::proxy},
    {keys::kPort, &AppSettings::port},
    {keys::kUsername, &AppSettings::username},
    {keys::kPassword, &AppSettings::password},
    {keys::kSmtp, &AppSettings::smtp},
    {keys::kAuthLogin, &AppSettings::authLogin},
    {keys::kAuthUser, &AppSettings::authUser},
    {keys::kAuthPwd, &AppSettings::authPassword},
    {keys::kUpdateMail, &AppSettings::updateMail},
    {keys::kUpdateOnline, &AppSettings::updateOnline},
    {keys::kAutoExit, &AppSettings::autoExit},
    {keys::kCurrentAddress, &AppSettings::currentAddress},
    {keys::kIpv6, &AppSettings::ipv6},
    {keys::kCurrentAddress6, &AppSettings::currentAddress6},
};

const FieldBinding* FindField(std::string_view key) {
  for (const FieldBinding& binding : kFields) {
    if (EqualsIgnoreCase(binding.key, key))
      return &binding;
  }
  return nullptr;
}

// The field of `key` in `settings` (const or not) when it holds a `Value`; null otherwise.
template <class Value, class Settings>
auto FieldOf(Settings& settings, std::string_view key) {
  const FieldBinding* binding = FindField(key);
  auto* member = binding != nullptr ? std::get_if<Value AppSettings::*>(&binding->field) : nullptr;
  return member != nullptr ? &(settings.**member) : nullptr;
}

void SetDefault(std::string_view key, std::int32_t& field) {
  field = IntegerDefault(key);
}
void SetDefault(std::string_view key, std::string& field) {
  field = TextDefault(key);
}

void Read(const SettingsStore& store, std::string_view key, std::int32_t& field) {
  field = store.ReadInt(key);
}
void Read(const SettingsStore& store, std::string_view key, std::string& field) {
  field = store.ReadText(key);
}

}  // namespace

AppSettings::AppSettings() {
  for (const FieldBinding& binding : kFields)
    std::visit([&](auto member) { SetDefault(binding.key, this->*member); }, binding.field);
}

std::int32_t* AppSettings::IntegerField(std::string_view key) {
  return FieldOf<std::int32_t>(*this, key);
}

const std::int32_t* AppSettings::IntegerField(std::string_view key) const {
  return FieldOf<std::int32_t>(*this, key);
}

std::string* AppSettings::TextField(std::string_view key) {
  return FieldOf<std::string>(*this, key);
}

const std::string* AppSettings::TextField(std::string_view key) const {
  return FieldOf<std::string>(*this, key);
}

void AppSettings::Load(const SettingsStore& store) {
  for (const FieldBinding& binding : kFields)
    std::visit([&](auto member) { Read(store, binding.key, this->*member); }, binding.field);
}

void AppSettings::CopyFrom(const AppSettings& other, std::span<const std::string_view> keys) {
  for (std::string_view key : keys) {
    if (const FieldBinding* binding = FindField(key))
      std::visit([&](auto member) { this->*member = other.*member; }, binding->field);
  }
}

SettingsWriteResult AppSettings::Save(SettingsStore& store,
                                      std::span<const std::string_view> keys) const {
  // One change of the file: another copy never reads half of a confirmed dialog.
  return store.Update([this, keys](SettingsDocument& doc) {
    for (std::string_view key : keys) {
      if (const FieldBinding* binding = FindField(key))
        std::visit([&](auto member) { doc.Set(binding->key, this->*member); }, binding->field);
    }
    return true;
  });
}

}  // namespace tarvelle
