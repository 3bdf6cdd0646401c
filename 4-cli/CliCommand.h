#pragma once
// The commands of tarvelle-cli. Each takes the settings store and its own arguments, writes to
// stdout/stderr and returns the process's exit status.
#include <string>
#include <vector>

#include "1-core/SettingsStore.h"

namespace tarvelle::cli {

// The process's exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoAddress = 1;   // a check recognised no address
inline constexpr int kExitUsage = 2;       // bad command line or settings error
inline constexpr int kExitNotAllSent = 3;  // an address found, but a group or target failed

using Args = std::vector<std::string>;

int RunConfigCommand(SettingsStore& store, const Args& args);
// "groups" and its actions.
int RunGroupsCommand(SettingsStore& store, const Args& args);
// "ddns" and its actions.
int RunDdnsCommand(SettingsStore& store, const Args& args);
// "history": the addresses recorded, newest first.
int RunHistoryCommand(SettingsStore& store, const Args& args);
// "import FILE": the Windows program's settings from a registry export.
int RunImportCommand(SettingsStore& store, const Args& args);
// "run", "check" or "notify".
int RunMonitorCommand(SettingsStore& store, const std::string& command, const Args& args);

}  // namespace tarvelle::cli
