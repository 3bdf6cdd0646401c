// `tarvelle-cli check` with the route-trace method, run inside a host namespace behind real
// routers: the public router is found and stored, and an all-private route finds nothing.
#include <regex>

#include "tests/support/NetnsTopology.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::NetnsTopology;
using test::ProcessResult;
using test::RouterNode;
using test::TopologyLayout;

// The log as printed, with time stamps and round-trip times taken out.
std::string Normalised(const std::string& out) {
  std::string text = std::regex_replace(out, std::regex(R"(\[\d\d:\d\d:\d\d\] )"), "");
  return std::regex_replace(text, std::regex("time=[0-9]+ms"), "time=Tms");
}

ProcessResult CheckInHost(const NetnsTopology& topology, const std::string& config) {
  return test::RunProcess({"ip", "netns", "exec", topology.HostNamespace(), TARVELLE_CLI_PATH,
                           "--config", config, "check"});
}

void Configure(const std::string& config) {
  for (auto [key, value] :
       {std::pair{"Method", "1"}, {"TraceHost", "203.0.113.9"}, {"PingTimeout", "500"}}) {
    ASSERT_EQ(test::RunCli({"--config", config, "config", key, value}).status, 0) << key;
  }
}

TEST(RouteTraceCliTest, CheckStoresTheFirstPublicRouter) {
  TARVELLE_REQUIRE_NETNS();
  NetnsTopology topology(TopologyLayout{{{"192.168.1.1"}, {"198.51.100.2"}}, "203.0.113.9"});
  ASSERT_EQ(topology.Error(), "");
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  Configure(config);

  ProcessResult run = CheckInHost(topology, config);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Normalised(run.out),
            "正在檢查 IP 位址...\n"
            "路由追蹤至： 203.0.113.9 [203.0.113.9]\n"
            "Reply from 192.168.1.1: bytes=520 time=Tms TTL=1\n"
            "Reply from 198.51.100.2: bytes=520 time=Tms TTL=2\n"
            "取得 IP 資訊： 198.51.100.2\n"
            "IP 已改變 (原IP： , 新IP： 198.51.100.2)\n"
            "IP更新完成\n");
  EXPECT_EQ(test::RunCli({"--config", config, "config", "CurrentAddress"}).out, "198.51.100.2\n");
}

TEST(RouteTraceCliTest, CheckBehindPrivateRoutersOnlyFindsNothing) {
  TARVELLE_REQUIRE_NETNS();
  NetnsTopology topology(TopologyLayout{{{"192.168.1.1"}, {"10.0.0.138"}}, "203.0.113.9"});
  ASSERT_EQ(topology.Error(), "");
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  Configure(config);

  ProcessResult run = CheckInHost(topology, config);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(Normalised(run.out),
            "正在檢查 IP 位址...\n"
            "路由追蹤至： 203.0.113.9 [203.0.113.9]\n"
            "Reply from 192.168.1.1: bytes=520 time=Tms TTL=1\n"
            "Reply from 10.0.0.138: bytes=520 time=Tms TTL=2\n"
            "Reply from 203.0.113.9: bytes=4096 time=Tms TTL=3\n"
            "Destination is 3 hops away\n"
            "無法辨識網際網路的 IP 位址！\n");
  EXPECT_EQ(test::RunCli({"--config", config, "config", "CurrentAddress"}).out, "\n");
}

}  // namespace
}  // namespace tarvelle
