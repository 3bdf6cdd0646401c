#pragma once
// How a command ends on an error: one line "tarvelle-cli: ..." on standard error and the usage
// status. A settings change that was not stored is told the same way by every command.
#include <string>

#include "1-core/SettingsStore.h"

namespace tarvelle::cli {

// Prints "tarvelle-cli: MESSAGE"; returns kExitUsage.
int Fail(const std::string& message);

// A write that failed: a file that was never a settings file is named as such; anything else is
// `doing` ("cannot write"), the file and the reason.
int FailedWrite(const SettingsWriteResult& written, const SettingsStore& store,
                const std::string& doing);

}  // namespace tarvelle::cli
