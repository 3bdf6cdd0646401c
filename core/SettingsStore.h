#pragma once
// The per-user settings file and its six operations. Every read goes to the file (a parsed copy is
// reused while the file's identity, size and time are unchanged); every write replaces one value
// under an exclusive lock: re-read, change, write a temporary file with mode 0600, fsync, rename.
// Two running copies therefore never lose each other's writes. A damaged file is read as far as it
// can be, and a copy of it is kept beside it before it is first rewritten.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/SettingsFile.h"

namespace tarvelle {

class SettingsStore {
 public:
  explicit SettingsStore(std::filesystem::path file);

  // $XDG_CONFIG_HOME/Vellumcraft/Tarvelle/Settings.reg, ~/.config when XDG_CONFIG_HOME is unset.
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& Path() const { return file_; }

  // Missing values and values of another kind read as the default.
  std::int32_t ReadInt(std::string_view key, std::int32_t defaultValue) const;
  std::string ReadText(std::string_view key, std::string_view defaultValue) const;
  std::optional<Bytes> ReadBytes(std::string_view key) const;

  bool WriteInt(std::string_view key, std::int32_t value);
  bool WriteText(std::string_view key, std::string_view value);
  bool WriteBytes(std::string_view key, std::span<const std::uint8_t> value);

  // Empty when the file can be read or does not exist yet; otherwise why it cannot be read (the
  // reads then give the defaults, which a caller may not want to act on).
  std::string ReadError() const;

  // The whole file as read now (the CLI lists it).
  SettingsDocument ReadAll() const;

  // Where the copy of a damaged file went, when one was made by this store.
  const std::filesystem::path& LastDamagedCopy() const { return damagedCopy_; }

 private:
  bool Write(std::string_view key, StoredValue value);
  const SettingsDocument& Current() const;

  std::filesystem::path file_;
  std::filesystem::path damagedCopy_;
  // Cache of the parsed file, keyed on what stat() says of it.
  mutable SettingsDocument cached_;
  mutable bool cacheValid_ = false;
  mutable std::uint64_t cacheDev_ = 0, cacheIno_ = 0, cacheSize_ = 0;
  mutable std::int64_t cacheMtimeNs_ = 0;
};

}  // namespace tarvelle
