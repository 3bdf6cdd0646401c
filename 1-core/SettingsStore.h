#pragma once
// The per-user settings file and its operations. Every read goes to the file (a parsed copy is
// reused while the file's identity, size and time are unchanged). Every change is made under an
// exclusive lock: re-read, change, write a new file (mode 0600, the old one's owner kept, created
// exclusively and never through a symbolic link), fsync, rename over the old one. Two running
// copies therefore never lose each other's changes, and no temporary outlives its writer. A
// damaged file is read as far as it can be, and a copy of it is kept beside it before it is first
// rewritten. Only regular files are read, and a file that does not begin as a settings file is
// never rewritten. A file found empty, or ending inside a line, may be an editor's save in place
// under way (truncate, then write): it is read once more after a short wait, for a read and under
// the lock for a change, and one still empty is the user's, copied aside like a damaged one before
// it is first rewritten.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "1-core/SettingsFile.h"
#include "1-core/UniqueFd.h"

namespace tarvelle {

// How a change of the file ended.
enum class SettingsWrite {
  Written,
  Unchanged,        // the change asked for nothing to be written
  NotSettingsFile,  // the file is not empty and does not begin as a settings file
  Failed,           // `error` tells why
};

// A write's outcome with its reason; true when written.
struct SettingsWriteResult {
  SettingsWrite outcome = SettingsWrite::Failed;
  int error = 0;  // Failed: the errno of the step that failed (EFBIG: the file is over 16 MiB)

  explicit operator bool() const { return outcome == SettingsWrite::Written; }
  bool operator==(SettingsWrite other) const { return outcome == other; }
  // Why nothing was written, in words ("not a Tarvelle settings file", "No space left on
  // device"); empty when written or unchanged.
  std::string Reason() const;
};

class SettingsStore {
 public:
  explicit SettingsStore(std::filesystem::path file);

  // $XDG_CONFIG_HOME/Vellumcraft/Tarvelle/Settings.reg, ~/.config when XDG_CONFIG_HOME is unset.
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& Path() const { return file_; }

  // Missing values and values of another kind read as the key table's default
  // (core/SettingsKeys.h).
  std::int32_t ReadInt(std::string_view key) const { return Current().Integer(key); }
  std::string ReadText(std::string_view key) const { return Current().Text(key); }
  std::optional<Bytes> ReadBytes(std::string_view key) const { return Current().BytesOf(key); }
  // The same with a default of the caller's, for a name outside the table.
  std::int32_t ReadInt(std::string_view key, std::int32_t defaultValue) const;
  std::string ReadText(std::string_view key, std::string_view defaultValue) const;

  // One value each, through Update.
  SettingsWriteResult WriteInt(std::string_view key, std::int32_t value);
  SettingsWriteResult WriteText(std::string_view key, std::string_view value);
  SettingsWriteResult WriteBytes(std::string_view key, std::span<const std::uint8_t> value);

  // Read, change and write in one hold of the lock: `change` gets the file's document as it is
  // now and edits it; it returns false to leave the file as it is. A change computed from what is
  // stored thus never drops another copy's change made meanwhile. `change` must not write
  // through any store of the same file (the lock is held), and may run while none is running.
  using DocumentChange = std::function<bool(SettingsDocument&)>;
  SettingsWriteResult Update(const DocumentChange& change);

  // Empty when the file can be read or does not exist yet; otherwise why it cannot be read (the
  // reads then give the defaults, which a caller may not want to act on).
  std::string ReadError() const;
  // The file is not empty and does not begin as a settings file; it is never rewritten.
  bool NotSettingsFile() const;

  // The whole document as read now: every value in file order, and whether a line was unreadable.
  SettingsDocument ReadAll() const;

  // An exclusive lock on the file named like the settings file plus `suffix` (".check.lock"),
  // beside the file a link leads to; empty (errno set) when it cannot be had. Without `wait`, a
  // lock another holds gives errno EWOULDBLOCK at once. The lock ends with the descriptor.
  UniqueFd LockBeside(std::string_view suffix, bool wait) const;
  // The same file opened but not locked, for a caller that waits for the lock its own way.
  UniqueFd OpenBeside(std::string_view suffix) const;

  // Where the copy of a damaged (or emptied) file went, when one was made by this store.
  const std::filesystem::path& LastDamagedCopy() const { return damagedCopy_; }

 private:
  SettingsWriteResult Write(std::string_view key, StoredValue value);
  const SettingsDocument& Current() const;

  std::filesystem::path file_;
  std::filesystem::path damagedCopy_;
  // Cache of the parsed file, keyed on what stat() says of it.
  mutable SettingsDocument cached_;
  mutable bool cachedForeign_ = false;
  mutable int readError_ = 0;  // the errno of the last read that failed; 0 when it worked
  mutable bool cacheValid_ = false;
  mutable std::uint64_t cacheDev_ = 0, cacheIno_ = 0, cacheSize_ = 0;
  mutable std::int64_t cacheMtimeNs_ = 0;
};

}  // namespace tarvelle
