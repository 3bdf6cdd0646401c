// tarvelle-cli run | check | notify: the monitoring cycle without a window. Every log line is
// printed the moment it is added; SIGINT and SIGTERM end `run` after the running check (a second
// one ends it at once).
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "1-core/PollEventPump.h"
#include "1-core/UniqueFd.h"
#include "3-engine/Engine.h"
#include "4-cli/CliCommand.h"
#include "4-cli/PrintingView.h"

namespace tarvelle::cli {
namespace {

int RunLoop(Engine& engine, PollEventPump& pump) {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  if (::sigprocmask(SIG_BLOCK, &mask, nullptr) != 0)
    return kExitUsage;
  UniqueFd signals(::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals)
    return kExitUsage;
  int received = 0;
  EventPump::WatchId signalWatch =
      pump.AddSocketWatch(signals.get(), kSocketReadable, [&](std::uint32_t) {
        signalfd_siginfo info{};
        while (::read(signals.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
          ++received;
        }
        if (received >= 2 || !engine.Cycle().CheckRunning()) {
          if (received >= 2)
            std::_Exit(130);
          pump.Quit();
          return;
        }
        std::fprintf(stderr,
                     "tarvelle-cli: stopping after the running check (signal again to stop now)\n");
        pump.Quit();
      });
  // Signals are blocked from here on, so the announcement also tells a supervisor it may signal.
  int interval = engine.Settings().interval;
  if (interval > 0) {
    std::fprintf(stderr, "tarvelle-cli: first check in %d seconds; Ctrl+C stops\n", interval + 1);
  } else {
    std::fprintf(stderr, "tarvelle-cli: Interval is %d: no automatic checks; Ctrl+C stops\n",
                 interval);
  }
  engine.Cycle().StartCountdown();
  bool waited = pump.Run();
  int waitError = errno;
  engine.Cycle().StopCountdown();
  // The watch refers to this frame and its descriptor, both gone after the return.
  pump.RemoveSocketWatch(signalWatch);
  if (!waited) {
    std::fprintf(stderr, "tarvelle-cli: cannot wait for events: %s\n", std::strerror(waitError));
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace

int RunMonitorCommand(SettingsStore& store, const std::string& command, const Args& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "tarvelle-cli: %s takes no arguments\n", command.c_str());
    return kExitUsage;
  }
  PollEventPump pump;
  SystemClock clock;
  PrintingView view(pump);
  Engine engine(store, pump, clock, view);
  engine.Log().SetObserver(&view);
  if (command == "run")
    return RunLoop(engine, pump);
  CheckOutcome outcome = engine.Cycle().CheckAndNotify(command == "notify");
  if (outcome == CheckOutcome::NoAddress)
    return kExitNoAddress;
  const MonitoringCycle& cycle = engine.Cycle();
  return cycle.FailedGroups() + cycle.FailedTargets() > 0 ? kExitNotAllSent : kExitOk;
}

}  // namespace tarvelle::cli
