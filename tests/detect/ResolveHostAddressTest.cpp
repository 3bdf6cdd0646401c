// Resolving "TraceHost": dotted text directly, names through the system resolver on a helper
// thread while the pump runs, and nothing when nothing can be found.
#include "2-detect/ResolveHostAddress.h"

#include <gtest/gtest.h>

#include "1-core/PollEventPump.h"
#include "2-detect/DottedAddress.h"

namespace tarvelle {
namespace {

TEST(ResolveHostAddressTest, ResolvesDottedTextAndNamesFromTheHostsFile) {
  PollEventPump pump;
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"203.0.113.9", "203.0.113.9"},
      {"1.2.3", "1.2.0.3"},  // the classic short forms are addresses too
      {"localhost", "127.0.0.1"},
      {"", nullptr},  // nothing to look up
  };
  for (const Case& c : cases) {
    std::optional<in_addr> address = ResolveIpv4(pump, c.name);
    if (c.expected == nullptr) {
      EXPECT_FALSE(address) << c.name;
      continue;
    }
    ASSERT_TRUE(address) << c.name;
    EXPECT_EQ(DottedAddress(*address), c.expected) << c.name;
  }
}

TEST(ResolveHostAddressTest, PumpKeepsRunningWhileANameIsLookedUp) {
  PollEventPump pump;
  int ticks = 0;
  pump.StartTimer(
      std::chrono::milliseconds(0), [&ticks] { ++ticks; }, false);
  ASSERT_TRUE(ResolveIpv4(pump, "localhost"));
  EXPECT_EQ(ticks, 1);  // the due timer ran inside the wait for the resolver thread
}

}  // namespace
}  // namespace tarvelle
