#pragma once
// The event pump of the CLI and the tests: one ppoll() over the watched sockets, sleeping until the
// first timer is due. Run() serves a program's whole life until Quit().
#include <poll.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "1-core/EventPump.h"

namespace tarvelle {

class PollEventPump final : public EventPump {
 public:
  WatchId AddSocketWatch(int fd, std::uint32_t events,
                         std::function<void(std::uint32_t)> onReady) override;
  void RemoveSocketWatch(WatchId id) override;
  TimerId StartTimer(std::chrono::milliseconds period, std::function<void()> onTimer,
                     bool repeat = true) override;
  void StopTimer(TimerId id) override;
  void PumpWindowMessages() override;
  bool WaitPumpingMessages(PumpSignal& signal, int milliseconds) override;

  // Dispatches events until Quit() is called. False when waiting failed (nothing can be watched).
  bool Run();
  void Quit() { quit_ = true; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Watch {
    int fd;
    std::uint32_t events;
    std::shared_ptr<std::function<void(std::uint32_t)>> onReady;
  };
  struct Timer {
    Clock::time_point due;
    std::chrono::milliseconds period;
    bool repeat;
    std::shared_ptr<std::function<void()>> onTimer;
  };

  // Sleeps at most until `limit` (no limit when empty) or the first due timer, then dispatches
  // what is ready. False when the wait itself failed.
  bool DispatchOnce(std::optional<Clock::time_point> limit);
  // The earliest of `limit` and the timers that may run now.
  Clock::time_point WakeTime(std::optional<Clock::time_point> limit) const;
  // ppoll() over every watch that may run now, sleeping at most until `wake`; what it returned.
  int Poll(Clock::time_point wake, std::vector<pollfd>& fds, std::vector<WatchId>& ids) const;
  void DispatchSockets(const std::vector<pollfd>& fds, const std::vector<WatchId>& ids);
  void DispatchTimers();

  std::map<WatchId, Watch> watches_;
  std::map<TimerId, Timer> timers_;
  std::set<WatchId> busyWatches_;
  std::set<TimerId> busyTimers_;
  int nextId_ = 1;
  bool quit_ = false;
};

}  // namespace tarvelle
