#include "1-core/EventPump.h"

namespace tarvelle {
namespace {

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool WaitForSocket(EventPump& pump, int fd, std::uint32_t events,
                   std::chrono::steady_clock::time_point deadline) {
  PumpSignal ready;
  EventPump::WatchId watch = 0;
  // One shot: the socket stays ready until this waiter acts on it, so a watch left in place would
  // fire again and again (and keep every poll from sleeping) while a callback dispatched during
  // this wait runs a wait of its own.
  watch = pump.AddSocketWatch(fd, events, [&pump, &ready, &watch](std::uint32_t) {
    ready.Set();
    pump.RemoveSocketWatch(watch);
  });
  bool ok = pump.WaitPumpingMessages(ready, MillisecondsUntil(deadline));
  pump.RemoveSocketWatch(watch);
  return ok;
}

void PauseWithPump(EventPump& pump, std::chrono::milliseconds duration) {
  PumpSignal never;
  pump.WaitPumpingMessages(never, static_cast<int>(duration.count()));
}

}  // namespace tarvelle
