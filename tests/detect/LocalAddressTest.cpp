// The local method against real interfaces, inside network namespaces made by the test.
#include <gtest/gtest.h>

#include "2-detect/LocalAddress.h"
#include "2-detect/SharedAddressNotice.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

// Runs DetectLocalAddress in a namespace set up by `setup`; gives "result|log lines".
std::string DetectIn(const std::vector<std::string>& setup) {
  // Each call builds a fresh namespace from the setup commands, so cases never see one another's
  // interfaces or addresses.
  auto out = test::RunInNewNetns(setup, [] {
    // The clock is fixed at a zeroed time, which keeps the log lines the same on every run.
    FixedClock clock{std::tm{}, std::tm{}};
    ActivityLog log(clock);
    // The placeholder shows what a failed search leaves behind: every false expectation reads
    // "false:" with nothing after it, so the address comes back empty rather than "unchanged".
    std::string address = "unchanged";
    bool found = DetectLocalAddress(log, address);
    std::string result = (found ? "true:" : "false:") + address;
    for (const std::string& line : test::LogMessages(log))
      result += "|" + line;
    return result;
  });
  // A failed setup yields a text that matches no expectation, so the test fails instead of passing
  // on nothing.
  return out.value_or("namespace setup failed");
}

TEST(DetectLocalAddress, FirstPublicAddressOfAnUpInterfaceInKernelOrder) {
  TARVELLE_REQUIRE_NETNS();
  // A veth pair gives two interfaces, v0 and v1, both up beside lo. Each case adds its addresses
  // after these commands.
  const std::vector<std::string> veth = {"ip link set lo up",
                                         "ip link add v0 type veth peer name v1",
                                         "ip link set v0 up", "ip link set v1 up"};
  struct Case {
    const char* name;
    std::vector<std::string> addresses;
    const char* expected;
  };
  const Case cases[] = {
      {"private first, public second",
       {"ip addr add 192.168.1.5/24 dev v0", "ip addr add 61.2.3.4/24 dev v1"},
       "true:61.2.3.4|取得 IP 資訊： 61.2.3.4"},
      {"first public wins",
       {"ip addr add 61.2.3.4/24 dev v0", "ip addr add 203.0.113.9/24 dev v0"},
       "true:61.2.3.4|取得 IP 資訊： 61.2.3.4"},
      {"two on one interface, in the order added",
       {"ip addr add 10.0.0.2/8 dev v0", "ip addr add 203.0.113.9/24 dev v0",
        "ip addr add 198.51.100.7/24 dev v0"},
       "true:203.0.113.9|取得 IP 資訊： 203.0.113.9"},
      {"only private and loopback",
       {"ip addr add 10.1.2.3/8 dev v0", "ip addr add 192.168.7.7/24 dev v1",
        "ip addr add 172.20.0.1/16 dev v1", "ip addr add 169.254.3.3/16 dev v0"},
       "false:"},
      {"a second loopback, benchmarking and protocol addresses are passed over",
       {"ip addr add 127.0.0.2/8 dev v0", "ip addr add 198.18.0.5/15 dev v0",
        "ip addr add 192.0.0.9/24 dev v1", "ip addr add 172.58.1.2/16 dev v1"},
       "true:172.58.1.2|取得 IP 資訊： 172.58.1.2"},
      {"a public address on a down interface is skipped",
       {"ip addr add 203.0.113.9/24 dev v0", "ip link set v0 down",
        "ip addr add 198.51.100.7/24 dev v1"},
       "true:198.51.100.7|取得 IP 資訊： 198.51.100.7"},
  };
  for (const Case& c : cases) {
    // A copy per case keeps the shared commands unchanged for the next case.
    std::vector<std::string> setup = veth;
    setup.insert(setup.end(), c.addresses.begin(), c.addresses.end());
    EXPECT_EQ(DetectIn(setup), c.expected) << c.name;
  }
}

// An interface holding only an address of carrier-grade NAT's shared space gives no address, and
// the log says why, once however often the method runs; while IPv6 is not watched it points there.
// Beside a public address, a shared one (a VPN's) says nothing.
TEST(DetectLocalAddress, SharedAddressGivesNothingAndTheCarrierGradeNatLineOnce) {
  TARVELLE_REQUIRE_NETNS();
  const std::string line =
      "偵測到電信業者的共用位址 100.64.1.2：此線路位於 CGNAT 之後，外部無法經由 IPv4 位址連到本機";
  // The hint is added to the line only while settings.ipv6 is 0, as the first two cases show.
  const std::string hint = "；開啟「同時監看 IPv6 位址」可改用本機的 IPv6 位址";
  struct Case {
    std::vector<std::string> addresses;
    int ipv6;
    std::string expected;
  };
  // Two runs each give false with an empty address, yet the log holds the shared-address line
  // once. Beside a public address the shared one logs nothing, and each run logs the public one.
  const Case cases[] = {
      {{"ip addr add 100.64.1.2/10 dev v0"}, 0, "false:;false:;|" + line + hint},
      {{"ip addr add 100.64.1.2/10 dev v0"}, 1, "false:;false:;|" + line},
      {{"ip addr add 100.64.1.2/10 dev v0", "ip addr add 203.0.113.9/24 dev v1"},
       0,
       "true:203.0.113.9;true:203.0.113.9;|取得 IP 資訊： 203.0.113.9|取得 IP 資訊： 203.0.113.9"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> setup = {"ip link set lo up", "ip link add v0 type veth peer name v1",
                                      "ip link set v0 up", "ip link set v1 up"};
    setup.insert(setup.end(), c.addresses.begin(), c.addresses.end());
    auto out = test::RunInNewNetns(setup, [&c] {
      FixedClock clock{std::tm{}, std::tm{}};
      ActivityLog log(clock);
      AppSettings settings;
      settings.ipv6 = c.ipv6;
      // One notice is kept across both runs; it is what makes the second run stay silent about the
      // shared address.
      SharedAddressNotice notice(log, settings);
      std::string result;
      // Two runs, so the expectations can show the notice is not repeated.
      for (int run = 0; run < 2; ++run) {
        std::string address = "unchanged";
        result += DetectLocalAddress(log, address, &notice) ? "true:" : "false:";
        result += address + ";";
      }
      for (const std::string& logged : test::LogMessages(log))
        result += "|" + logged;
      return result;
    });
    // The message names the case by its address count and IPv6 setting, since these cases have no
    // names.
    EXPECT_EQ(out, c.expected) << c.addresses.size() << " addresses, IPv6 " << c.ipv6;
  }
}

TEST(DetectLocalAddress, OnlyLoopbackFindsNothing) {
  TARVELLE_REQUIRE_NETNS();
  // With only loopback up and no veth pair, nothing is found and nothing is logged.
  EXPECT_EQ(DetectIn({"ip link set lo up"}), "false:");
}

}  // namespace
}  // namespace tarvelle
