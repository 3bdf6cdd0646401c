// The STUN method against a real STUN server (coturn) behind a real NAT: a client namespace with a
// private address, a gateway namespace that masquerades towards "WAN" with nftables, and a server
// namespace with the STUN server and a page server. The server has no route to the client's
// network, so every answer it gives goes to the gateway's address, which STUN must report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "1-core/PollEventPump.h"
#include "1-core/UniqueFd.h"
#include "2-detect/StunMethod.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using namespace std::chrono_literals;
using namespace test;

constexpr const char* kGateway = "198.51.100.1";  // the gateway's "public" side
constexpr const char* kServer = "198.51.100.2";

bool Installed(const std::string& program) {
  return Shell("command -v " + program + " >/dev/null 2>&1");
}

class NatLayout {
 public:
  NatLayout() {
    static std::atomic<int> counter{0};
    const std::string stem = "tvnat" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    client_ = stem + "c";
    gateway_ = stem + "g";
    server_ = stem + "s";
    for (const std::string& ns : {client_, gateway_, server_}) {
      Run("ip netns add " + ns);
      Run("ip -n " + ns + " link set lo up");
    }
    Run("ip link add lan netns " + client_ + " type veth peer name lan netns " + gateway_);
    Run("ip link add WAN netns " + gateway_ + " type veth peer name wan netns " + server_);
    Run("ip -n " + client_ + " addr add 10.0.0.2/24 dev lan");
    Run("ip -n " + gateway_ + " addr add 10.0.0.1/24 dev lan");
    Run("ip -n " + gateway_ + " addr add " + std::string(kGateway) + "/24 dev WAN");
    Run("ip -n " + server_ + " addr add " + std::string(kServer) + "/24 dev wan");
    Run("ip -n " + client_ + " link set lan up");
    Run("ip -n " + gateway_ + " link set lan up");
    Run("ip -n " + gateway_ + " link set WAN up");
    Run("ip -n " + server_ + " link set wan up");
    Run("ip -n " + client_ + " route add default via 10.0.0.1");
    Run("ip netns exec " + gateway_ + " sysctl -qw net.ipv4.ip_forward=1");
    WriteFile(dir_.File("nat.nft"),
              "table ip nat {\n"
              "  chain post {\n"
              "    type nat hook postrouting priority 100;\n"
              "    oifname \"WAN\" masquerade\n"
              "  }\n"
              "}\n");
    Run("ip netns exec " + gateway_ + " nft -f " + dir_.File("nat.nft").string());
  }
  ~NatLayout() {
    for (const std::string& ns : {client_, gateway_, server_})
      Shell("ip netns del " + ns + " >/dev/null 2>&1");
  }

  const std::string& Error() const { return error_; }
  const std::string& Server() const { return server_; }
  const TempDir& Dir() const { return dir_; }

  // Runs `body` in a child inside the client namespace, with the built-in page's host name
  // pointing at the client's own loopback.
  std::optional<std::string> RunInClient(const std::function<std::string()>& body) const {
    auto enter = [this] {
      UniqueFd ns(::open(("/run/netns/" + client_).c_str(), O_RDONLY | O_CLOEXEC));
      return ns && ::setns(ns.get(), CLONE_NEWNET) == 0 &&
             PointNamesAtLoopback(dir_.File("hosts"), {"api.ipify.org"});
    };
    return RunInChild(enter, body);
  }

 private:
  void Run(const std::string& command) {
    if (error_.empty() && !Shell(command + " >/dev/null 2>&1"))
      error_ = "failed: " + command;
  }

  TempDir dir_;
  std::string client_, gateway_, server_;
  std::string error_;
};

// coturn in the server namespace on the STUN port, with its own database and pid file.
std::vector<std::string> Coturn(const NatLayout& nat) {
  return {"ip",
          "netns",
          "exec",
          nat.Server(),
          "turnserver",
          "--stun-only",
          "-L",
          kServer,
          "-p",
          "3478",
          "--no-cli",
          "-n",
          "--log-file",
          "stdout",
          "--simple-log",
          "--userdb",
          nat.Dir().File("turndb").string(),
          "--pidfile",
          nat.Dir().File("turn.pid").string()};
}

#define TARVELLE_REQUIRE_NAT()                       \
  TARVELLE_REQUIRE_NETNS();                          \
  if (!Installed("turnserver") || !Installed("nft")) \
    GTEST_SKIP() << "SKIPPED: needs coturn and nftables (scripts/install-deps.sh)";

TEST(StunThroughNat, FindsTheGatewaysAddressWithoutLoadingLibcurl) {
  TARVELLE_REQUIRE_NAT();
  NatLayout nat;
  ASSERT_EQ(nat.Error(), "");
  ServerProcess coturn(Coturn(nat));
  ASSERT_TRUE(coturn.WaitForOutput("Total General servers", 10s)) << coturn.Output();

  auto out = nat.RunInClient([] {
    FixedClock clock{std::tm{}, std::tm{}};
    ActivityLog log{clock};
    PollEventPump pump;
    AppSettings settings;
    settings.stunServer = kServer;  // no port: 3478
    const auto start = std::chrono::steady_clock::now();
    std::string address = DetectStunAddress(settings, log, pump);
    const bool quick = std::chrono::steady_clock::now() - start < 2s;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool curl = false;
    while (std::getline(maps, line))
      curl = curl || line.find("libcurl") != std::string::npos;
    return address + (quick ? " quick" : " slow") + (curl ? " libcurl" : "") + "\n" +
           (LogMessages(log).empty() ? "" : LogMessages(log).back());
  });
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, std::string(kGateway) + " quick\n取得 IP 資訊： " + kGateway);
}

std::string Config(const std::string& file, const std::string& key, const std::string& value) {
  ProcessResult set = RunCli({"--config", file, "config", key, value});
  return set.status == 0 ? "" : "config " + key + " failed: " + set.err;
}

bool Has(const std::string& output, const std::string& line) {
  return WithoutTimes(output).find(line + "\n") != std::string::npos;
}

// `tarvelle-cli check` with Method 3 through the NAT, its address confirmed by the page in the
// server namespace ("Website"; the built-in page cannot be reached): a page that agrees lets it be
// stored, one that disagrees stores nothing, one without an address leaves it unconfirmed.
TEST(StunThroughNat, CliCheckConfirmsTheAddressWithThePage) {
  TARVELLE_REQUIRE_NAT();
  NatLayout nat;
  ASSERT_EQ(nat.Error(), "");
  ServerProcess coturn(Coturn(nat));
  ASSERT_TRUE(coturn.WaitForOutput("Total General servers", 10s)) << coturn.Output();
  const std::filesystem::path pages = nat.Dir().File("pages");
  std::filesystem::create_directories(pages);
  ServerProcess pageServer({"ip", "netns", "exec", nat.Server(), "python3", "-u", "-m",
                            "http.server", "8080", "--bind", kServer, "--directory",
                            pages.string()});
  ASSERT_TRUE(pageServer.WaitForOutput("Serving HTTP", 10s)) << pageServer.Output();
  const std::string settings = nat.Dir().File("Settings.reg").string();
  ASSERT_EQ(Config(settings, "Method", "3") + Config(settings, "StunServer", kServer) +
                Config(settings, "Website", "http://" + std::string(kServer) + ":8080/ip.txt"),
            "");

  struct Step {
    std::string page;  // empty: no page at all (404)
    std::string line;
    std::string stored;
  };
  const std::string gateway = kGateway;
  const Step steps[] = {
      {"Your IP: 203.0.113.77\n",
       "位址不一致：stun 得到 " + gateway +
           "，web-page 得到 203.0.113.77；本次不更新，下次檢查再試",
       ""},
      {"Your IP: " + gateway + "\n", "IP 已改變 (原IP： , 新IP： " + gateway + ")", gateway},
      {"", "無法以 web-page 確認位址 " + gateway + "，仍使用 stun 的結果", gateway},
  };
  for (const Step& step : steps) {
    std::filesystem::remove(pages / "ip.txt");
    if (!step.page.empty())
      WriteFile(pages / "ip.txt", step.page);
    auto out = nat.RunInClient([&] {
      ProcessResult check = RunCli({"--config", settings, "check"});
      ProcessResult stored = RunCli({"--config", settings, "config", "CurrentAddress"});
      return check.out + "stored " + stored.out;
    });
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(Has(*out, "取得 IP 資訊： " + gateway)) << *out;
    EXPECT_TRUE(Has(*out, step.line)) << *out;
    EXPECT_TRUE(Has(*out, "stored " + step.stored)) << *out;
    RunCli({"--config", settings, "config", "CurrentAddress", ""});
  }
}

}  // namespace
}  // namespace tarvelle
