#pragma once
// One check at a time per settings file: every check (the desktop program's, `tarvelle-cli run`'s,
// a `check` from cron) holds an exclusive lock on SETTINGS.check.lock, beside the settings lock,
// for as long as it runs. A check asked for waits for the one running; a timer check that finds
// the lock held is skipped. Where no lock can be made (a read-only folder), checks run unlocked.
#include "1-core/SettingsStore.h"
#include "1-core/UniqueFd.h"

namespace tarvelle {

class CheckLock {
 public:
  enum class State { Held, Busy, Unavailable };

  // `wait`: block until the lock is free; otherwise Busy at once when another check holds it.
  static CheckLock Take(const SettingsStore& store, bool wait);

  State Taken() const { return state_; }
  void Release() { fd_.Reset(); }

 private:
  CheckLock(UniqueFd fd, State state) : fd_(std::move(fd)), state_(state) {}

  UniqueFd fd_;
  State state_;
};

}  // namespace tarvelle
