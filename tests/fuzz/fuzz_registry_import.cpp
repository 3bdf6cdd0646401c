// The registry-export importer: any bytes must be refused or give only known settings of their
// own kind, with mail groups in the layout "Version" announces, that the settings file writes and
// reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "1-core/SettingsKeys.h"
#include "2-notify/RegistryImport.h"
#include "2-notify/StoredGroups.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvelle;
  RegistryImport imported =
      ReadRegistryExport(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!imported) {
    if (!imported.values.values.empty())
      std::abort();
    return 0;
  }
  if (imported.values.values.empty() || imported.values.damaged)
    std::abort();
  for (const auto& [name, value] : imported.values.values) {
    const SettingKey* key = FindSettingKey(name);
    if (key == nullptr || key->kind != KindOf(value))
      std::abort();
  }
  if (std::optional<Bytes> email = imported.values.BytesOf(keys::kEmail)) {
    std::vector<MailGroup> groups;
    std::size_t trailing = 1;
    if (imported.values.Integer(keys::kVersion) < 1 ||
        !ReadStoredGroups(*email, true, groups, &trailing) || trailing != 0 ||
        groups.size() != imported.groups)
      std::abort();
  }
  SettingsDocument again = ParseSettingsText(SerializeSettings(imported.values));
  if (again.damaged || again.values != imported.values.values)
    std::abort();
  return 0;
}
