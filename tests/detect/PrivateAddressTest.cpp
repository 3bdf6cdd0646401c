#include "2-detect/PrivateAddress.h"

#include <gtest/gtest.h>

namespace tarvelle {
namespace {

TEST(IsPrivateAddress, PatternTable) {
  struct Case {
    const char* text;
    bool isPrivate;
  };
  const Case cases[] = {
      {"", true},
      {"127.0.0.1", true},
      {"127.0.0.2", false},  // only the one loopback address
      {"0.0.0.0", false},
      {"10.0.0.138", true},
      {"10.1", true},  // fewer fields than the pattern: the fields it has match
      {"10", true},
      {"172.20.0.1", true},
      {"172.217.1.1", true},  // the whole 172 block
      {"172.15.0.1", true},
      {"192.168.1.1", true},
      {"192.168", true},
      {"192.169.0.1", false},
      {"169.254.10.10", true},
      {"169.253.0.1", false},
      {"61.2.3.4", false},
      {"203.0.113.9", false},
      {"10.1.2.3.4", false},  // a surplus field matches only when empty
      {"10.1.2.3.", true},
      {"10..", true},  // "*" matches an empty field
      {"1.10.0.0", false},
      {"192.168.1.1x", true},  // "*" is any whole field
      {"x192.168.1.1", false},
      // The shared space of carrier-grade NAT, 100.64.0.0/10, whole addresses only.
      {"100.64.0.1", true},
      {"100.127.255.255", true},
      {"100.63.255.255", false},
      {"100.128.0.0", false},
      {"100.64", false},
      {"100.64.0.1.", false},
      {"100.064.0.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPrivateAddress(c.text), c.isPrivate) << "\"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace tarvelle
