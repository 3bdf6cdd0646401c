#include "2-detect/PrivateAddress.h"

#include <gtest/gtest.h>

namespace tarvelle {
namespace {

// Every block's first and last address, and the addresses just outside it.
TEST(IsInternetAddress, BlockEdges) {
  struct Case {
    const char* text;
    bool internet;
  };
  const Case cases[] = {
      // 0.0.0.0/8
      {"0.0.0.0", false},
      {"0.255.255.255", false},
      {"1.0.0.0", true},
      // 10.0.0.0/8
      {"9.255.255.255", true},
      {"10.0.0.0", false},
      {"10.255.255.255", false},
      {"11.0.0.0", true},
      // 100.64.0.0/10
      {"100.63.255.255", true},
      {"100.64.0.0", false},
      {"100.127.255.255", false},
      {"100.128.0.0", true},
      // 127.0.0.0/8: every loopback address, not only 127.0.0.1
      {"126.255.255.255", true},
      {"127.0.0.0", false},
      {"127.0.0.2", false},
      {"127.255.255.255", false},
      {"128.0.0.0", true},
      // 169.254.0.0/16
      {"169.253.255.255", true},
      {"169.254.0.0", false},
      {"169.254.255.255", false},
      {"169.255.0.0", true},
      // 172.16.0.0/12: the rest of 172 is public
      {"172.15.255.255", true},
      {"172.16.0.0", false},
      {"172.31.255.255", false},
      {"172.32.0.0", true},
      {"172.58.1.2", true},
      {"172.217.1.1", true},
      // 192.0.0.0/24
      {"191.255.255.255", true},
      {"192.0.0.0", false},
      {"192.0.0.9", false},
      {"192.0.0.255", false},
      {"192.0.1.0", true},
      // 192.168.0.0/16
      {"192.167.255.255", true},
      {"192.168.0.0", false},
      {"192.168.255.255", false},
      {"192.169.0.0", true},
      // 198.18.0.0/15
      {"198.17.255.255", true},
      {"198.18.0.0", false},
      {"198.18.0.5", false},
      {"198.19.255.255", false},
      {"198.20.0.0", true},
      // 224.0.0.0/4 and 240.0.0.0/4
      {"223.255.255.255", true},
      {"224.0.0.0", false},
      {"239.255.255.255", false},
      {"240.0.0.0", false},
      {"255.255.255.255", false},
      // The documentation blocks stay usable.
      {"192.0.2.1", true},
      {"198.51.100.7", true},
      {"203.0.113.255", true},
      // Only a complete dotted-decimal text is an address.
      {"", false},
      {"61.2.3", false},
      {"61.2.3.4.", false},
      {"61.2.3.4.5", false},
      {"61.02.3.4", false},
      {"61.2.3.256", false},
      {"61..3.4", false},
      {" 61.2.3.4", false},
      {"61.2.3.4x", false},
  };
  // The text is quoted in a failure so the empty and space-led cases can be told apart.
  for (const Case& c : cases)
    EXPECT_EQ(IsInternetAddress(c.text), c.internet) << "\"" << c.text << "\"";
}

TEST(IsSharedAddress, WholeAddressesOfTheSharedSpace) {
  EXPECT_TRUE(IsSharedAddress("100.64.0.1"));
  EXPECT_TRUE(IsSharedAddress("100.127.255.255"));
  EXPECT_FALSE(IsSharedAddress("100.63.255.255"));
  EXPECT_FALSE(IsSharedAddress("100.128.0.0"));
  // Incomplete and zero-padded texts are refused even when their numbers fall inside the space.
  EXPECT_FALSE(IsSharedAddress("100.64"));
  EXPECT_FALSE(IsSharedAddress("100.064.0.1"));
}

}  // namespace
}  // namespace tarvelle
