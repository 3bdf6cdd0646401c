// The route trace against real Linux routers in network namespaces, over both kinds of ICMP
// socket, checked line by line and against Debian's traceroute on the same topology.
#include "2-detect/RouteTrace.h"

#include <arpa/inet.h>

#include <regex>
#include <sstream>

#include "1-core/PollEventPump.h"
#include "2-detect/IcmpTracer.h"
#include "2-detect/SharedAddressNotice.h"
#include "tests/support/NetnsTopology.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::NetnsTopology;
using test::RouterNode;
using test::TopologyLayout;

constexpr std::chrono::milliseconds kTestPause{20};
constexpr int kTestPingTimeout = 300;

struct TraceCase {
  const char* name;
  std::vector<RouterNode> routers;
  std::string target;
  std::string traceHost;
  int maximumHops;
  std::vector<std::string> lines;  // the log, time stamps cut off and round-trip times as "T"
  std::string result;
  bool targetProbed;
};

const std::string kRouterBytes = "bytes=520";  // the part of the probe a Linux router quotes

std::string ReplyLine(const std::string& from, int ttl, const std::string& bytes = kRouterBytes) {
  return "Reply from " + from + ": " + bytes + " time=Tms TTL=" + std::to_string(ttl);
}

// What the log says the first time a carrier-grade NAT address is met, "IPv6" being 0.
std::string SharedAddressLine(const std::string& address) {
  return "偵測到電信業者的共用位址 " + address +
         "：此線路位於 CGNAT 之後，外部無法經由 IPv4 位址連到本機；"
         "開啟「同時監看 IPv6 位址」可改用本機的 IPv6 位址";
}

const TraceCase kCases[] = {
    {"FirstPublicRouterWins",
     {{"192.168.1.1"}, {"198.51.100.2"}},
     "203.0.113.9",
     "203.0.113.9",
     10,
     {"路由追蹤至： 203.0.113.9 [203.0.113.9]", ReplyLine("192.168.1.1", 1),
      ReplyLine("198.51.100.2", 2), "取得 IP 資訊： 198.51.100.2"},
     "198.51.100.2",
     false},
    // The provider's router of a carrier-grade NAT is passed over like a home router.
    {"SharedAddressRouterIsPassedOver",
     {{"192.168.1.1"}, {"100.64.0.1"}, {"198.51.100.2"}},
     "203.0.113.9",
     "203.0.113.9",
     10,
     {"路由追蹤至： 203.0.113.9 [203.0.113.9]", ReplyLine("192.168.1.1", 1),
      ReplyLine("100.64.0.1", 2), SharedAddressLine("100.64.0.1"), ReplyLine("198.51.100.2", 3),
      "取得 IP 資訊： 198.51.100.2"},
     "198.51.100.2",
     false},
    {"DestinationBehindPrivateRouters",
     {{"192.168.1.1"}, {"10.0.0.138"}},
     "203.0.113.9",
     "203.0.113.9",
     10,
     {"路由追蹤至： 203.0.113.9 [203.0.113.9]", ReplyLine("192.168.1.1", 1),
      ReplyLine("10.0.0.138", 2), ReplyLine("203.0.113.9", 3, "bytes=4096"),
      "Destination is 3 hops away"},
     "",
     true},
    // 172.16.0.0/12 is private, the rest of 172 public (a carrier's home lines use 172.56-63).
    {"SilentHopAndPrivate172AreSkippedPublic172Taken",
     {{"10.0.0.138"}, {"192.168.5.1", true}, {"172.20.0.1"}, {"172.58.0.1"}, {"203.0.113.1"}},
     "198.51.100.9",
     "198.51.100.9",
     10,
     {"路由追蹤至： 198.51.100.9 [198.51.100.9]", ReplyLine("10.0.0.138", 1),
      ReplyLine("172.20.0.1", 3), ReplyLine("172.58.0.1", 4), "取得 IP 資訊： 172.58.0.1"},
     "172.58.0.1",
     false},
    {"ThreeHopsOfPrivateRouters",
     {{"192.168.1.1"}, {"10.0.0.138"}, {"172.20.1.1"}, {"192.168.7.1"}},
     "203.0.113.9",
     "203.0.113.9",
     3,
     {"路由追蹤至： 203.0.113.9 [203.0.113.9]", ReplyLine("192.168.1.1", 1),
      ReplyLine("10.0.0.138", 2), ReplyLine("172.20.1.1", 3)},
     "",
     false},
    {"NoHops",
     {{"192.168.1.1"}},
     "203.0.113.9",
     "203.0.113.9",
     0,
     {"路由追蹤至： 203.0.113.9 [203.0.113.9]"},
     "",
     false},
    {"UnresolvableHostIsNotProbed",
     {{"192.168.1.1"}},
     "203.0.113.9",
     "no-such-host.invalid",
     10,
     {"路由追蹤至： no-such-host.invalid [no-such-host.invalid]"},
     "",
     false},
};

void PrintTo(const TraceCase& c, std::ostream* out) {
  *out << c.name;
}

struct TraceOutcome {
  std::vector<std::string> lines;
  std::string result;
};

// Runs the trace inside the host namespace; round-trip times are replaced by "T".
std::optional<TraceOutcome> TraceFromHost(const NetnsTopology& topology, AppSettings settings,
                                          IcmpSocketChoice sockets) {
  std::optional<std::string> out = topology.RunInHost([&] {
    SystemClock clock;
    ActivityLog log(clock);
    PollEventPump pump;
    SharedAddressNotice notice(log, settings);
    std::string result =
        DetectRouteTraceAddress(settings, log, pump, {kTestPause, sockets, &notice});
    std::string text;
    for (const std::string& line : log.Lines())
      text += line + "\n";
    return text + "=> " + result;
  });
  if (!out)
    return std::nullopt;
  TraceOutcome outcome;
  std::istringstream lines(*out);
  const std::regex time("time=[0-9]+ms");
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("=> ", 0) == 0) {
      outcome.result = line.substr(3);
    } else {
      outcome.lines.push_back(
          std::regex_replace(line.substr(std::string("[00:00:00] ").size()), time, "time=Tms"));
    }
  }
  return outcome;
}

// TTL to answering address as the trace logged it ("*" for probes without reply), up to the last
// TTL probed.
std::map<int, std::string> LoggedHops(const std::vector<std::string>& lines, int lastTtl) {
  std::map<int, std::string> hops;
  for (int ttl = 1; ttl <= lastTtl; ++ttl)
    hops[ttl] = "*";
  const std::regex reply("Reply from ([0-9.]+): .* TTL=([0-9]+)");
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, reply))
      hops[std::stoi(m[2])] = m[1];
  }
  return hops;
}

class RouteTraceTest : public ::testing::TestWithParam<std::tuple<TraceCase, IcmpSocketChoice>> {};

TEST_P(RouteTraceTest, LogsHopsAndFindsTheFirstPublicRouter) {
  TARVELLE_REQUIRE_NETNS();
  const auto& [c, sockets] = GetParam();
  NetnsTopology topology(
      TopologyLayout{c.routers, c.target, sockets == IcmpSocketChoice::DatagramOnly});
  ASSERT_EQ(topology.Error(), "");

  AppSettings settings;
  settings.traceHost = c.traceHost;
  settings.maximumHops = c.maximumHops;
  settings.pingTimeout = kTestPingTimeout;
  std::optional<TraceOutcome> outcome = TraceFromHost(topology, settings, sockets);
  ASSERT_TRUE(outcome) << "the trace did not run in the host namespace";
  EXPECT_EQ(outcome->lines, c.lines);
  EXPECT_EQ(outcome->result, c.result);
  // Whether any probe got as far as the destination: none may once a public router answered.
  EXPECT_EQ(topology.TargetEchoRequests() > 0, c.targetProbed);

  // Debian's traceroute sees the same routers at the same TTLs, silent ones included.
  int lastTtl = c.result.empty() && !c.targetProbed ? c.maximumHops : 0;
  for (const auto& [ttl, address] : LoggedHops(outcome->lines, 255)) {
    if (address != "*")
      lastTtl = std::max(lastTtl, ttl);
  }
  if (c.traceHost != c.target)
    lastTtl = 0;
  if (lastTtl > 0) {
    std::map<int, std::string> reference = topology.Traceroute(lastTtl);
    ASSERT_FALSE(reference.empty()) << "traceroute printed no hops";
    EXPECT_EQ(LoggedHops(outcome->lines, lastTtl), reference);
  }
}

INSTANTIATE_TEST_SUITE_P(Topologies, RouteTraceTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(IcmpSocketChoice::RawOnly,
                                                              IcmpSocketChoice::DatagramOnly)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == IcmpSocketChoice::RawOnly
                                       ? "_Raw"
                                       : "_Datagram");
                         });

// No ICMP socket to be had: the start line alone, and nothing found.
TEST(RouteTraceTest, StopsAfterTheStartLineWithoutAnIcmpSocket) {
  TARVELLE_REQUIRE_NETNS();
  NetnsTopology topology(TopologyLayout{{{"198.51.100.2"}}, "203.0.113.9", false});
  ASSERT_EQ(topology.Error(), "");
  AppSettings settings;
  settings.traceHost = "203.0.113.9";
  settings.pingTimeout = kTestPingTimeout;
  // Datagram ICMP is not allowed in this host namespace, and raw sockets are not tried.
  std::optional<TraceOutcome> outcome =
      TraceFromHost(topology, settings, IcmpSocketChoice::DatagramOnly);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->lines, std::vector<std::string>{"路由追蹤至： 203.0.113.9 [203.0.113.9]"});
  EXPECT_EQ(outcome->result, "");
  EXPECT_EQ(topology.TargetEchoRequests(), 0);
}

in_addr Ipv4(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address;
}

// The socket the tracer opens follows net.ipv4.ping_group_range.
TEST(IcmpTracerTest, PrefersDatagramSocketsWhenTheSystemAllowsThem) {
  TARVELLE_REQUIRE_NETNS();
  for (bool datagramIcmp : {true, false}) {
    NetnsTopology topology(TopologyLayout{{{"192.168.1.1"}}, "203.0.113.9", datagramIcmp});
    ASSERT_EQ(topology.Error(), "");
    std::optional<std::string> kinds = topology.RunInHost([] {
      PollEventPump pump;
      IcmpTracer any(pump), datagramOnly(pump, IcmpSocketChoice::DatagramOnly);
      bool anyOpened = any.Create();
      std::string text = anyOpened && any.Kind() == IcmpSocketKind::Datagram ? "datagram" : "raw";
      return text + (datagramOnly.Create() ? " datagram-only-opens" : " datagram-only-fails");
    });
    EXPECT_EQ(kinds, datagramIcmp ? "datagram datagram-only-opens" : "raw datagram-only-fails");
  }
}

// Another program's answer already waiting on the raw socket is never taken for ours.
TEST(IcmpTracerTest, AnswersToOtherProbesAreIgnored) {
  TARVELLE_REQUIRE_NETNS();
  NetnsTopology topology(TopologyLayout{{{"192.168.1.1"}, {"10.0.0.138"}}, "203.0.113.9", false});
  ASSERT_EQ(topology.Error(), "");
  std::optional<std::string> out = topology.RunInHost([] {
    PollEventPump pump;
    IcmpTracer ours(pump, IcmpSocketChoice::RawOnly), theirs(pump, IcmpSocketChoice::RawOnly);
    if (!ours.Create() || !theirs.Create())
      return std::string("no raw socket");
    const std::vector<std::uint8_t> data(64, ' ');
    const in_addr target = Ipv4("203.0.113.9");
    IcmpEchoReply reply;
    std::string text;
    // Both raw sockets receive this answer; ours must pass over it.
    if (theirs.SendEcho(target, 1, data, std::chrono::milliseconds(1000), reply) == 1) {
      text += "theirs " + reply.address + "\n";
    }
    if (ours.SendEcho(target, 2, data, std::chrono::milliseconds(1000), reply) == 1) {
      text += "ours " + reply.address + " " + std::to_string(reply.status) + " " +
              std::to_string(reply.dataSize) + "\n";
    }
    if (ours.SendEcho(target, 3, data, std::chrono::milliseconds(1000), reply) == 1) {
      text += "ours " + reply.address + " " + std::to_string(reply.status) + " " +
              std::to_string(reply.dataSize) + "\n";
    }
    return text;
  });
  EXPECT_EQ(out, "theirs 192.168.1.1\nours 10.0.0.138 2816 64\nours 203.0.113.9 0 64\n");
}

// The pump keeps running while a probe waits for an answer that never comes.
TEST(IcmpTracerTest, PumpRunsWhileAProbeWaits) {
  TARVELLE_REQUIRE_NETNS();
  NetnsTopology topology(TopologyLayout{{{"192.168.1.1", true}}, "203.0.113.9", false});
  ASSERT_EQ(topology.Error(), "");
  std::optional<std::string> out = topology.RunInHost([] {
    PollEventPump pump;
    int ticks = 0;
    pump.StartTimer(std::chrono::milliseconds(10), [&ticks] { ++ticks; });
    IcmpTracer tracer(pump);
    if (!tracer.Create())
      return std::string("no socket");
    IcmpEchoReply reply;
    int replies = tracer.SendEcho(Ipv4("203.0.113.9"), 1, std::vector<std::uint8_t>(4096, ' '),
                                  std::chrono::milliseconds(300), reply);
    return std::to_string(replies) + (ticks >= 5 ? " pumped" : " frozen");
  });
  EXPECT_EQ(out, "0 pumped");
}

}  // namespace
}  // namespace tarvelle
