// tarvelle-cli: Tarvelle without a display.
#include <sys/prctl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "4-cli/CliCommand.h"
#include "4-cli/UsageText.h"

namespace {

int Usage(FILE* to, int status) {
  std::fputs(tarvelle::cli::UsageText().c_str(), to);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Passwords and DDNS secrets are held in memory: no core dump may carry them, nor may another
  // process of the same user attach to read them.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  using namespace tarvelle;
  std::string configPath;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      return Usage(stdout, cli::kExitOk);
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tarvelle-cli %s\n", TARVELLE_VERSION);
      return cli::kExitOk;
    }
    if (std::strcmp(argv[i], "--config") == 0) {
      configPath = i + 1 < argc ? argv[++i] : "";
    } else if (std::strncmp(argv[i], "--config=", 9) == 0) {
      configPath = argv[i] + 9;
    } else {
      break;
    }
    // An empty name would quietly fall back to the user's own settings file.
    if (configPath.empty()) {
      std::fputs("tarvelle-cli: --config needs a file name\n", stderr);
      return cli::kExitUsage;
    }
  }
  if (i >= argc)
    return Usage(stderr, cli::kExitUsage);
  std::string command = argv[i++];
  cli::Args args(argv + i, argv + argc);

  SettingsStore store(configPath.empty() ? SettingsStore::DefaultPath()
                                         : std::filesystem::path(configPath));
  // Settings that exist but cannot be read would read as the defaults: a check would then run the
  // wrong method and mail nobody, and a write would fail. Refuse instead.
  if (std::string why = store.ReadError(); !why.empty()) {
    std::fprintf(stderr, "tarvelle-cli: cannot read %s: %s\n", store.Path().c_str(), why.c_str());
    return cli::kExitUsage;
  }
  // Nor is a file that was never a settings file (a path mistyped after --config) read as one.
  if (store.NotSettingsFile()) {
    std::fprintf(stderr, "tarvelle-cli: %s is not a Tarvelle settings file\n",
                 store.Path().c_str());
    return cli::kExitUsage;
  }
  if (command == "config")
    return cli::RunConfigCommand(store, args);
  if (command == "groups")
    return cli::RunGroupsCommand(store, args);
  if (command == "ddns")
    return cli::RunDdnsCommand(store, args);
  if (command == "history")
    return cli::RunHistoryCommand(store, args);
  if (command == "import")
    return cli::RunImportCommand(store, args);
  if (command == "run" || command == "check" || command == "notify") {
    return cli::RunMonitorCommand(store, command, args);
  }
  std::fprintf(stderr, "tarvelle-cli: unknown command \"%s\"\n\n", command.c_str());
  return Usage(stderr, cli::kExitUsage);
}
