#include "4-cli/Failure.h"

#include <iostream>

#include "4-cli/CliCommand.h"

namespace tarvelle::cli {

int Fail(const std::string& message) {
  std::cerr << "tarvelle-cli: " << message << "\n";
  return kExitUsage;
}

int FailedWrite(const SettingsWriteResult& written, const SettingsStore& store,
                const std::string& doing) {
  if (written == SettingsWrite::NotSettingsFile)
    return Fail(store.Path().string() + " is " + written.Reason());
  return Fail(doing + " " + store.Path().string() + ": " + written.Reason());
}

}  // namespace tarvelle::cli
