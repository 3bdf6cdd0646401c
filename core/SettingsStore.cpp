/*
 * Backs SettingsStore with POSIX file calls. Reads open the file, stat it, and reparse it through
 * ParseSettingsText only when device, inode, size or nanosecond modification time differ from the
 * cached copy. A write resolves a symbolic link, takes an flock on a ".lock" file beside the
 * target, re-reads and reparses under it, saves a timestamped copy of a damaged file, sets one
 * value, and replaces the file with an fsync'd temporary through rename. A successful write clears
 * the cache so the next read reparses.
 */
#include "core/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/UniqueFd.h"

namespace tarvelle {
namespace {

// A settings file larger than this is not ours: it is not read (EFBIG), and so never rewritten,
// which would drop everything past the part that was read.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Retries EINTR; fails with EFBIG once the text passes kMaxFileBytes, checked after each chunk of
// up to 64 KiB.
bool ReadWholeFile(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      return true;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxFileBytes) {
      errno = EFBIG;
      return false;
    }
  }
}

// Loops because write may take only part of the data.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Does nothing when the parent exists; otherwise creates it and gives the deepest directory mode
// 0700. Errors are dropped here and show up when the later open fails.
void MakeParents(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path dir = file.parent_path();
  if (dir.empty() || std::filesystem::exists(dir, ec))
    return;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  // Year, month, day, a dash, then hours, minutes and seconds in local time.
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path SettingsStore::DefaultPath() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME is used; a relative one falls back to HOME, and no HOME to
  // "./.config".
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr ? home : ".") / ".config";
  }
  return base / "Vellumcraft" / "Tarvelle" / "Settings.reg";
}

const SettingsDocument& SettingsStore::Current() const {
  UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // A file that cannot be opened reads as an empty document, so every read gives its default.
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    cached_ = SettingsDocument{};
    cacheValid_ = false;
    return cached_;
  }
  std::int64_t mtimeNs =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // A rewrite by rename gets a new inode, so another copy's write is seen even when size and time
  // match.
  if (cacheValid_ && cacheDev_ == st.st_dev && cacheIno_ == st.st_ino &&
      cacheSize_ == static_cast<std::uint64_t>(st.st_size) && cacheMtimeNs_ == mtimeNs) {
    return cached_;
  }
  std::string text;
  // A read failure, EFBIG included, also gives the empty document and leaves the cache invalid.
  if (!ReadWholeFile(fd.get(), text)) {
    cached_ = SettingsDocument{};
    cacheValid_ = false;
    return cached_;
  }
  cached_ = ParseSettingsText(text);
  cacheValid_ = true;
  cacheDev_ = st.st_dev;
  cacheIno_ = st.st_ino;
  cacheSize_ = static_cast<std::uint64_t>(st.st_size);
  cacheMtimeNs_ = mtimeNs;
  return cached_;
}

std::string SettingsStore::ReadError() const {
  UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd)
    return errno == ENOENT ? std::string() : std::strerror(errno);
  std::string text;
  if (!ReadWholeFile(fd.get(), text))
    return std::strerror(errno);
  return {};
}

SettingsDocument SettingsStore::ReadAll() const {
  // Returns a copy, so later reads that refresh the cache leave the caller's document unchanged.
  return Current();
}

std::int32_t SettingsStore::ReadInt(std::string_view key, std::int32_t defaultValue) const {
  const StoredValue* v = Current().Find(key);
  // A stored text "5" read as an integer gives the default; no conversion is done.
  if (v == nullptr || KindOf(*v) != ValueKind::Integer)
    return defaultValue;
  return std::get<std::int32_t>(*v);
}

std::string SettingsStore::ReadText(std::string_view key, std::string_view defaultValue) const {
  const StoredValue* v = Current().Find(key);
  if (v == nullptr || KindOf(*v) != ValueKind::Text)
    return std::string(defaultValue);
  return std::get<std::string>(*v);
}

std::optional<Bytes> SettingsStore::ReadBytes(std::string_view key) const {
  const StoredValue* v = Current().Find(key);
  if (v == nullptr || KindOf(*v) != ValueKind::Bytes)
    return std::nullopt;
  return std::get<Bytes>(*v);
}

bool SettingsStore::WriteInt(std::string_view key, std::int32_t value) {
  return Write(key, value);
}

bool SettingsStore::WriteText(std::string_view key, std::string_view value) {
  return Write(key, std::string(value));
}

bool SettingsStore::WriteBytes(std::string_view key, std::span<const std::uint8_t> value) {
  return Write(key, Bytes(value.begin(), value.end()));
}

bool SettingsStore::Write(std::string_view key, StoredValue value) {
  // A settings file that is a symbolic link (kept with other dotfiles, say) stays one: the file it
  // leads to is rewritten, beside itself, and locked there.
  std::filesystem::path target = file_;
  std::error_code ec;
  if (std::filesystem::is_symlink(file_, ec)) {
    // Follows the whole chain of links; the file at the end need not exist yet.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(file_, ec);
    if (ec)
      return false;
    target = resolved;
  }
  MakeParents(target);
  std::filesystem::path lockPath = target;
  lockPath += ".lock";
  // Locking a separate file keeps the lock on one inode while the target itself is replaced by
  // rename; the lock is released when `lock` closes on return.
  UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock)
    return false;
  // Blocks until any other writer releases the lock.
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR)
      return false;
  }

  // Under the lock: read what is there now, so a write of another copy is kept.
  std::string text;
  bool existed = false;
  {
    // A missing file reads as empty text, which parses to an empty, undamaged document.
    UniqueFd in(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (in) {
      existed = true;
      if (!ReadWholeFile(in.get(), text))
        return false;
    } else if (errno != ENOENT) {
      return false;
    }
  }
  SettingsDocument doc = ParseSettingsText(text);
  if (existed && doc.damaged) {
    // Keep the damaged original before its unreadable lines are dropped by the rewrite.
    std::filesystem::path copy = target;
    copy += ".damaged-" + Timestamp();
    UniqueFd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // The copy must be on disk before the rewrite; if it cannot be made, the original is left as
    // it is.
    if (!out || !WriteAll(out.get(), text) || ::fsync(out.get()) != 0)
      return false;
    damagedCopy_ = copy;
  }
  doc.Set(key, std::move(value));
  std::string serialized = SerializeSettings(doc);

  std::filesystem::path temp = target;
  // Suffixed with the process id; the lock already keeps writers through this lock file to one at
  // a time.
  temp += ".tmp-" + std::to_string(::getpid());
  {
    UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out)
      return false;
    ::fchmod(out.get(), 0600);
    if (!WriteAll(out.get(), serialized) || ::fsync(out.get()) != 0) {
      ::unlink(temp.c_str());
      return false;
    }
  }
  // rename replaces the file in one step: a reader sees the old text or the new, never a mix.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  std::filesystem::path dir = target.parent_path();
  // Syncing the directory makes the rename itself durable; a failure here is ignored, as the new
  // file is already in place.
  UniqueFd dirFd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd)
    ::fsync(dirFd.get());
  cacheValid_ = false;
  return true;
}

}  // namespace tarvelle
