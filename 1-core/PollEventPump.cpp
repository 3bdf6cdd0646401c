#include "1-core/PollEventPump.h"

#include <poll.h>

#include <cerrno>
#include <ctime>
#include <vector>

namespace tarvelle {

EventPump::WatchId PollEventPump::AddSocketWatch(int fd, std::uint32_t events,
                                                 std::function<void(std::uint32_t)> onReady) {
  WatchId id = nextId_++;
  watches_[id] =
      Watch{fd, events, std::make_shared<std::function<void(std::uint32_t)>>(std::move(onReady))};
  return id;
}

void PollEventPump::RemoveSocketWatch(WatchId id) {
  watches_.erase(id);
}

EventPump::TimerId PollEventPump::StartTimer(std::chrono::milliseconds period,
                                             std::function<void()> onTimer, bool repeat) {
  TimerId id = nextId_++;
  timers_[id] = Timer{Clock::now() + period, period, repeat,
                      std::make_shared<std::function<void()>>(std::move(onTimer))};
  return id;
}

void PollEventPump::StopTimer(TimerId id) {
  timers_.erase(id);
}

void PollEventPump::PumpWindowMessages() {
  DispatchOnce(Clock::now());
}

bool PollEventPump::WaitPumpingMessages(PumpSignal& signal, int milliseconds) {
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0);
  for (;;) {
    if (signal.TakeIfSet())
      return true;
    // A wait that fails ends the wait, as a timeout does, rather than spinning until the deadline.
    if (Clock::now() >= deadline || !DispatchOnce(deadline))
      return false;
  }
}

bool PollEventPump::Run() {
  quit_ = false;
  while (!quit_) {
    if (!DispatchOnce(std::nullopt))
      return false;
  }
  return true;
}

namespace {

short PollEventsFor(std::uint32_t events) {
  short want = 0;
  if (events & kSocketReadable)
    want |= POLLIN;
  if (events & kSocketWritable)
    want |= POLLOUT;
  return want;
}

std::uint32_t ReadyEventsOf(short revents) {
  std::uint32_t ready = 0;
  if (revents & POLLIN)
    ready |= kSocketReadable;
  if (revents & POLLOUT)
    ready |= kSocketWritable;
  if (revents & (POLLERR | POLLHUP | POLLNVAL))
    ready |= kSocketError;
  return ready;
}

}  // namespace

PollEventPump::Clock::time_point PollEventPump::WakeTime(
    std::optional<Clock::time_point> limit) const {
  Clock::time_point wake = limit.value_or(Clock::time_point::max());
  for (const auto& [id, timer] : timers_) {
    if (!busyTimers_.contains(id) && timer.due < wake)
      wake = timer.due;
  }
  return wake;
}

int PollEventPump::Poll(Clock::time_point wake, std::vector<pollfd>& fds,
                        std::vector<WatchId>& ids) const {
  for (const auto& [id, watch] : watches_) {
    if (busyWatches_.contains(id))
      continue;
    fds.push_back(pollfd{watch.fd, PollEventsFor(watch.events), 0});
    ids.push_back(id);
  }
  timespec timeout{};
  timespec* timeoutPtr = nullptr;
  if (wake != Clock::time_point::max()) {
    auto left = wake - Clock::now();
    if (left.count() < 0)
      left = Clock::duration::zero();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
    timeout.tv_nsec = static_cast<long>(ns % 1000000000);
    timeoutPtr = &timeout;
  }
  return ::ppoll(fds.data(), fds.size(), timeoutPtr, nullptr);
}

void PollEventPump::DispatchSockets(const std::vector<pollfd>& fds,
                                    const std::vector<WatchId>& ids) {
  // In the order they were added; each callback is looked up again because an earlier one may
  // have removed it.
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0)
      continue;
    auto it = watches_.find(ids[i]);
    if (it == watches_.end() || busyWatches_.contains(ids[i]))
      continue;
    auto callback = it->second.onReady;  // stays alive even if the watch is removed meanwhile
    busyWatches_.insert(ids[i]);
    (*callback)(ReadyEventsOf(fds[i].revents));
    busyWatches_.erase(ids[i]);
  }
}

void PollEventPump::DispatchTimers() {
  Clock::time_point now = Clock::now();
  std::vector<TimerId> due;
  for (const auto& [id, timer] : timers_) {
    if (!busyTimers_.contains(id) && timer.due <= now)
      due.push_back(id);
  }
  for (TimerId id : due) {
    // An earlier callback may have waited, and a nested dispatch may have run this one meanwhile.
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.due > now)
      continue;
    auto callback = it->second.onTimer;
    if (it->second.repeat) {
      // No catching up after a long callback: the next tick is one period from now.
      it->second.due += it->second.period;
      if (it->second.due <= now)
        it->second.due = now + it->second.period;
    } else {
      timers_.erase(it);
    }
    busyTimers_.insert(id);
    (*callback)();
    busyTimers_.erase(id);
  }
}

bool PollEventPump::DispatchOnce(std::optional<Clock::time_point> limit) {
  std::vector<pollfd> fds;
  std::vector<WatchId> ids;
  int n = Poll(WakeTime(limit), fds, ids);
  if (n < 0 && errno != EINTR)
    return false;
  // Sockets first, then timers.
  if (n > 0)
    DispatchSockets(fds, ids);
  DispatchTimers();
  return true;
}

}  // namespace tarvelle
