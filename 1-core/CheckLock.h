#pragma once
// One check at a time per settings file: every check (the desktop program's, `tarvelle-cli run`'s,
// a `check` from cron) holds an exclusive lock on SETTINGS.check.lock, beside the settings lock,
// for as long as it runs. A check asked for waits for the one running, through the event pump so
// the window stays alive (a helper thread blocks on the lock), and gives up after `patience`; a
// timer check that finds the lock held is skipped. Where no lock can be made (a read-only folder),
// checks run unlocked.
#include <chrono>

#include "1-core/EventPump.h"
#include "1-core/SettingsStore.h"
#include "1-core/UniqueFd.h"

namespace tarvelle {

class CheckLock {
 public:
  enum class State { Held, Busy, Unavailable };

  // `wait`: wait until the lock is free (Busy when `patience` ran out first); otherwise Busy at
  // once when another check holds it.
  static CheckLock Take(const SettingsStore& store, EventPump& pump, bool wait,
                        std::chrono::milliseconds patience = std::chrono::minutes(10));

  State Taken() const { return state_; }
  void Release() { fd_.Reset(); }

 private:
  CheckLock(UniqueFd fd, State state) : fd_(std::move(fd)), state_(state) {}

  UniqueFd fd_;
  State state_;
};

}  // namespace tarvelle
