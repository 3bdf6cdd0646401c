#include "1-core/AppSettings.h"

#include "1-core/SettingsStore.h"

namespace tarvelle {
namespace {

// The field of `key` in `settings` (const or not) when the key has one of that kind; null
// otherwise.
template <class Settings>
auto IntegerOf(Settings& settings, std::string_view key) {
  const SettingKey* row = FindSettingKey(key);
  return row != nullptr && row->integerField != nullptr ? &(settings.*(row->integerField))
                                                        : nullptr;
}
template <class Settings>
auto TextOf(Settings& settings, std::string_view key) {
  const SettingKey* row = FindSettingKey(key);
  return row != nullptr && row->textField != nullptr ? &(settings.*(row->textField)) : nullptr;
}

}  // namespace

AppSettings::AppSettings() {
  for (const SettingKey& row : AllSettingKeys()) {
    if (row.integerField != nullptr)
      this->*row.integerField = row.integerDefault;
    if (row.textField != nullptr)
      this->*row.textField = std::string(row.textDefault);
  }
}

std::int32_t* AppSettings::IntegerField(std::string_view key) {
  return IntegerOf(*this, key);
}

const std::int32_t* AppSettings::IntegerField(std::string_view key) const {
  return IntegerOf(*this, key);
}

std::string* AppSettings::TextField(std::string_view key) {
  return TextOf(*this, key);
}

const std::string* AppSettings::TextField(std::string_view key) const {
  return TextOf(*this, key);
}

void AppSettings::Load(const SettingsStore& store) {
  for (const SettingKey& row : AllSettingKeys()) {
    if (row.integerField != nullptr)
      this->*row.integerField = store.ReadInt(row.name);
    if (row.textField != nullptr)
      this->*row.textField = store.ReadText(row.name);
  }
}

void AppSettings::CopyFrom(const AppSettings& other, std::span<const std::string_view> keys) {
  for (std::string_view key : keys) {
    if (std::int32_t* field = IntegerField(key))
      *field = *other.IntegerField(key);
    if (std::string* field = TextField(key))
      *field = *other.TextField(key);
  }
}

SettingsWriteResult AppSettings::Save(SettingsStore& store,
                                      std::span<const std::string_view> keys) const {
  // One change of the file: another copy never reads half of a confirmed dialog.
  return store.Update([this, keys](SettingsDocument& doc) {
    for (std::string_view key : keys) {
      const SettingKey* row = FindSettingKey(key);
      if (row == nullptr)
        continue;
      if (row->integerField != nullptr)
        doc.Set(row->name, this->*row->integerField);
      if (row->textField != nullptr)
        doc.Set(row->name, this->*row->textField);
    }
    return true;
  });
}

}  // namespace tarvelle
