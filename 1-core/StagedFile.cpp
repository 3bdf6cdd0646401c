/*
 * Stages a file beside a target so that it appears under its final name only when complete. Create
 * makes it unnamed with O_TMPFILE, or else as the prefix plus a random suffix, created
 * exclusively. Write fills and syncs it. LinkAs (never replacing) or ReplaceAs (replacing) then
 * names it and syncs the folder, and the destructor unlinks any temporary name still held. The
 * free helpers build on the same pieces: private parent folders, lock files beside the target, a
 * sweep of prefixed temporaries, and time-stamped copies linked only once written.
 */
#include "1-core/StagedFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "1-core/FileIo.h"

namespace tarvelle {
namespace {

// A name clash with a random suffix is next to impossible; a few tries cover it.
constexpr int kNameTries = 16;

// A bare file name has no parent path, so "." stands in for the current folder:
// "Settings.reg.tmp-" gives ".", while "/a/b.tmp-" gives "/a".
std::filesystem::path FolderOf(const std::filesystem::path& prefix) {
  std::filesystem::path dir = prefix.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

// Syncing the folder makes the new directory entry itself durable, not just the file's bytes. A
// folder that cannot be opened is skipped silently, so the caller's result never depends on this
// step.
void SyncFolder(const std::filesystem::path& name) {
  UniqueFd dir(::open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir)
    ::fsync(dir.get());
}

}  // namespace

// Fills all 8 bytes, retrying short reads and EINTR, and prints them as 16 zero-padded lowercase
// hex digits. A value of 0x1f, for example, gives "000000000000001f". If getrandom fails partway,
// the bytes it did not fill stay zero.
std::string RandomSuffix() {
  std::uint64_t value = 0;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  while (got < sizeof value) {
    ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;  // no random source: the exclusive creation still refuses any planted name
    got += static_cast<std::size_t>(n);
  }
  // Sixteen digits plus the terminating NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The unnamed file is returned with an empty temporary name. When O_TMPFILE fails, the named tries
// follow. Only EEXIST draws another suffix; any other error returns empty at once, with open's
// errno left for the caller.
std::optional<StagedFile> StagedFile::Create(const std::filesystem::path& tempPrefix) {
  // Unnamed first: it can never be left behind, nor be seen half written.
  UniqueFd fd(::open(FolderOf(tempPrefix).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd) {
    ::fchmod(fd.get(), 0600);  // whatever the umask
    return StagedFile(std::move(fd), tempPrefix, {});
  }
  // O_EXCL with O_NOFOLLOW refuses any existing entry at the name, a symbolic link included, so a
  // clash shows up as EEXIST.
  for (int i = 0; i < kNameTries; ++i) {
    std::filesystem::path name = tempPrefix;
    name += RandomSuffix();
    fd.Reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd) {
      ::fchmod(fd.get(), 0600);
      return StagedFile(std::move(fd), tempPrefix, name);
    }
    if (errno != EEXIST)
      return std::nullopt;
  }
  // Every try clashed, so errno is still EEXIST from the last open.
  return std::nullopt;
}

StagedFile::StagedFile(UniqueFd fd, std::filesystem::path prefix, std::filesystem::path tempName)
    : fd_(std::move(fd)), prefix_(std::move(prefix)), tempName_(std::move(tempName)) {}

// Exchanging the name leaves the moved-from object with an empty one, so its destructor cannot
// unlink the file now owned here.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      prefix_(std::move(other.prefix_)),
      tempName_(std::exchange(other.tempName_, {})) {}

// Only a named temporary needs removing; an unnamed file disappears when fd_ closes.
StagedFile::~StagedFile() {
  if (!tempName_.empty())
    ::unlink(tempName_.c_str());
}

bool StagedFile::Write(std::string_view bytes) {
  // The fsync comes before any naming, so a name never points at bytes not yet on disk.
  return WriteAll(fd_.get(), bytes) && ::fsync(fd_.get()) == 0;
}

// fchown is skipped when owner and group already match. A writer keeping its own ownership thus
// succeeds without any privilege to change owners.
bool StagedFile::OwnLike(uid_t uid, gid_t gid) {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0)
    return false;
  if (st.st_uid == uid && st.st_gid == gid)
    return true;
  return ::fchown(fd_.get(), uid, gid) == 0;
}

// The /proc/self/fd entry lets linkat with AT_SYMLINK_FOLLOW name the open file. linkat never
// replaces an existing name, so a taken name fails with EEXIST.
bool StagedFile::LinkDescriptorAs(const std::filesystem::path& name) {
  std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  // No /proc: linking the descriptor itself needs CAP_DAC_READ_SEARCH.
  return errno == ENOENT && ::linkat(fd_.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

bool StagedFile::LinkAs(const std::filesystem::path& name) {
  if (tempName_.empty()) {
    if (!LinkDescriptorAs(name))
      return false;
  } else if (::renameat2(AT_FDCWD, tempName_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) !=
             0) {
    // EINVAL is how renameat2 reports an unsupported flag; any other error, EEXIST included, is
    // passed to the caller.
    if (errno != EINVAL)
      return false;
    // A file system without RENAME_NOREPLACE: link() refuses a taken name just the same.
    if (::link(tempName_.c_str(), name.c_str()) != 0)
      return false;
    ::unlink(tempName_.c_str());
  }
  // Cleared so that the destructor leaves the file alone under its new name.
  tempName_.clear();
  SyncFolder(name);
  return true;
}

// Gives an unnamed file a temporary name, because rename needs one to move. Each try that finds
// the name taken draws a new suffix.
bool StagedFile::NameTemporary() {
  for (int i = 0; i < kNameTries; ++i) {
    std::filesystem::path name = prefix_;
    name += RandomSuffix();
    if (LinkDescriptorAs(name)) {
      tempName_ = name;
      return true;
    }
    if (errno != EEXIST)
      return false;
  }
  return false;
}

bool StagedFile::ReplaceAs(const std::filesystem::path& name) {
  // rename() is the only atomic replacement, and it needs a name to move.
  if (tempName_.empty() && !NameTemporary())
    return false;
  // A failed rename keeps tempName_ set, so the destructor still removes the temporary.
  if (::rename(tempName_.c_str(), name.c_str()) != 0)
    return false;
  tempName_.clear();
  SyncFolder(name);
  return true;
}

// An entry matches only when its name begins with the prefix and is longer than it. With prefix
// "Settings.reg.tmp-", "Settings.reg.tmp-abc" is removed but "Settings.reg" is not. The header
// requires the settings lock here, so that no live writer's temporary is taken.
void RemoveStaleTemporaries(const std::filesystem::path& tempPrefix) {
  UniqueFd dirFd(::open(FolderOf(tempPrefix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd)
    return;
  DIR* dir = ::fdopendir(dirFd.get());
  if (dir == nullptr)
    return;
  // fdopendir now owns the descriptor and closedir closes it; releasing it keeps UniqueFd from
  // closing it a second time.
  dirFd.Release();
  const std::string prefix = tempPrefix.filename().string();
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() > prefix.size() && name.starts_with(prefix))
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// Walks upward collecting each folder that lstat reports missing, then creates them top-down. For
// "/h/.config/V/Settings.reg" with only "/h" present, "/h/.config" is made first, then
// "/h/.config/V".
bool MakePrivateParents(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  std::vector<std::filesystem::path> missing;
  struct stat st {};
  while (!dir.empty() && ::lstat(dir.c_str(), &st) != 0 && errno == ENOENT) {
    missing.push_back(dir);
    // At the root, parent_path() returns the path itself; this break ends the walk there.
    if (dir == dir.parent_path())
      break;
    dir = dir.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      if (errno != EEXIST)
        return false;
      continue;  // made meanwhile by someone else, who chose its mode
    }
    // mkdir's mode is reduced by the umask, so chmod sets 0700 exactly.
    if (::chmod(it->c_str(), 0700) != 0)
      return false;
  }
  return true;
}

UniqueFd OpenBeside(const std::filesystem::path& target, std::string_view suffix) {
  if (!MakePrivateParents(target))
    return UniqueFd();
  std::filesystem::path lockPath = target;
  lockPath += suffix;
  // O_NOFOLLOW refuses a symbolic link at the lock name. There is no O_TRUNC, so an existing lock
  // file is opened as it is.
  return UniqueFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

UniqueFd LockBeside(const std::filesystem::path& target, std::string_view suffix, bool wait) {
  UniqueFd lock = OpenBeside(target, suffix);
  // EINTR retries the flock. Any other error empties the descriptor, which ends the loop, and
  // errno is restored after Reset's close.
  while (lock && ::flock(lock.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      int error = errno;
      lock.Reset();
      errno = error;
    }
  }
  return lock;
}

bool KeepCopyBeside(const std::filesystem::path& target, std::string_view label,
                    std::string_view text, std::filesystem::path& copy) {
  std::filesystem::path tempPrefix = target;
  tempPrefix += ".tmp-";
  // Staging under the target's temporary prefix means a writer killed before linking leaves at
  // most a name that RemoveStaleTemporaries sweeps.
  std::optional<StagedFile> staged = StagedFile::Create(tempPrefix);
  if (!staged || !staged->Write(text))
    return false;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  // The stamp is 15 characters, well within the 32-byte buffer.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  for (int i = 0; i < kNameTries; ++i) {
    std::filesystem::path name = target;
    // The eight hex digits keep names apart when two copies share a second. LinkAs refuses a taken
    // name, so a clash draws another suffix.
    name += "." + std::string(label) + "-" + stamp + "-" + RandomSuffix().substr(0, 8);
    if (staged->LinkAs(name)) {
      copy = name;
      return true;
    }
    if (errno != EEXIST)
      return false;
  }
  return false;
}

}  // namespace tarvelle
