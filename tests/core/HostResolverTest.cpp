#include "1-core/HostResolver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "1-core/PollEventPump.h"

namespace tarvelle {
namespace {

using namespace std::chrono_literals;

TEST(HostResolver, NumericAndNamedHostsResolve) {
  PollEventPump pump;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  std::vector<SocketAddress> numeric = ResolveHost(pump, "127.0.0.1", 25, AF_INET, deadline);
  ASSERT_EQ(numeric.size(), 1u);
  EXPECT_EQ(numeric[0].family, AF_INET);
  EXPECT_FALSE(ResolveHost(pump, "localhost", 25, AF_INET, deadline).empty());
  EXPECT_TRUE(ResolveHost(pump, "", 25, AF_INET, deadline).empty());
}

// A lookup given up at its deadline finishes on its helper thread later; telling nobody about
// it must not end the program (a write into a pipe whose reader is gone raises SIGPIPE).
TEST(HostResolverDeathTest, LookupGivenUpFinishesQuietly) {
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);  // as a program started from a shell has it
        PollEventPump pump;
        auto passed = std::chrono::steady_clock::now() - 1s;
        bool empty = ResolveHost(pump, "localhost", 25, AF_INET, passed).empty();
        std::this_thread::sleep_for(500ms);  // the helper thread's lookup ends meanwhile
        std::_Exit(empty ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarvelle
