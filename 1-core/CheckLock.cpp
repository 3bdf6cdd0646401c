#include "1-core/CheckLock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tarvelle {
namespace {

// Shared by the waiting check and the helper thread that blocks on the lock. A wait given up
// leaves the thread to take the lock and let it go at once; the pipe stays open for its byte.
struct Waiter {
  std::mutex mutex;
  UniqueFd lock;
  UniqueFd readEnd;
  UniqueFd done;  // write end; a byte says the lock is held
  bool locked = false;
  bool abandoned = false;
};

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

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return CheckLock(UniqueFd(), State::Unavailable);
  auto waiter = std::make_shared<Waiter>();
  waiter->readEnd.Reset(fds[0]);
  waiter->done.Reset(fds[1]);
  const int lockFd = fd.get();
  waiter->lock = std::move(fd);
  try {
    std::thread([waiter, lockFd] {
      int result = 0;
      do {
        result = ::flock(lockFd, LOCK_EX);
      } while (result != 0 && errno == EINTR);
      std::lock_guard<std::mutex> guard(waiter->mutex);
      waiter->locked = result == 0;
      if (waiter->abandoned) {
        waiter->lock.Reset();
        return;
      }
      char byte = 1;
      ssize_t ignored = ::write(waiter->done.get(), &byte, 1);
      (void)ignored;
    }).detach();
  } catch (const std::system_error&) {
    return CheckLock(UniqueFd(), State::Unavailable);
  }
  bool ready = WaitForSocket(pump, waiter->readEnd.get(), kSocketReadable,
                             std::chrono::steady_clock::now() + patience);
  std::lock_guard<std::mutex> guard(waiter->mutex);
  if (!ready) {
    waiter->abandoned = true;
    return CheckLock(UniqueFd(), State::Busy);
  }
  if (!waiter->locked)
    return CheckLock(UniqueFd(), State::Unavailable);
  return CheckLock(std::move(waiter->lock), State::Held);
}

}  // namespace tarvelle
