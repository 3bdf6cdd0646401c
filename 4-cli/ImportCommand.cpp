// tarvelle-cli import FILE: the settings of the Windows program, from a registry export of its
// key, stored over the current ones. The export is read whole and checked before anything is
// written; the settings file as it was is kept beside it first (2-notify/RegistryImport.h, which
// the window's import shares).
#include <cstdio>

#include "1-core/ActivityLog.h"
#include "2-notify/RegistryImport.h"
#include "4-cli/CliCommand.h"
#include "4-cli/Failure.h"

namespace tarvelle::cli {

int RunImportCommand(SettingsStore& store, const Args& args) {
  if (args.size() != 1)
    return Fail("import takes one file: tarvelle-cli import FILE");
  RegistryImport imported = ReadRegistryExportFile(args[0]);
  if (!imported)
    return Fail(imported.error);
  StoredImport stored = StoreRegistryImport(store, imported);
  if (!stored)
    return Fail(stored.error);

  for (const std::string& line : imported.leftOut)
    std::printf("left out: %s\n", ListedVisible(line).c_str());
  for (const auto& [name, value] : imported.values.values)
    std::printf("imported: %s\n", ListedVisible(name).c_str());
  std::printf("%zu settings imported (%zu mail groups)", imported.values.values.size(),
              imported.groups);
  if (!stored.copy.empty())
    std::printf("; the former settings are kept in %s", stored.copy.c_str());
  std::printf("\n");
  return kExitOk;
}

}  // namespace tarvelle::cli
