// tarvelle-cli: Tarvelle without a display.
#include <cstdio>
#include <cstring>
#include <string>

#include "4-cli/CliCommand.h"

namespace {

constexpr char kUsage[] = R"(Usage: tarvelle-cli [--config FILE] COMMAND [ARGUMENTS]

Watches this machine's public IPv4 address and, when it changes, mails every enabled
mail group and can publish the address online. Shares its settings with the desktop
program.

Commands:
  run                  Check each time a countdown of "Interval" seconds has run out, until
                       stopped (Ctrl+C, SIGTERM), or after such a check when "AutoExit" is 1.
                       Nothing is checked at start.
  check                Check once now; mail and publish only when the address changed.
  notify               Check once now and mail and publish even when it did not change.
  config               List every setting with its kind and value (passwords as ********).
  config KEY           Print the value of KEY alone.
  config KEY VALUE     Store VALUE as KEY (integers in decimal; bytes as 01,00,...).
  config KEY -         Store what standard input holds as KEY (one final line break
                       dropped), so that a password need not be on the command line.
  groups               List the mail groups in stored order: name, enabled or disabled,
                       recipients and SMTP server, separated by tabs.
  groups add NAME --sender ADDRESS --to ADDRESSES [--subject TEXT] [--body-file FILE]
                       Add an enabled group mailed through the current "SMTP" server.
                       The subject defaults to "IP更新通知", the body to the default
                       template (<!--IP--!>, <!--IP6--!>, <!--DATE--!> and <!--TIME--!> are
                       replaced; with "IPv6" 1 it names the IPv6 address too). A group whose
                       subject or body holds <!--IP6--!> is also mailed when the IPv6
                       address alone changes; every enabled group when the IPv4 one does.
  groups edit NAME [--name NEW] [--sender ADDRESS] [--to ADDRESSES] [--subject TEXT]
                   [--body-file FILE]
                       Change a group; it is then mailed through the current "SMTP" server.
  groups delete NAME   Delete a group.
  groups enable NAME, groups disable NAME
                       Mail the group, or stop mailing it.
                       A new name may not be the beginning of an existing group's
                       name, letter case aside ("Off" clashes with "Office2";
                       "Office22" does not).
  ddns                 List the dynamic-DNS targets in stored order: name, service, host
                       names, the addresses last accepted (IPv4,IPv6, either alone, or -)
                       and the state (ok, waiting, or stopped: with the answer that stopped
                       it), separated by tabs.
  ddns add NAME --service SERVICE --host HOSTS [--server URL] [--user LOGIN]
                       Add a target; its password or token is read from standard input
                       (one line). SERVICE: dyndns2 (--server URL), noip, dynu, desec,
                       he, duckdns, or custom (--server is an https URL template with
                       {host}, {ip}, {ip6}, {user} and {secret}). HOSTS: names joined by
                       commas.
  ddns edit NAME [--service SERVICE] [--host HOSTS] [--server URL] [--user LOGIN]
                 [--secret]
                       Change a target (with --secret, a new secret from standard input);
                       this also ends a stop.
  ddns delete NAME     Delete a target.
  ddns update [NAME] [--force]
                       Find the addresses now (the IPv6 one with "IPv6" set) and send them
                       to the targets (or NAME) that need them; --force resends and skips a
                       retry wait, never to a stopped target.

Options:
  --config FILE        Use FILE as the settings file instead of
                       $XDG_CONFIG_HOME/Vellumcraft/Tarvelle/Settings.reg
  --help               Show this text.
  --version            Print the program's version.

Every log line is printed as it happens. Exit status: 0 when the command did its work,
1 when a check recognised no address, 2 for a usage or settings error (also when the
settings file exists but cannot be read).
)";

int Usage(FILE* to, int status) {
  std::fputs(kUsage, to);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (command == "run" || command == "check" || command == "notify") {
    return cli::RunMonitorCommand(store, command, args);
  }
  std::fprintf(stderr, "tarvelle-cli: unknown command \"%s\"\n\n", command.c_str());
  return Usage(stderr, cli::kExitUsage);
}
