// Which IPv6 address a check reports: the choice over listed addresses as a table, then the same
// rules against a real kernel's addresses, flags and lifetimes inside a network namespace.
#include "2-detect/GlobalAddress6.h"

#include <gtest/gtest.h>
#include <linux/if_addr.h>

#include "2-detect/KernelAddresses6.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

TEST(ChooseGlobalAddress6, OnlyUsableGlobalAddressesAndTheLongestLived) {
  const InterfaceAddress6 stable{"2001:db8:1::5"};  // up, no flags, valid and preferred forever
  // Builds an address with the given flags. Lifetimes default to forever and the interface
  // defaults to up, so each case sets only what it tests.
  auto with = [](std::string address, std::uint32_t flags,
                 std::uint32_t preferred = kForeverSeconds, std::uint32_t valid = kForeverSeconds,
                 bool up = true) {
    return InterfaceAddress6{std::move(address), up, flags, preferred, valid};
  };
  struct Case {
    const char* name;
    std::vector<InterfaceAddress6> addresses;
    const char* expected;
  };
  // Addresses under fc00::/7 count as local. fd00::5 and fc00::5 are both passed over, while
  // 2002::/16 (6to4) counts as global. Ties are broken first by valid lifetime, then by preferred
  // lifetime, then by list order.
  const Case cases[] = {
      {"nothing listed", {}, ""},
      {"loopback, link-local, unique-local, multicast, unspecified, mapped",
       {with("::1", 0), with("fe80::1", 0), with("fd00::5", 0), with("fc00::5", 0),
        with("ff02::1", 0), with("::", 0), with("::ffff:203.0.113.5", 0)},
       ""},
      {"the one global address among local ones",
       {with("fe80::1", 0), with("fd12:3456::5", 0), stable},
       "2001:db8:1::5"},
      {"temporary, deprecated, tentative and failed ones are passed over",
       {with("2001:db8:1::a", IFA_F_TEMPORARY, 3600, 7200),
        with("2001:db8:1::b", IFA_F_DEPRECATED, 0, 7200), with("2001:db8:1::c", IFA_F_TENTATIVE),
        with("2001:db8:1::d", IFA_F_DADFAILED | IFA_F_TENTATIVE), stable},
       "2001:db8:1::5"},
      {"a preferred lifetime run out counts as deprecated",
       {with("2001:db8:1::b", 0, 0, 7200)},
       ""},
      {"an address of an interface that is down is passed over",
       {with("2001:db8:2::1", 0, kForeverSeconds, kForeverSeconds, false)},
       ""},
      {"the longest valid wins over the first",
       {with("2001:db8:1::1", IFA_F_MANAGETEMPADDR, 1800, 3600),
        with("2001:db8:1::2", 0, 600, 86400)},
       "2001:db8:1::2"},
      {"equal valid lifetimes: the longest preferred",
       {with("2001:db8:1::1", 0, 600, 86400), with("2001:db8:1::2", 0, 1800, 86400)},
       "2001:db8:1::2"},
      {"all equal: the kernel's order",
       {with("2001:db8:1::1", IFA_F_PERMANENT), with("2001:db8:1::2", IFA_F_PERMANENT)},
       "2001:db8:1::1"},
      {"a 6to4 address is global too", {with("2002:cb00:7105::1", 0)}, "2002:cb00:7105::1"},
  };
  // The case name is printed with any mismatch so a failing row can be identified.
  for (const Case& c : cases)
    EXPECT_EQ(ChooseGlobalAddress6(c.addresses), c.expected) << c.name;
}

// What the kernel lists and what is chosen, as "chosen|log lines"; the addresses are added without
// duplicate detection, except where a case wants one tentative.
std::string DetectIn(const std::vector<std::string>& addresses) {
  // The w0/w1 pair is never set up, so w0 stays down, which the mixed case relies on.
  std::vector<std::string> setup = {"ip link set lo up", "ip link add v0 type veth peer name v1",
                                    "ip link add w0 type veth peer name w1",
                                    // Long enough that the check finds it still under way.
                                    "sysctl -qw net.ipv6.conf.v0.dad_transmits=50",
                                    "ip link set v0 up", "ip link set v1 up"};
  // The case's addresses are added after the sysctl. This way an address added without nodad on v0
  // starts the slow duplicate detection and stays tentative.
  setup.insert(setup.end(), addresses.begin(), addresses.end());
  // The lambda runs inside the new namespace after the setup commands. An empty result means setup
  // failed, which value_or turns into a message that can never equal an expected string.
  auto out = test::RunInNewNetns(setup, [] {
    // A fixed clock keeps the log independent of real time.
    FixedClock clock{std::tm{}, std::tm{}};
    ActivityLog log(clock);
    // The chosen address comes first, followed by each log line after a "|". When nothing is
    // chosen and nothing is logged, the result is "".
    std::string result = DetectGlobalAddress6(log);
    for (const std::string& line : test::LogMessages(log))
      result += "|" + line;
    return result;
  });
  return out.value_or("namespace setup failed");
}

TEST(DetectGlobalAddress6, ChoosesTheStableGlobalAddressOfTheKernel) {
  TARVELLE_REQUIRE_NETNS();
  // v0 gets its link-local address on its own; w0 is down.
  const std::vector<std::string> mixed = {
      "ip addr add fd00:1::5/64 dev v0 nodad",
      "ip addr add 2001:db8:1::d/64 dev v0 nodad preferred_lft 0 valid_lft 3600",
      "ip addr add 2001:db8:1::1/64 dev v0 nodad preferred_lft 1800 valid_lft 3600",
      "ip addr add 2001:db8:1::5/64 dev v0 nodad",
      "ip addr add 2001:db8:1::7/64 dev v0",  // tentative while the check runs
      "ip addr add 2001:db8:9::9/64 dev w0 nodad",
  };
  // Each candidate is ruled out by something different: fd00:1::5 is local, ::d is deprecated, ::7
  // is tentative, and 2001:db8:9::9 sits on the down w0. Of the rest, ::5 (valid forever) beats
  // ::1 (valid 3600), and one log line names it.
  EXPECT_EQ(DetectIn(mixed), "2001:db8:1::5|取得 IPv6 位址： 2001:db8:1::5");

  // ::2 wins on valid lifetime, 7200 against 3600, even though its preferred lifetime of 60 is
  // shorter than ::1's 1800.
  EXPECT_EQ(DetectIn({"ip addr add 2001:db8:1::1/64 dev v0 nodad preferred_lft 1800 valid_lft 3600",
                      "ip addr add 2001:db8:1::2/64 dev v0 nodad preferred_lft 60 valid_lft 7200"}),
            "2001:db8:1::2|取得 IPv6 位址： 2001:db8:1::2");

  // Only local and unusable addresses: nothing, and no line.
  EXPECT_EQ(
      DetectIn({"ip addr add fd00:1::5/64 dev v0 nodad", "ip addr add 2001:db8:1::7/64 dev v0",
                "ip addr add 2001:db8:9::9/64 dev w0 nodad"}),
      "");
}

TEST(DetectGlobalAddress6, KernelListingCarriesFlagsAndLifetimes) {
  TARVELLE_REQUIRE_NETNS();
  // A preferred lifetime of 0 should come back from the kernel flagged deprecated.
  auto out = test::RunInNewNetns(
      {"ip link add v0 type veth peer name v1", "ip link set v0 up", "ip link set v1 up",
       "ip addr add 2001:db8:1::d/64 dev v0 nodad preferred_lft 0 valid_lft 3600"},
      [] {
        std::vector<InterfaceAddress6> listed;
        // A failed listing yields its own string, so it is not mistaken for a missing address.
        if (!ListKernelAddresses6(listed))
          return std::string("not listed");
        for (const InterfaceAddress6& a : listed) {
          if (a.address == "2001:db8:1::d") {
            // The valid lifetime counts down while the test runs, so any value in (3500, 3600] is
            // accepted.
            return std::string((a.flags & IFA_F_DEPRECATED) != 0 ? "deprecated" : "current") +
                   (a.interfaceUp ? " up " : " down ") + std::to_string(a.preferredSeconds) + " " +
                   (a.validSeconds > 3500 && a.validSeconds <= 3600 ? "valid~3600" : "valid?");
          }
        }
        // Reached when the kernel listing lacks the added address.
        return std::string("missing");
      });
  EXPECT_EQ(out, "deprecated up 0 valid~3600");
}

}  // namespace
}  // namespace tarvelle
