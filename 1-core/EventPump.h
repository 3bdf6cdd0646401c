#pragma once
// What the core needs of an event loop: socket watches, timers, draining pending events, and
// waiting for a signal while events keep being dispatched. The window's implementation runs on
// Qt's event loop; PollEventPump serves the CLI and the tests. Waits never spin: they sleep until a
// watched socket is ready, a timer is due, the signal is set or the deadline passes.
//
// Re-entrancy: a wait may be entered from inside a dispatched callback. A watch or timer whose
// callback is still running is not dispatched again by a nested wait.
#include <chrono>
#include <cstdint>
#include <functional>

#include "1-core/PumpSignal.h"

namespace tarvelle {

enum SocketEvents : std::uint32_t {
  kSocketReadable = 1,
  kSocketWritable = 2,
  kSocketError = 4,  // error or hang-up; always reported, never needs asking for
};

class EventPump {
 public:
  using WatchId = int;
  using TimerId = int;

  virtual ~EventPump() = default;

  // Calls `onReady` with the ready events each time `fd` becomes ready for `events`, until removed.
  virtual WatchId AddSocketWatch(int fd, std::uint32_t events,
                                 std::function<void(std::uint32_t)> onReady) = 0;
  // Also allowed from the watch's own callback, and for a watch that is already gone.
  virtual void RemoveSocketWatch(WatchId id) = 0;

  // Calls `onTimer` every `period` (once when `repeat` is false, then the timer is gone).
  virtual TimerId StartTimer(std::chrono::milliseconds period, std::function<void()> onTimer,
                             bool repeat = true) = 0;
  virtual void StopTimer(TimerId id) = 0;

  // Dispatches everything that is ready now; never waits.
  virtual void PumpWindowMessages() = 0;

  // Dispatches events until `signal` is set (true, and the signal is cleared) or `milliseconds`
  // have passed (false).
  virtual bool WaitPumpingMessages(PumpSignal& signal, int milliseconds) = 0;
};

// Waits through `pump` until `fd` is ready for `events` or the deadline passes. True when ready.
bool WaitForSocket(EventPump& pump, int fd, std::uint32_t events,
                   std::chrono::steady_clock::time_point deadline);

// Waits through `pump` for `duration`, dispatching events meanwhile.
void PauseWithPump(EventPump& pump, std::chrono::milliseconds duration);

}  // namespace tarvelle
