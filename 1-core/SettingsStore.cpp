#include "1-core/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "1-core/ConfigFolder.h"
#include "1-core/FileIo.h"
#include "1-core/StagedFile.h"
#include "1-core/UniqueFd.h"

namespace tarvelle {
namespace {

// A settings file larger than this is not ours: it is not read (EFBIG), and so never rewritten,
// which would drop everything past the part that was read.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// The errno of the step that just failed.
SettingsWriteResult Failure() {
  return {SettingsWrite::Failed, errno};
}

std::filesystem::path TempPrefix(const std::filesystem::path& target) {
  std::filesystem::path prefix = target;
  prefix += ".tmp-";
  return prefix;
}

// Opens the settings file for reading without waiting: a FIFO put in its place would otherwise
// block open() until someone writes to it. Anything but a regular file is refused (errno
// EINVAL), as a directory, a FIFO or a device is never a settings file.
UniqueFd OpenSettingsFile(const std::filesystem::path& path, struct stat& st) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd)
    return fd;
  if (::fstat(fd.get(), &st) != 0)
    return UniqueFd();
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return UniqueFd();
  }
  return fd;
}

// Keeps the damaged original under a fresh name before its unreadable lines are dropped by the
// rewrite.
bool KeepDamagedCopy(const std::filesystem::path& target, std::string_view text,
                     std::filesystem::path& copy) {
  return KeepCopyBeside(target, "damaged", text, copy);
}

// A settings file that is a symbolic link (kept with other dotfiles, say) stays one: the file it
// leads to is rewritten, beside itself, and locked there. A link that leads nowhere yet is written
// through just the same: its file is created where it points.
bool FindWriteTarget(const std::filesystem::path& file, std::filesystem::path& target) {
  constexpr int kMaxLinks = 40;  // what the kernel follows in one path
  target = file;
  for (int hops = 0;; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec))
      return true;
    if (hops == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    std::filesystem::path next = std::filesystem::read_symlink(target, ec);
    if (ec) {
      errno = ec.value();
      return false;
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
    target = target.lexically_normal();
  }
}

struct ExistingFile {
  bool exists = false;
  struct stat st {};
  std::string text;
};

// What the target holds now; false (errno set) when it exists and cannot be read whole.
bool ReadExisting(const std::filesystem::path& target, ExistingFile& existing) {
  UniqueFd in = OpenSettingsFile(target, existing.st);
  if (!in)
    return errno == ENOENT;
  existing.exists = true;
  ReadResult read = ReadToEnd(in.get(), kMaxFileBytes);
  if (!read) {
    errno = read.error;
    return false;
  }
  existing.text = std::move(read.bytes);
  return true;
}

// An editor saving in place truncates the file and then writes it: a file found empty, or ending
// inside a line (every line this program writes ends), may be such a save under way. It is read
// once more after one short wait; what is there then is what the user saved.
constexpr std::chrono::milliseconds kMidSaveWait{300};

bool MaybeMidSave(std::string_view text) {
  return text.empty() || text.back() != '\n';
}

// Stages `text` and renames it over the target. Written by root for another user, the file stays
// that user's (and private, as always).
bool ReplaceFile(const std::filesystem::path& target, const ExistingFile& existing,
                 std::string_view text) {
  std::optional<StagedFile> staged = StagedFile::Create(TempPrefix(target));
  if (!staged)
    return false;
  if (existing.exists && !staged->OwnLike(existing.st.st_uid, existing.st.st_gid) &&
      ::geteuid() == 0) {
    return false;
  }
  return staged->Write(text) && staged->ReplaceAs(target);
}

}  // namespace

UniqueFd SettingsStore::LockBeside(std::string_view suffix, bool wait) const {
  std::filesystem::path target;
  if (!FindWriteTarget(file_, target))
    return UniqueFd();
  return tarvelle::LockBeside(target, suffix, wait);
}

UniqueFd SettingsStore::OpenBeside(std::string_view suffix) const {
  std::filesystem::path target;
  if (!FindWriteTarget(file_, target))
    return UniqueFd();
  return tarvelle::OpenBeside(target, suffix);
}

std::string SettingsWriteResult::Reason() const {
  switch (outcome) {
    case SettingsWrite::NotSettingsFile:
      return "not a Tarvelle settings file";
    case SettingsWrite::Failed:
      return error != 0 ? std::strerror(error) : "cannot be written";
    default:
      return {};
  }
}

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path SettingsStore::DefaultPath() {
  std::filesystem::path base = UserConfigFolder().value_or(".config");
  return base / "Vellumcraft" / "Tarvelle" / "Settings.reg";
}

const SettingsDocument& SettingsStore::Current() const {
  struct stat st {};
  UniqueFd fd = OpenSettingsFile(file_, st);
  auto unreadable = [this](int error) -> const SettingsDocument& {
    readError_ = error;
    cached_ = SettingsDocument{};
    cachedForeign_ = false;
    cacheValid_ = false;
    return cached_;
  };
  if (!fd)
    return unreadable(errno);
  auto mtimeNs = [&st] {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  };
  if (cacheValid_ && cacheDev_ == st.st_dev && cacheIno_ == st.st_ino &&
      cacheSize_ == static_cast<std::uint64_t>(st.st_size) && cacheMtimeNs_ == mtimeNs()) {
    return cached_;
  }
  ReadResult read = ReadToEnd(fd.get(), kMaxFileBytes);
  if (read && MaybeMidSave(read.bytes)) {
    // Perhaps an editor's save under way, as for a write: read once more after the same wait, so
    // a check never runs on settings that are only half there.
    std::this_thread::sleep_for(kMidSaveWait);
    fd = OpenSettingsFile(file_, st);
    if (!fd)
      return unreadable(errno);
    read = ReadToEnd(fd.get(), kMaxFileBytes);
  }
  if (!read) {
    readError_ = read.error;
    cached_ = SettingsDocument{};
    cacheValid_ = false;
    return cached_;
  }
  readError_ = 0;
  cached_ = ParseSettingsText(read.bytes);
  cachedForeign_ = !BeginsAsSettingsText(read.bytes);
  cacheValid_ = true;
  cacheDev_ = st.st_dev;
  cacheIno_ = st.st_ino;
  cacheSize_ = static_cast<std::uint64_t>(st.st_size);
  cacheMtimeNs_ = mtimeNs();
  return cached_;
}

std::string SettingsStore::ReadError() const {
  // Through the cache: the check before a program starts is also its first read of the settings.
  Current();
  switch (readError_) {
    case 0:
    case ENOENT:
      return {};
    case EINVAL:
      return "not a regular file";
    default:
      return std::strerror(readError_);
  }
}

bool SettingsStore::NotSettingsFile() const {
  Current();
  return cacheValid_ && cachedForeign_;
}

SettingsDocument SettingsStore::ReadAll() const {
  return Current();
}

std::int32_t SettingsStore::ReadInt(std::string_view key, std::int32_t defaultValue) const {
  const StoredValue* v = Current().Find(key);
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

SettingsWriteResult SettingsStore::WriteInt(std::string_view key, std::int32_t value) {
  return Write(key, value);
}

SettingsWriteResult SettingsStore::WriteText(std::string_view key, std::string_view value) {
  return Write(key, std::string(value));
}

SettingsWriteResult SettingsStore::WriteBytes(std::string_view key,
                                              std::span<const std::uint8_t> value) {
  return Write(key, Bytes(value.begin(), value.end()));
}

SettingsWriteResult SettingsStore::Write(std::string_view key, StoredValue value) {
  return Update([&](SettingsDocument& doc) {
    doc.Set(key, std::move(value));
    return true;
  });
}

SettingsWriteResult SettingsStore::Update(const DocumentChange& change) {
  std::filesystem::path target;
  if (!FindWriteTarget(file_, target))
    return Failure();
  UniqueFd lock = tarvelle::LockBeside(target);
  if (!lock)
    return Failure();
  // Every temporary is made under this lock, so any still here is a dead writer's.
  RemoveStaleTemporaries(TempPrefix(target));

  // Under the lock: read what is there now, so a change of another copy is kept.
  ExistingFile existing;
  if (!ReadExisting(target, existing))
    return Failure();
  if (existing.exists && MaybeMidSave(existing.text)) {
    std::this_thread::sleep_for(kMidSaveWait);
    existing = ExistingFile{};
    if (!ReadExisting(target, existing))
      return Failure();
  }
  if (!BeginsAsSettingsText(existing.text))
    return {SettingsWrite::NotSettingsFile};
  SettingsDocument doc = ParseSettingsText(existing.text);
  bool damaged = doc.damaged;
  if (!change(doc))
    return {SettingsWrite::Unchanged};
  // A file that stayed empty is the user's empty settings file; a copy is kept all the same, as
  // for a damaged one, so a save this program could not see coming loses nothing it can restore.
  bool keepCopy = damaged || existing.text.empty();
  if (existing.exists && keepCopy && !KeepDamagedCopy(target, existing.text, damagedCopy_))
    return Failure();
  if (!ReplaceFile(target, existing, SerializeSettings(doc)))
    return Failure();
  cacheValid_ = false;
  return {SettingsWrite::Written};
}

}  // namespace tarvelle
