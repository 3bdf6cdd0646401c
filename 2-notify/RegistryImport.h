#pragma once
// A registry export of the Windows program's key, as its registry editor writes it ("reg export
// HKCU\Software\Vellumcraft\Tarvelle" or the editor's Export): "REGEDIT4" in the Traditional
// Chinese code page (CP950), or "Windows Registry Editor Version 5.00" in UTF-16LE with a
// byte-order mark. The values of the Settings subkey this program knows are read (texts as
// UTF-8, the texts inside the "Email" records too); every other value is named as left out.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "1-core/SettingsFile.h"

namespace tarvelle {

// The most an export may hold; larger files are refused unread.
inline constexpr std::size_t kMaxRegistryExportBytes = 4 * 1024 * 1024;

struct RegistryImport {
  SettingsDocument values;           // the known values, ready to store
  std::vector<std::string> leftOut;  // "Name: why", one per value (or foreign key) left out
  std::size_t groups = 0;            // how many mail groups "Email" holds
  std::string error;                 // not empty: the file is refused, and why

  explicit operator bool() const { return error.empty(); }
};

RegistryImport ReadRegistryExport(std::string_view fileBytes);

// `text` from the Windows code page of Traditional Chinese to UTF-8; false when it is not valid
// there.
bool Cp950ToUtf8(std::string_view text, std::string& out);

}  // namespace tarvelle
