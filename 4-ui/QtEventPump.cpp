#include "4-ui/QtEventPump.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QTimerEvent>

namespace tarvelle {

struct QtEventPump::Watch {
  int fd;
  std::uint32_t events;
  std::shared_ptr<std::function<void(std::uint32_t)>> onReady;
  QSocketNotifier* read = nullptr;  // owned by owner_; released with deleteLater
  QSocketNotifier* write = nullptr;
  bool busy = false;
  bool removed = false;

  void Enable(bool on) {
    if (read)
      read->setEnabled(on);
    if (write)
      write->setEnabled(on);
  }
};

struct QtEventPump::Timer {
  int qtId;
  bool repeat;
  std::shared_ptr<std::function<void()>> onTimer;
  bool busy = false;
};

class QtEventPump::TimerHost : public QObject {
 public:
  explicit TimerHost(QtEventPump& pump) : pump_(pump) {}

 protected:
  void timerEvent(QTimerEvent* event) override { pump_.OnQtTimer(event->timerId()); }

 private:
  QtEventPump& pump_;
};

namespace {

void Release(QSocketNotifier*& notifier) {
  if (notifier == nullptr)
    return;
  // The notifier may be the sender whose signal is running right now: delete it later.
  notifier->setEnabled(false);
  notifier->deleteLater();
  notifier = nullptr;
}

// Which of the asked-for events the descriptor shows now, plus errors and hang-ups.
std::uint32_t ReadyEvents(int fd, std::uint32_t wanted) {
  pollfd entry{fd, 0, 0};
  if (wanted & kSocketReadable)
    entry.events |= POLLIN;
  if (wanted & kSocketWritable)
    entry.events |= POLLOUT;
  if (::poll(&entry, 1, 0) <= 0)
    return 0;
  std::uint32_t ready = 0;
  if (entry.revents & POLLIN)
    ready |= kSocketReadable;
  if (entry.revents & POLLOUT)
    ready |= kSocketWritable;
  if (entry.revents & (POLLERR | POLLHUP | POLLNVAL))
    ready |= kSocketError;
  return ready;
}

}  // namespace

QtEventPump::QtEventPump() : owner_(std::make_unique<TimerHost>(*this)) {}

QtEventPump::~QtEventPump() {
  for (auto& [id, timer] : timers_)
    owner_->killTimer(timer->qtId);
  owner_.reset();  // deletes the notifiers, pending deletions included
}

EventPump::WatchId QtEventPump::AddSocketWatch(int fd, std::uint32_t events,
                                               std::function<void(std::uint32_t)> onReady) {
  WatchId id = nextId_++;
  auto watch = std::make_unique<Watch>();
  watch->fd = fd;
  watch->events = events;
  watch->onReady = std::make_shared<std::function<void(std::uint32_t)>>(std::move(onReady));
  // Errors and hang-ups wake the notifiers of the events asked for; Qt cannot watch for them
  // alone, so a watch asking for neither reading nor writing never fires.
  if (events & kSocketReadable) {
    watch->read = new QSocketNotifier(fd, QSocketNotifier::Read, owner_.get());
    QObject::connect(watch->read, &QSocketNotifier::activated, owner_.get(),
                     [this, id] { OnSocket(id); });
  }
  if (events & kSocketWritable) {
    watch->write = new QSocketNotifier(fd, QSocketNotifier::Write, owner_.get());
    QObject::connect(watch->write, &QSocketNotifier::activated, owner_.get(),
                     [this, id] { OnSocket(id); });
  }
  watches_[id] = std::move(watch);
  return id;
}

void QtEventPump::RemoveSocketWatch(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end())
    return;
  Watch& watch = *it->second;
  Release(watch.read);
  Release(watch.write);
  if (watch.busy) {
    watch.removed = true;  // erased when its callback returns
  } else {
    watches_.erase(it);
  }
}

void QtEventPump::OnSocket(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end() || it->second->busy || it->second->removed)
    return;
  Watch* watch = it->second.get();
  std::uint32_t ready = ReadyEvents(watch->fd, watch->events);
  if (ready == 0)
    return;
  // Level-triggered notifiers would fire again and again inside a nested wait: quiet them.
  watch->busy = true;
  watch->Enable(false);
  auto callback = watch->onReady;
  (*callback)(ready);
  it = watches_.find(id);
  if (it == watches_.end())
    return;
  if (it->second->removed) {
    watches_.erase(it);
    return;
  }
  it->second->busy = false;
  it->second->Enable(true);
}

EventPump::TimerId QtEventPump::StartTimer(std::chrono::milliseconds period,
                                           std::function<void()> onTimer, bool repeat) {
  TimerId id = nextId_++;
  int qtId = owner_->startTimer(period, Qt::PreciseTimer);
  if (qtId == 0)
    return id;  // Qt refused (no event loop thread); the timer never fires
  timers_[id] = std::make_unique<Timer>(
      Timer{qtId, repeat, std::make_shared<std::function<void()>>(std::move(onTimer))});
  timersByQtId_[qtId] = id;
  return id;
}

void QtEventPump::StopTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end())
    return;
  owner_->killTimer(it->second->qtId);
  timersByQtId_.erase(it->second->qtId);
  timers_.erase(it);
}

void QtEventPump::OnQtTimer(int qtTimerId) {
  auto byQt = timersByQtId_.find(qtTimerId);
  if (byQt == timersByQtId_.end())
    return;
  TimerId id = byQt->second;
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second->busy)
    return;  // a tick during its own callback is dropped
  auto callback = it->second->onTimer;
  if (!it->second->repeat) {
    StopTimer(id);
    (*callback)();
    return;
  }
  it->second->busy = true;
  (*callback)();
  it = timers_.find(id);
  if (it != timers_.end())
    it->second->busy = false;
}

void QtEventPump::PumpWindowMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool QtEventPump::WaitPumpingMessages(PumpSignal& signal, int milliseconds) {
  if (signal.TakeIfSet())
    return true;
  if (milliseconds <= 0)
    return false;
  QEventLoop loop;
  bool timedOut = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&timedOut, &loop] {
    timedOut = true;
    loop.quit();
  });
  std::function<void()> outerWaker = signal.SetWaker([&loop] { loop.quit(); });
  deadline.start(milliseconds);
  while (!signal.IsSet() && !timedOut) {
    // Once the application has been asked to quit, Qt ends every running loop and refuses to
    // start new ones (exec returns -1 at once). The wait then dispatches events itself, so that
    // it still sleeps until its signal or deadline instead of returning early to a caller that
    // would wait again at once.
    if (loop.exec(QEventLoop::AllEvents) < 0)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  signal.SetWaker(std::move(outerWaker));
  return signal.TakeIfSet();
}

}  // namespace tarvelle
