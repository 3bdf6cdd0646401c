// tarvelle-cli ddns [add|edit|delete|update|services ...]: the dynamic-DNS targets. Changes are
// made under the settings lock on the targets as stored then; an update waits for a check another
// program runs on the same settings file, as a check does; the secret is only ever read from
// standard input, so it never shows in the process list, and it is never printed.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "1-core/ActivityLog.h"
#include "1-core/CheckLock.h"
#include "1-core/FileIo.h"
#include "1-core/IntegerText.h"
#include "1-core/PollEventPump.h"
#include "2-notify/DdnsServices.h"
#include "2-notify/DdnsTargetEdit.h"
#include "2-notify/DdnsTargets.h"
#include "3-engine/Engine.h"
#include "4-cli/CliCommand.h"
#include "4-cli/Failure.h"
#include "4-cli/OptionTable.h"
#include "4-cli/PrintingView.h"

namespace tarvelle::cli {
namespace {

struct TargetOptions {
  std::optional<std::string> service, hosts, server, user, zone, ttl, algorithm;
  bool secret = false;  // edit: read a new secret from standard input
  bool force = false;   // update
};

// Reads the options of `action` after the target's name. Empty when all is well, else the error.
std::string ParseOptions(const Args& args, std::size_t from, const std::string& action,
                         TargetOptions& options) {
  const OptionRow table[] = {
      {.name = "--service", .value = &options.service, .actions = "add edit"},
      {.name = "--host", .value = &options.hosts, .actions = "add edit"},
      {.name = "--server", .value = &options.server, .actions = "add edit"},
      {.name = "--user", .value = &options.user, .actions = "add edit"},
      {.name = "--zone", .value = &options.zone, .actions = "add edit"},
      {.name = "--ttl", .value = &options.ttl, .actions = "add edit"},
      {.name = "--algorithm", .value = &options.algorithm, .actions = "add edit"},
      {.name = "--secret", .flag = &options.secret, .actions = "edit"},
      {.name = "--force", .flag = &options.force, .actions = "update"},
  };
  return ReadOptions(table, args, from, action, "ddns " + action);
}

// One line from standard input, its line break dropped; bounded like every read.
bool ReadSecret(std::string& secret) {
  ReadResult read = ReadToEnd(STDIN_FILENO, 4096);
  if (!read)
    return false;
  secret = read.bytes.substr(0, read.bytes.find_first_of("\r\n"));
  return true;
}

// A value edited by hand may hold control characters: each field shows them as the log does.
int List(const SettingsStore& store) {
  for (const DdnsTarget& target : DdnsTargetsIn(store.ReadAll())) {
    std::string line;
    for (const std::string& field :
         {target.name, target.service, JoinHosts(target.hosts), DdnsHeldAddresses(target),
          DdnsTargetState(target), DdnsLastSent(target)}) {
      line.append(line.empty() ? "" : "\t").append(ListedVisible(field));
    }
    std::printf("%s\n", line.c_str());
  }
  return kExitOk;
}

int Change(SettingsStore& store, const std::string& action, const std::string& name,
           const TargetOptions& options) {
  DdnsTargetFields fields{.service = options.service,
                          .server = options.server,
                          .hosts = options.hosts,
                          .user = options.user,
                          .secret = {},
                          .zone = options.zone,
                          .ttl = {},
                          .algorithm = options.algorithm};
  if (options.ttl) {
    std::int32_t ttl = 0;
    if (!ParseInteger(*options.ttl, ttl) || ttl < 0)
      return Fail("--ttl takes a number of seconds");
    fields.ttl = ttl;
  }
  if (action == "add" || options.secret) {
    std::string secret;
    if (!ReadSecret(secret))
      return Fail("cannot read the password or token from standard input");
    fields.secret = secret;
  }
  DdnsEditAction edit = action == "add"    ? DdnsEditAction::Add
                        : action == "edit" ? DdnsEditAction::Edit
                                           : DdnsEditAction::Delete;
  DdnsEditResult result = EditDdnsTarget(store, edit, name, fields);
  if (!result.problem.empty())
    return Fail(result.problem);
  if (!result.written && result.written != SettingsWrite::Unchanged)
    return FailedWrite(result.written, store, "cannot write");
  if (result.waitsForIpv6) {
    std::cerr << "tarvelle-cli: note: the template has {ip6} and no {ip}, so \"" << name
              << "\" is sent nothing until \"IPv6\" is 1 (tarvelle-cli config IPv6 1)\n";
  }
  return kExitOk;
}

// One name a line, as the table has them: what the bash completion offers after --service.
int ListServices() {
  for (const DdnsService& service : AllDdnsServices())
    std::printf("%.*s\n", static_cast<int>(service.name.size()), service.name.data());
  return kExitOk;
}

int Update(SettingsStore& store, const std::string& name, bool force) {
  if (!name.empty() && !FindDdnsTarget(store.ReadAll(), name))
    return Fail("no dynamic-DNS target is named \"" + name + "\"");
  PollEventPump pump;
  SystemClock clock;
  PrintingView view(pump);
  Engine engine(store, pump, clock, view);
  engine.Log().SetObserver(&view);
  // As a check does: one at a time per settings file, so a target is not sent the same address by
  // two programs at once.
  CheckLock lock = CheckLock::Take(store, pump, false);
  if (lock.Taken() == CheckLock::State::Busy) {
    engine.Log().AddLogLine("另一個程式正在檢查 IP 位址，等它結束...");
    lock = CheckLock::Take(store, pump, true);
    if (lock.Taken() == CheckLock::State::Busy) {
      engine.Log().AddLogLine("另一個程式正在檢查 IP 位址，略過這次檢查");
      return kExitNotAllSent;
    }
  }
  engine.Log().AddLogLine("正在檢查 IP 位址...");
  std::string address = engine.DetectAddress();
  if (address.empty())
    engine.Log().AddLogLine("無法辨識網際網路的 IP 位址！");
  // As a check finds it: only with "IPv6" set, and then whatever "Method" says.
  std::string address6;
  if (engine.Settings().ipv6 != 0) {
    address6 = engine.DetectAddress6();
    if (address6.empty())
      engine.Log().AddLogLine("找不到本機的全域 IPv6 位址");
  }
  if (address.empty() && address6.empty())
    return kExitNoAddress;
  engine.Dns().Update(address, address6, force, name);
  if (engine.Dns().FailedTargets() > 0) {
    engine.Log().AddLogLine("%d 個動態 DNS 目標未能更新", engine.Dns().FailedTargets());
    return kExitNotAllSent;
  }
  return kExitOk;
}

}  // namespace

int RunDdnsCommand(SettingsStore& store, const Args& args) {
  if (args.empty())
    return List(store);
  const std::string& action = args[0];
  if (action == "services")
    return args.size() == 1 ? ListServices() : Fail("ddns services takes no arguments");
  if (action != "add" && action != "edit" && action != "delete" && action != "update")
    return Fail("unknown ddns action \"" + action + "\" (add, edit, delete, update or services)");
  std::string name;
  std::size_t from = 1;
  if (args.size() > 1 && !args[1].starts_with("--")) {
    name = args[1];
    from = 2;
  }
  if (name.empty() && action != "update")
    return Fail("ddns " + action + " needs a target's name");
  TargetOptions options;
  if (std::string error = ParseOptions(args, from, action, options); !error.empty())
    return Fail(error);
  if (action == "update")
    return Update(store, name, options.force);
  if (action == "add" && (!options.service || !options.hosts))
    return Fail("ddns add needs --service and --host");
  return Change(store, action, name, options);
}

}  // namespace tarvelle::cli
