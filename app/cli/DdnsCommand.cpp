// tarvelle-cli ddns [add|edit|delete|update ...]: the dynamic-DNS targets. Changes are made under
// the settings lock on the targets as stored then; the secret is only ever read from standard
// input, so it never shows in the process list, and it is never printed.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "app/cli/CliCommand.h"
#include "app/common/Engine.h"
#include "core/FileIo.h"
#include "core/PollEventPump.h"
#include "notify/DdnsServices.h"
#include "notify/DdnsTargets.h"

namespace tarvelle::cli {
namespace {

struct TargetOptions {
  // An option left empty was not given on the command line, so Apply leaves that part of the
  // target as it is.
  std::optional<std::string> service, hosts, server, user;
  bool secret = false;  // edit: read a new secret from standard input
  bool force = false;   // update
};

int Fail(const std::string& message) {
  std::cerr << "tarvelle-cli: " << message << "\n";
  return kExitUsage;
}

// Returns an empty string on success, otherwise the message to print. Which options are accepted
// depends on the action. update takes only --force. edit also takes --secret. add and edit take
// --service, --host, --server and --user, each of which consumes the next argument; a repeated
// option keeps its last value. delete takes none, so any option is unknown. For example, "edit
// home --host a.example --secret" parsed from 2 sets hosts to "a.example" and secret to true.
std::string ParseOptions(const Args& args, std::size_t from, const std::string& action,
                         TargetOptions& options) {
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (action == "update" && option == "--force") {
      options.force = true;
      continue;
    }
    if (action == "edit" && option == "--secret") {
      options.secret = true;
      continue;
    }
    std::optional<std::string>* target = nullptr;
    if (action == "add" || action == "edit") {
      if (option == "--service")
        target = &options.service;
      if (option == "--host")
        target = &options.hosts;
      if (option == "--server")
        target = &options.server;
      if (option == "--user")
        target = &options.user;
    }
    if (target == nullptr)
      return "unknown option \"" + option + "\" for ddns " + action;
    // The value is missing when the option is the last argument.
    if (i + 1 >= args.size())
      return option + " needs a value";
    *target = args[++i];
  }
  return {};
}

// One line from standard input, its line break dropped; bounded like every read.
bool ReadSecret(std::string& secret) {
  ReadResult read = ReadToEnd(STDIN_FILENO, 4096);
  if (!read)
    return false;
  // When no line break is found, find_first_of gives npos and the whole input is kept. For
  // example, "s3cret\r\nmore" gives "s3cret". Empty input gives an empty secret that still counts
  // as read.
  secret = read.bytes.substr(0, read.bytes.find_first_of("\r\n"));
  return true;
}

// The stopped text is built in the caller's buffer, so the returned pointer stays valid only while
// text lives; List keeps one buffer per row. A stop outranks everything else. A target waits while
// it has no address, has a retry pending, or its accepted revision lags behind its revision, as
// after an edit.
const char* StateOf(const DdnsTarget& target, std::string& text) {
  if (!target.stopped.empty()) {
    text = "stopped:" + target.stopped;
    return text.c_str();
  }
  if (target.address.empty() || target.retryAfter != 0 || target.accepted != target.revision)
    return "waiting";
  return "ok";
}

int List(const SettingsStore& store) {
  for (const DdnsTarget& target : DdnsTargetsIn(store.ReadAll())) {
    std::string state;
    // Prints one tab-separated row per target: name, service, hosts, address ("-" if none) and
    // state.
    std::printf("%s\t%s\t%s\t%s\t%s\n", target.name.c_str(), target.service.c_str(),
                JoinHosts(target.hosts).c_str(),
                target.address.empty() ? "-" : target.address.c_str(), StateOf(target, state));
  }
  return kExitOk;
}

void Apply(const TargetOptions& options, DdnsTarget& target) {
  if (options.service) {
    target.service = *options.service;
    // A preset brings its own server; the one kept from another service would be refused.
    const DdnsService* service = FindDdnsService(target.service);
    // The server is cleared only when the new service has a preset with its own non-empty server
    // and no --server was given; an explicit --server is applied afterwards anyway.
    if (service != nullptr && !service->server.empty() && !options.server)
      target.server.clear();
  }
  if (options.hosts)
    target.hosts = SplitHosts(*options.hosts);
  if (options.server)
    target.server = *options.server;
  if (options.user)
    target.user = *options.user;
}

int WriteFailure(const SettingsWriteResult& written, const SettingsStore& store) {
  if (written == SettingsWrite::NotSettingsFile)
    return Fail(store.Path().string() + " is " + written.Reason());
  return Fail("cannot write " + store.Path().string() + ": " + written.Reason());
}

int Change(SettingsStore& store, const std::string& action, const std::string& name,
           const TargetOptions& options) {
  std::string secret;
  // The secret is read before store.Update, so the callback that runs under the settings lock
  // never waits on standard input.
  if ((action == "add" || options.secret) && !ReadSecret(secret))
    return Fail("cannot read the password or token from standard input");
  std::string problem;
  // The callback returns false to leave the document unwritten, and passes its reason out through
  // problem.
  SettingsWriteResult written = store.Update([&](SettingsDocument& document) {
    std::optional<DdnsTarget> stored = FindDdnsTarget(document, name);
    if (action == "delete") {
      if (!stored) {
        problem = "no dynamic-DNS target is named \"" + name + "\"";
        return false;
      }
      // Uses the name as stored, not as typed.
      return RemoveDdnsTarget(document, stored->name);
    }
    DdnsTarget target;
    if (action == "add") {
      if (stored) {
        problem = "a dynamic-DNS target is already named \"" + stored->name + "\"";
        return false;
      }
      target.name = name;
    } else {
      if (!stored) {
        problem = "no dynamic-DNS target is named \"" + name + "\"";
        return false;
      }
      target = *stored;
      // An edit is new settings: the stop and the retry wait belonged to the old ones.
      ++target.revision;
      target.stopped.clear();
      target.retryAfter = 0;
    }
    Apply(options, target);
    // On an edit without --secret, the secret copied from the stored target is kept.
    if (action == "add" || options.secret)
      target.secret = secret;
    // Checked after every change is applied, so an invalid result is refused whole and nothing is
    // stored.
    problem = DdnsTargetProblem(target);
    if (!problem.empty())
      return false;
    PutDdnsTarget(document, target);
    return true;
  });
  // A refused change reports its own reason instead of the write result.
  if (!problem.empty())
    return Fail(problem);
  // A write that changed nothing is not a failure.
  if (!written && written != SettingsWrite::Unchanged)
    return WriteFailure(written, store);
  return kExitOk;
}

// Ignores the view's calls and prints each log line to standard output, flushed at once so
// progress shows while the update runs.
class PrintingLog final : public CycleView, public ActivityLogObserver {
 public:
  void SetCountdownLabel(const std::string&) override {}
  void ShowCurrentAddress(const std::string&) override {}
  void RequestClose() override {}
  void OnLineAdded(const std::string& line, bool) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void OnCleared() override {}
};

int Update(SettingsStore& store, const std::string& name, bool force) {
  // An empty name updates every target; an unknown name is refused before any engine is built.
  if (!name.empty() && !FindDdnsTarget(store.ReadAll(), name))
    return Fail("no dynamic-DNS target is named \"" + name + "\"");
  PollEventPump pump;
  SystemClock clock;
  PrintingLog view;
  Engine engine(store, pump, clock, view);
  // The observer is set before the first log line, so every line is printed.
  engine.Log().SetObserver(&view);
  engine.Log().AddLogLine("正在檢查 IP 位址...");
  std::string address = engine.DetectAddress();
  if (address.empty()) {
    engine.Log().AddLogLine("無法辨識網際網路的 IP 位址！");
    return kExitNoAddress;
  }
  engine.Dns().Update(address, force, name);
  return kExitOk;
}

}  // namespace

int RunDdnsCommand(SettingsStore& store, const Args& args) {
  if (args.empty())
    return List(store);
  const std::string& action = args[0];
  if (action != "add" && action != "edit" && action != "delete" && action != "update")
    return Fail("unknown ddns action \"" + action + "\" (add, edit, delete or update)");
  std::string name;
  std::size_t from = 1;
  // The second argument is a name only if it does not start with "--". For example, "update
  // --force" leaves the name empty and parses options from 1.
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
  // Only add requires these; an edit changes only what it names.
  if (action == "add" && (!options.service || !options.hosts))
    return Fail("ddns add needs --service and --host");
  return Change(store, action, name, options);
}

}  // namespace tarvelle::cli
