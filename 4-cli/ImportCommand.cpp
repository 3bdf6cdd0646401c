// tarvelle-cli import FILE: the settings of the Windows program, from a registry export of its
// key, stored over the current ones. The export is read whole and checked before anything is
// written; the settings file as it was is kept beside it first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "1-core/ActivityLog.h"
#include "1-core/FileIo.h"
#include "1-core/SettingsKeys.h"
#include "1-core/StagedFile.h"
#include "1-core/UniqueFd.h"
#include "2-notify/RegistryImport.h"
#include "4-cli/CliCommand.h"
#include "4-cli/Failure.h"

namespace tarvelle::cli {
namespace {

// The export's bytes, bounded; a FIFO or a device is refused without waiting on it.
std::string ReadExport(const std::string& path, std::string& bytes) {
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in)
    return std::strerror(errno);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0)
    return std::strerror(errno);
  if (!S_ISREG(st.st_mode))
    return "not a regular file";
  ReadResult read = ReadToEnd(in.get(), kMaxRegistryExportBytes);
  if (read.error == EFBIG)
    return "larger than a registry export of Tarvelle's key can be";
  if (!read)
    return std::strerror(read.error);
  bytes = std::move(read.bytes);
  return {};
}

// The settings file as it is now, kept as FILE.before-import-TIME under a name nothing has. True
// when there is nothing to keep.
bool KeepCurrent(const std::filesystem::path& file, std::filesystem::path& copy, int& error) {
  UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) {
    error = errno;
    return errno == ENOENT;
  }
  ReadResult read = ReadToEnd(in.get(), 16 * 1024 * 1024);
  if (!read) {
    error = read.error;
    return false;
  }
  if (KeepCopyBeside(file, "before-import", read.bytes, copy))
    return true;
  error = errno;
  return false;
}

}  // namespace

int RunImportCommand(SettingsStore& store, const Args& args) {
  if (args.size() != 1)
    return Fail("import takes one file: tarvelle-cli import FILE");
  std::string bytes;
  if (std::string why = ReadExport(args[0], bytes); !why.empty())
    return Fail("cannot read " + args[0] + ": " + why);
  RegistryImport imported = ReadRegistryExport(bytes);
  if (!imported)
    return Fail(args[0] + ": " + imported.error + "; nothing was changed");

  std::filesystem::path copy;
  int copyError = 0;
  bool copied = false;
  SettingsWriteResult written = store.Update([&](SettingsDocument& doc) {
    copied = KeepCurrent(store.Path(), copy, copyError);
    if (!copied)
      return false;
    for (auto& [name, value] : imported.values.values) {
      const SettingKey* key = FindSettingKey(name);
      doc.Set(key != nullptr ? key->name : std::string_view(name), value);
    }
    return true;
  });
  if (!copied) {
    return Fail("cannot keep a copy of " + store.Path().string() + ": " + std::strerror(copyError) +
                "; nothing was changed");
  }
  if (!written)
    return FailedWrite(written, store, "cannot write");

  for (const std::string& line : imported.leftOut)
    std::printf("left out: %s\n", ListedVisible(line).c_str());
  for (const auto& [name, value] : imported.values.values)
    std::printf("imported: %s\n", ListedVisible(name).c_str());
  std::printf("%zu settings imported (%zu mail groups)", imported.values.values.size(),
              imported.groups);
  if (!copy.empty())
    std::printf("; the former settings are kept in %s", copy.c_str());
  std::printf("\n");
  return kExitOk;
}

}  // namespace tarvelle::cli
