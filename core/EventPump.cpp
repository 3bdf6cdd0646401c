/*
 * Two waits that keep the event pump's messages flowing: one until a descriptor reports the wanted
 * events or a deadline passes, one for a fixed time that nothing ends early.
 */
#include "core/EventPump.h"

namespace tarvelle {
namespace {

// Rounds up, so a deadline 0.4 ms away gives 1 ms rather than 0; a deadline already past gives 0.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool WaitForSocket(EventPump& pump, int fd, std::uint32_t events,
                   std::chrono::steady_clock::time_point deadline) {
  PumpSignal ready;
  EventPump::WatchId watch =
      pump.AddSocketWatch(fd, events, [&ready](std::uint32_t) { ready.Set(); });
  bool ok = pump.WaitPumpingMessages(ready, MillisecondsUntil(deadline));
  // The watch is removed on both outcomes, so the callback never fires after `ready` is gone.
  pump.RemoveSocketWatch(watch);
  return ok;
}

void PauseWithPump(EventPump& pump, std::chrono::milliseconds duration) {
  PumpSignal never;
  pump.WaitPumpingMessages(never, static_cast<int>(duration.count()));
}

}  // namespace tarvelle
