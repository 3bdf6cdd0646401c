#pragma once
// An auto-reset signal that event-pump waits can wait on (the end-of-exchange signal, a socket
// watch that fired). Set() only ever happens on the pump's thread, from dispatched work; a pump
// that sleeps in a foreign event loop installs a waker to hear of it at once.
#include <functional>
#include <utility>

namespace tarvelle {

class PumpSignal {
 public:
  void Set() {
    set_ = true;
    if (waker_)
      waker_();
  }
  void Reset() { set_ = false; }
  bool IsSet() const { return set_; }
  // True (and clears the signal) when it was set.
  bool TakeIfSet() { return std::exchange(set_, false); }

  // Called on every Set(); used by event pumps, not by producers. Returns the waker it replaces:
  // a wait nested inside another wait on the same signal gives the outer one its waker back.
  std::function<void()> SetWaker(std::function<void()> waker) {
    return std::exchange(waker_, std::move(waker));
  }

 private:
  bool set_ = false;
  std::function<void()> waker_;
};

}  // namespace tarvelle
