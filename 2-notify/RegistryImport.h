#pragma once
// A registry export of the Windows program's key, as its registry editor writes it ("reg export
// HKCU\Software\Vellumcraft\Tarvelle" or the editor's Export): "REGEDIT4" in the Traditional
// Chinese code page (CP950), or "Windows Registry Editor Version 5.00" in UTF-16LE with a
// byte-order mark. The values of the Settings subkey this program knows are read (texts as
// UTF-8, the texts inside the "Email" records too); every other value is named as left out.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "1-core/SettingsFile.h"
#include "1-core/SettingsStore.h"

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

// The export in the file at `path`, read whole and checked: what tarvelle-cli import and the
// window's "匯入 Windows 設定..." both read. A FIFO or a device is refused without waiting on it, a
// file over kMaxRegistryExportBytes unread. `error` says why a file is not taken, in the words
// both front ends show: "cannot read PATH: why", or "PATH: why; nothing was changed".
RegistryImport ReadRegistryExportFile(const std::string& path);

// How storing an import ended.
struct StoredImport {
  std::filesystem::path copy;  // where the former settings are kept; empty: there was no file
  std::string error;           // not empty: what went wrong (nothing was changed unless it says)

  explicit operator bool() const { return error.empty(); }
};

// Sets the imported values over the settings in `store` in one change of the file: under its lock,
// the file as it is now is first kept beside it as SETTINGS.before-import-TIME-XXXXXXXX (named
// only once complete), and nothing is written when that copy cannot be made. Values the export
// does not hold stay as they are; names take the key table's spelling.
StoredImport StoreRegistryImport(SettingsStore& store, const RegistryImport& imported);

// `text` from the Windows code page of Traditional Chinese to UTF-8; false when it is not valid
// there.
bool Cp950ToUtf8(std::string_view text, std::string& out);

}  // namespace tarvelle
