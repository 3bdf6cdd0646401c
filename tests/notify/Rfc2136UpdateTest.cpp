// The rfc2136 service against a real BIND (tests/support/BindServer.h) in a network namespace of
// the test's own, driven through DdnsUpdater as a check drives it: each try's log line, what the
// target keeps, and the records as `dig` reads them back from the server afterwards.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "1-core/PollEventPump.h"
#include "2-notify/DdnsUpdater.h"
#include "tests/support/BindServer.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::BindKey;
using test::BindServer;
using test::kBindKey256;
using test::kBindKey512;

constexpr const char* kServerAddress = "10.53.0.1";  // private: never taken for the public one

std::tm Noon() {
  return test::MakeTm(2026, 12, 13, 12, 0, 0);
}

DdnsTarget Target(const std::string& server, const BindKey& key,
                  std::vector<std::string> hosts = {"home.example.test"},
                  const std::string& zone = "example.test") {
  DdnsTarget target;
  target.name = "home";
  target.service = "rfc2136";
  target.server = server;
  target.hosts = std::move(hosts);
  target.zone = zone;
  target.user = key.name;
  target.secret = key.secret;
  if (std::string(key.algorithm) != "hmac-sha256")
    target.algorithm = key.algorithm;
  return target;
}

// Stores `target` in a settings file of its own and sends it each of `addresses` in turn (the
// IPv6 address beside each, when given, with "IPv6" 1): the log lines, then what the target
// keeps ("address address6 stopped retry-seconds-after-noon").
std::string SendAll(const test::TempDir& dir, const DdnsTarget& target,
                    const std::vector<std::string>& addresses, const std::string& address6 = {}) {
  static int runs = 0;
  SettingsStore store(dir.File("settings-" + std::to_string(++runs)));
  store.Update([&](SettingsDocument& document) {
    PutDdnsTarget(document, target);
    return true;
  });
  AppSettings settings;
  settings.ipv6 = address6.empty() ? 0 : 1;
  FixedClock clock{Noon(), Noon()};
  ActivityLog log{clock};
  PollEventPump pump;
  DdnsUpdater updater(
      store, settings, log, pump, clock,
      {.connect = std::chrono::seconds(3), .total = std::chrono::seconds(8), .maxBodyBytes = 4096});
  for (const std::string& address : addresses)
    updater.Update(address, address6, /*force=*/true, /*only=*/{});
  std::string out;
  for (const std::string& line : test::LogMessages(log))
    out += line + "\n";
  std::optional<DdnsTarget> kept = FindDdnsTarget(store.ReadAll(), "home");
  std::tm noon = Noon();
  const std::int64_t base = ::timegm(&noon);
  auto shown = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
  out += shown(kept->address) + " " + shown(kept->address6) + " " + shown(kept->stopped) + " " +
         (kept->retryAfter == 0 ? "0" : std::to_string(kept->retryAfter - base));
  return out;
}

class Rfc2136UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TARVELLE_REQUIRE_NETNS();
    if (!test::BindInstalled())
      GTEST_SKIP() << "SKIPPED: named or dig is not installed (bind9, bind9-dnsutils)";
  }

  // In a new namespace holding kServerAddress, a BIND listening there on port 53: `body`'s
  // report, or why it did not run.
  std::string WithBind(const std::function<std::string(BindServer&)>& body) {
    auto out = test::RunInNewNetns(
        {"ip link set lo up", std::string("ip addr add ") + kServerAddress + "/32 dev lo"},
        [&]() -> std::string {
          BindServer bind(kServerAddress, 53);
          if (!bind.Start())
            return "no server: " + bind.Error();
          return body(bind);
        });
    return out.value_or("the namespace's child failed");
  }

  test::TempDir dir_;
};

TEST_F(Rfc2136UpdateTest, UpdatesReachTheRecordsAndRefusalsStopTheTarget) {
  struct Case {
    std::string what;
    DdnsTarget target;
    std::vector<std::string> addresses;
    std::string address6;
    std::string expected;                                  // SendAll's report
    std::vector<std::pair<std::string, std::string>> dug;  // name and type read back afterwards
    std::string records;                                   // what dig read, a record a line
  };
  const std::string server = kServerAddress;
  const std::string reached = "動態 DNS 'home' 已指向 ";
  const std::string stopped = "動態 DNS 'home' 已停止更新：";
  const std::string editFirst = "；修改這個目標的設定後才會再更新\n";
  DdnsTarget second = Target(server, kBindKey256, {"home.example.test", "work.example.test"});
  second.ttl = 60;
  DdnsTarget badSecret = Target(server, kBindKey256, {"bad.example.test"});
  badSecret.secret = kBindKey512.secret;  // base64 of the right kind, but not this key's
  DdnsTarget unknownKey = Target(server, kBindKey256, {"bad.example.test"});
  unknownKey.user = "nobody-key";
  const std::vector<Case> cases = {
      {"the A record, set and then replaced",
       Target(server + ":53", kBindKey256),
       {"61.2.3.4", "61.2.3.5"},
       "",
       reached + "61.2.3.4 (NOERROR)\n" + reached + "61.2.3.5 (NOERROR)\n61.2.3.5 - - 0",
       {{"home.example.test", "A"}},
       "home.example.test.\t300\tIN\tA\t61.2.3.5"},
      {"the AAAA record beside the A record",
       Target(server, kBindKey256, {"six.example.test"}),
       {"61.2.3.4"},
       "2001:db8::5",
       reached + "61.2.3.4 與 2001:db8::5 (NOERROR)\n61.2.3.4 2001:db8::5 - 0",
       {{"six.example.test", "A"}, {"six.example.test", "AAAA"}},
       "six.example.test.\t300\tIN\tA\t61.2.3.4\nsix.example.test.\t300\tIN\tAAAA\t2001:db8::5"},
      {"two hosts in one message, with the target's TTL",
       second,
       {"61.2.3.6"},
       "",
       reached + "61.2.3.6 (NOERROR)\n61.2.3.6 - - 0",
       {{"home.example.test", "A"}, {"work.example.test", "A"}},
       "home.example.test.\t60\tIN\tA\t61.2.3.6\nwork.example.test.\t60\tIN\tA\t61.2.3.6"},
      {"the zone found from the host names: a zone under another, and its parent",
       Target(server, kBindKey256, {"deep.sub.example.test", "top.example.test"}, ""),
       {"61.2.3.7"},
       "",
       reached + "61.2.3.7 (NOERROR)\n61.2.3.7 - - 0",
       {{"deep.sub.example.test", "A"}, {"top.example.test", "A"}},
       "deep.sub.example.test.\t300\tIN\tA\t61.2.3.7\ntop.example.test.\t300\tIN\tA\t61.2.3.7"},
      {"an HMAC-SHA512 key",
       Target(server, kBindKey512, {"long.example.test"}),
       {"61.2.3.8"},
       "",
       reached + "61.2.3.8 (NOERROR)\n61.2.3.8 - - 0",
       {{"long.example.test", "A"}},
       "long.example.test.\t300\tIN\tA\t61.2.3.8"},
      {"a secret that is not the key's",
       badSecret,
       {"61.2.3.9"},
       "",
       stopped + "簽章不符：TSIG 密鑰錯誤 (服務回答 BADSIG)" + editFirst + "- - BADSIG 0",
       {{"bad.example.test", "A"}},
       ""},
      {"a key the server does not know",
       unknownKey,
       {"61.2.3.9"},
       "",
       stopped + "伺服器不認得這把 TSIG 金鑰：金鑰名稱或演算法錯誤 (服務回答 BADKEY)" + editFirst +
           "- - BADKEY 0",
       {{"bad.example.test", "A"}},
       ""},
      {"a zone that takes no update",
       Target(server, kBindKey256, {"home.refusing.test"}, "refusing.test"),
       {"61.2.3.9"},
       "",
       stopped + "伺服器拒絕更新 (服務回答 REFUSED)" + editFirst + "- - REFUSED 0",
       {{"home.refusing.test", "A"}},
       ""},
  };
  std::vector<std::string> reports;
  std::string out = WithBind([&](BindServer& bind) {
    std::string all;
    for (const Case& c : cases) {
      std::string report = SendAll(dir_, c.target, c.addresses, c.address6) + "\n";
      std::vector<std::string> records;
      for (const auto& [name, type] : c.dug) {
        std::string record = bind.Dig(name, type);
        if (!record.empty())
          records.push_back(record);
      }
      for (const std::string& record : records)
        report += record + "\n";
      all += report + "\x1e";
    }
    // The server down: nothing listens on its port any more.
    bind.Stop();
    all += SendAll(dir_, Target(server, kBindKey256), {"61.2.3.4"});
    return all;
  });
  std::size_t at = 0;
  for (const Case& c : cases) {
    const std::size_t end = out.find('\x1e', at);
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_EQ(out.substr(at, end - at),
              c.expected + "\n" + (c.records.empty() ? "" : c.records + "\n"))
        << c.what;
    at = end + 1;
  }
  EXPECT_EQ(out.substr(at),
            "動態 DNS 'home' 更新失敗：無法連線 (connection refused)，5 分鐘後再試\n- - - 300");
}

}  // namespace
}  // namespace tarvelle
