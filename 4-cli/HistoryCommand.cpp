// tarvelle-cli history: the address history (1-core/AddressHistory.h), newest first, in local
// time; the IPv6 lines only while "IPv6" is set.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "1-core/AddressHistory.h"
#include "1-core/SettingsKeys.h"
#include "4-cli/CliCommand.h"

namespace tarvelle::cli {
namespace {

std::string LocalTimeText(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[32];
  if (::localtime_r(&time, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    return std::to_string(seconds);
  }
  return text;
}

}  // namespace

int RunHistoryCommand(SettingsStore& store, const Args& args) {
  if (!args.empty()) {
    std::fputs("tarvelle-cli: history takes no arguments\n", stderr);
    return kExitUsage;
  }
  std::optional<std::filesystem::path> path = AddressHistoryPath();
  if (!path) {
    std::fputs("tarvelle-cli: neither XDG_STATE_HOME nor HOME names the state folder\n", stderr);
    return kExitUsage;
  }
  const bool withIpv6 = store.ReadInt(keys::kIpv6) != 0;
  std::vector<HistoryEntry> shown;
  for (HistoryEntry& entry : ReadAddressHistory(*path)) {
    if (!entry.ipv6 || withIpv6)
      shown.insert(shown.begin(), std::move(entry));
  }
  if (shown.empty()) {
    std::fprintf(stderr, "tarvelle-cli: no address recorded yet (%s)\n", path->c_str());
    return kExitOk;
  }
  int width = 7;  // "ADDRESS"
  for (const HistoryEntry& entry : shown)
    width = std::max(width, static_cast<int>(entry.address.size()));
  std::printf("%-*s  %-19s  %s\n", width, "ADDRESS", "SINCE", "UNTIL");
  for (const HistoryEntry& entry : shown) {
    std::printf("%-*s  %-19s  %s\n", width, entry.address.c_str(),
                LocalTimeText(entry.first).c_str(), LocalTimeText(entry.last).c_str());
  }
  return kExitOk;
}

}  // namespace tarvelle::cli
