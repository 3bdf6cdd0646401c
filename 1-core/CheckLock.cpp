#include "1-core/CheckLock.h"

#include <cerrno>

namespace tarvelle {

CheckLock CheckLock::Take(const SettingsStore& store, bool wait) {
  UniqueFd fd = store.LockBeside(".check.lock", wait);
  if (fd)
    return CheckLock(std::move(fd), State::Held);
  return CheckLock(UniqueFd(), errno == EWOULDBLOCK ? State::Busy : State::Unavailable);
}

}  // namespace tarvelle
