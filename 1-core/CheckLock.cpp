#include "1-core/CheckLock.h"

#include <sys/file.h>

#include <cerrno>
#include <optional>

#include "1-core/OffPumpCall.h"

namespace tarvelle {
namespace {

bool TryLock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

}  // namespace

CheckLock CheckLock::Take(const SettingsStore& store, EventPump& pump, bool wait,
                          std::chrono::milliseconds patience) {
  UniqueFd fd = store.OpenBeside(".check.lock");
  if (!fd)
    return CheckLock(UniqueFd(), State::Unavailable);
  if (TryLock(fd.get()))
    return CheckLock(std::move(fd), State::Held);
  if (errno != EWOULDBLOCK)
    return CheckLock(UniqueFd(), State::Unavailable);
  if (!wait)
    return CheckLock(UniqueFd(), State::Busy);

  // A wait given up leaves the thread to take the lock and let it go at once.
  std::optional<UniqueFd> locked = CallOffThePump(pump, std::chrono::steady_clock::now() + patience,
                                                  [fd = std::move(fd)]() mutable {
                                                    int result = 0;
                                                    do {
                                                      result = ::flock(fd.get(), LOCK_EX);
                                                    } while (result != 0 && errno == EINTR);
                                                    return result == 0 ? std::move(fd) : UniqueFd();
                                                  });
  if (!locked)
    return CheckLock(UniqueFd(), State::Busy);
  if (!*locked)
    return CheckLock(UniqueFd(), State::Unavailable);
  return CheckLock(std::move(*locked), State::Held);
}

}  // namespace tarvelle
