#pragma once
// A blocking call (a name lookup, a wait for a file lock) made on a thread of its own while the
// caller waits for it through the event pump, so the window stays alive meanwhile. The caller gets
// the call's result, or nothing when `deadline` came first (or no thread could be started). A call
// given up finishes on its thread all the same, and its late result is dropped there: a result
// that holds something (a locked file) lets go of it as it is destroyed. The thread writes its
// one byte into a pipe that stays open until both sides are done, so no write can meet a closed
// pipe.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "1-core/EventPump.h"
#include "1-core/UniqueFd.h"

namespace tarvelle {

template <typename Call>
std::optional<std::invoke_result_t<Call&>> CallOffThePump(
    EventPump& pump, std::chrono::steady_clock::time_point deadline, Call call) {
  using Result = std::invoke_result_t<Call&>;
  struct Shared {
    std::mutex mutex;
    std::optional<Result> result;
    bool givenUp = false;
    UniqueFd readEnd;
    UniqueFd done;  // write end; a byte says the result is there
  };
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::nullopt;
  auto shared = std::make_shared<Shared>();
  shared->readEnd.Reset(fds[0]);
  shared->done.Reset(fds[1]);
  try {
    std::thread([shared, call = std::move(call)]() mutable {
      Result result = call();
      std::lock_guard<std::mutex> guard(shared->mutex);
      if (shared->givenUp)
        return;  // `result` is dropped here
      shared->result = std::move(result);
      char byte = 1;
      ssize_t ignored = ::write(shared->done.get(), &byte, 1);
      (void)ignored;
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  const bool ready = WaitForSocket(pump, shared->readEnd.get(), kSocketReadable, deadline);
  std::lock_guard<std::mutex> guard(shared->mutex);
  if (!ready) {
    shared->givenUp = true;
    return std::nullopt;
  }
  return std::move(shared->result);
}

}  // namespace tarvelle
