// A blocking call waited for through the pump: its result comes back; one given up at the deadline
// finishes on its thread and its result is dropped there, letting go of what it holds.
#include "1-core/OffPumpCall.h"

#include <poll.h>

#include <gtest/gtest.h>

#include "1-core/PollEventPump.h"

namespace tarvelle {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(OffPumpCall, TheResultComesBackAndALateOneIsDroppedOnItsThread) {
  PollEventPump pump;
  EXPECT_EQ(CallOffThePump(pump, SteadyClock::now() + 5s, [] { return 42; }), 42);

  // The call waits on `gate`; its result holds the write end of `held`.
  int gate[2], held[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(held, O_CLOEXEC), 0);
  UniqueFd gateRead(gate[0]), gateWrite(gate[1]), heldRead(held[0]);
  std::optional<UniqueFd> late =
      CallOffThePump(pump, SteadyClock::now() + 100ms,
                     [gateFd = gateRead.get(), holding = UniqueFd(held[1])]() mutable {
                       char byte;
                       ssize_t ignored = ::read(gateFd, &byte, 1);
                       (void)ignored;
                       return std::move(holding);
                     });
  EXPECT_FALSE(late.has_value());
  ASSERT_EQ(::write(gateWrite.get(), "x", 1), 1);
  // Dropped on its thread: the write end closes, and the read end sees the end of the pipe.
  pollfd end{heldRead.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&end, 1, 5000), 1);
  char byte;
  EXPECT_EQ(::read(heldRead.get(), &byte, 1), 0);
}

}  // namespace
}  // namespace tarvelle
