#pragma once
// The core's event pump on Qt's event loop, for the desktop program: a socket notifier per watch,
// a Qt timer per timer, and a nested event loop for each wait, so the windows keep painting and
// answering while a check waits. A watch or timer whose callback is still running is not
// dispatched again by a wait nested inside that callback. A wait ends as soon as its signal is
// set, also after a wait nested inside it on the same signal has ended, and it keeps sleeping
// until signal or deadline even once the application has been asked to quit.
#include <QObject>
#include <map>
#include <memory>

#include "1-core/EventPump.h"

class QSocketNotifier;

namespace tarvelle {

class QtEventPump final : public EventPump {
 public:
  QtEventPump();
  ~QtEventPump() override;

  WatchId AddSocketWatch(int fd, std::uint32_t events,
                         std::function<void(std::uint32_t)> onReady) override;
  void RemoveSocketWatch(WatchId id) override;
  TimerId StartTimer(std::chrono::milliseconds period, std::function<void()> onTimer,
                     bool repeat = true) override;
  void StopTimer(TimerId id) override;
  void PumpWindowMessages() override;
  bool WaitPumpingMessages(PumpSignal& signal, int milliseconds) override;

 private:
  struct Watch;
  struct Timer;
  class TimerHost;

  void OnSocket(WatchId id);
  void OnQtTimer(int qtTimerId);

  std::unique_ptr<QObject> owner_;  // parent of the notifiers; receives the timer events
  std::map<WatchId, std::unique_ptr<Watch>> watches_;
  std::map<TimerId, std::unique_ptr<Timer>> timers_;
  std::map<int, TimerId> timersByQtId_;
  int nextId_ = 1;
};

}  // namespace tarvelle
