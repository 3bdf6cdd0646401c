#pragma once
// A file written beside the settings file (those hold passwords) that gets its name only once it
// is complete and on disk. It is created with mode 0600, exclusively and never through a symbolic
// link: unnamed (O_TMPFILE) where the file system allows that, otherwise as TEMP-PREFIX plus a
// random suffix. LinkAs never replaces or follows anything already at the name; ReplaceAs renames
// over it. Whatever was not given its name is gone when the object ends. A writer killed between
// naming its temporary and renaming it leaves that behind: all staging happens under the settings
// lock, so RemoveStaleTemporaries, run under that lock, finds only what dead writers left.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "1-core/UniqueFd.h"

namespace tarvelle {

class StagedFile {
 public:
  // `tempPrefix` (".../Settings.reg.tmp-") names the folder and any temporary's name. Empty when
  // no file can be made there (errno tells why).
  static std::optional<StagedFile> Create(const std::filesystem::path& tempPrefix);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  // Every byte, then fsync. False on any failure (a full disk: ENOSPC).
  bool Write(std::string_view bytes);
  // Gives the file the owner and group of another file; false when that is not allowed.
  bool OwnLike(uid_t uid, gid_t gid);
  // False, errno EEXIST, when something (a symbolic link too) already has the name.
  bool LinkAs(const std::filesystem::path& name);
  bool ReplaceAs(const std::filesystem::path& name);

 private:
  StagedFile(UniqueFd fd, std::filesystem::path prefix, std::filesystem::path tempName);
  bool NameTemporary();
  // Gives the nameless file `name`; errno says why not (EEXIST: the name is taken).
  bool LinkDescriptorAs(const std::filesystem::path& name);

  UniqueFd fd_;
  std::filesystem::path prefix_;
  std::filesystem::path tempName_;  // empty while the file has no name
};

// Sixteen hex digits from the kernel's random source: names nobody can guess.
std::string RandomSuffix();

// Removes every entry of the folder whose name begins with tempPrefix's file name.
void RemoveStaleTemporaries(const std::filesystem::path& tempPrefix);

// Creates the missing folders above `file`, each 0700 whatever the umask (a folder made readable
// would let others see the names of the files it holds). False (errno set) on failure.
bool MakePrivateParents(const std::filesystem::path& file);

// The lock file named like `target` plus `suffix`, its folders made first, opened (made when
// missing) but not locked; empty (errno set) when it cannot be.
UniqueFd OpenBeside(const std::filesystem::path& target, std::string_view suffix);
// The same, with an exclusive flock; without `wait`, a lock held elsewhere gives errno
// EWOULDBLOCK at once. The lock ends with the descriptor.
UniqueFd LockBeside(const std::filesystem::path& target, std::string_view suffix = ".lock",
                    bool wait = true);

// Keeps `text` beside `target` as TARGET.LABEL-YYYYmmdd-HHMMSS-XXXXXXXX, named only once complete
// (a full disk leaves nothing); `copy` gets the name. False (errno set) when it cannot be made.
bool KeepCopyBeside(const std::filesystem::path& target, std::string_view label,
                    std::string_view text, std::filesystem::path& copy);

}  // namespace tarvelle
