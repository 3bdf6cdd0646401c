// The dynamic-DNS step against a scripted HTTPS server in a network namespace of the test's own,
// where every service host name leads to loopback: the requests as sent, and what each answer
// does to the target's stored state and to the next tries.
#include "2-notify/DdnsUpdater.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>

#include "1-core/PollEventPump.h"
#include "2-notify/Base64.h"
#include "2-notify/DdnsServices.h"
#include "2-notify/DdnsTargetEdit.h"
#include "tests/notify/DdnsServiceFixture.h"
#include "tests/notify/DdnsTestTarget.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyProxyServer.h"

namespace tarvelle {
namespace {

using test::HttpTestServer;
using test::ServerCertificate;
using test::Target;
using test::TestAuthority;

using test::At;
using test::StoredTarget;

class DdnsUpdaterTest : public test::DdnsServiceFixture {};

// What a store holds for the target "home": "address stopped retry-seconds-after-12:00:00".
std::string State(const SettingsStore& store) {
  std::optional<DdnsTarget> target = FindDdnsTarget(store.ReadAll(), "home");
  if (!target)
    return "gone";
  std::tm noon = At(0, 0);
  std::int64_t base = ::timegm(&noon);
  return (target->address.empty() ? "-" : target->address) + " " +
         (target->stopped.empty() ? "-" : target->stopped) + " " +
         (target->retryAfter == 0 ? "0" : std::to_string(target->retryAfter - base));
}

TEST_F(DdnsUpdaterTest, EachAnswerDecidesWhatIsStoredAndWhenTheTargetIsTriedAgain) {
  struct Case {
    std::string service;
    std::string route;  // the server's answer (http_test_server.py's route)
    std::string state;  // after the first try
    int wait;           // seconds before the next try is allowed (0: never again by itself)
    std::string line;   // the log line (its beginning, for a network error)
  };
  const std::vector<Case> cases = {
      {"noip", R"({"parts": [{"text": "good 61.2.3.4\n"}]})", "61.2.3.4 - 0", 0,
       "動態 DNS 'home' 已指向 61.2.3.4 (good)"},
      {"noip", R"({"parts": [{"text": "nochg 61.2.3.4"}]})", "61.2.3.4 - 0", 0,
       "動態 DNS 'home' 已指向 61.2.3.4 (nochg)"},
      {"noip", R"({"status": 401, "parts": [{"text": "badauth"}]})", "- badauth 0", 0,
       "動態 DNS 'home' 已停止更新：帳號或密碼錯誤 (服務回答 "
       "badauth)；修改這個目標的設定後才會再更新"},
      {"noip", R"({"parts": [{"text": "nohost"}]})", "- nohost 0", 0,
       "動態 DNS 'home' 已停止更新：主機名稱不存在，或不屬於這個帳號 (服務回答 "
       "nohost)；修改這個目標的設定後才會再更新"},
      {"noip", R"({"parts": [{"text": "!donator"}]})", "- !donator 0", 0,
       "動態 DNS 'home' 已停止更新：這項功能需要付費帳號 (服務回答 "
       "!donator)；修改這個目標的設定後才會再更新"},
      {"noip", R"({"parts": [{"text": "911"}]})", "- - 1800", 1800,
       "動態 DNS 'home' 更新失敗：服務回答 911，30 分鐘後再試"},
      {"noip", R"({"parts": [{"text": "dnserr"}]})", "- - 300", 300,
       "動態 DNS 'home' 更新失敗：服務回答 dnserr，5 分鐘後再試"},
      {"noip", R"({"status": 503})", "- - 300", 300,
       "動態 DNS 'home' 更新失敗：服務回答 HTTP 503，5 分鐘後再試"},
      // Read strictly: a word that merely begins like "good" is not success, and what the
      // server said is shown with its control bytes made visible.
      {"noip", R"({"parts": [{"text": "goodbye\u001b[31m\nsecond line"}]})", "- - 300", 300,
       "動態 DNS 'home' 更新失敗：服務回答 goodbye\\x1b[31m，5 分鐘後再試"},
      // A NUL byte is shown like any other control byte and never ends the line.
      {"noip", R"({"parts": [{"text": "good\u0000 rest"}]})", "- - 300", 300,
       "動態 DNS 'home' 更新失敗：服務回答 good\\x00 rest，5 分鐘後再試"},
      {"noip", R"({"parts": [{"text": "\u0000good"}]})", "- - 300", 300,
       "動態 DNS 'home' 更新失敗：服務回答 \\x00good，5 分鐘後再試"},
      {"dyndns2", R"({"parts": [{"text": "good"}]})", "61.2.3.4 - 0", 0,
       "動態 DNS 'home' 已指向 61.2.3.4 (good)"},
      {"duckdns", R"({"parts": [{"text": "OK"}]})", "61.2.3.4 - 0", 0,
       "動態 DNS 'home' 已指向 61.2.3.4 (OK)"},
      {"duckdns", R"({"parts": [{"text": "KO"}]})", "- KO 0", 0,
       "動態 DNS 'home' 已停止更新：權杖或子網域錯誤 (服務回答 "
       "KO)；修改這個目標的設定後才會再更新"},
      {"custom", R"({"status": 204})", "61.2.3.4 - 0", 0,
       "動態 DNS 'home' 已指向 61.2.3.4 (HTTP 204)"},
      {"custom", R"({"status": 404, "parts": [{"text": "no such page"}]})", "- - 300", 300,
       "動態 DNS 'home' 更新失敗：服務回答 no such page，5 分鐘後再試"},
      {"custom", R"({"silent": true})", "- - 300", 300, "動態 DNS 'home' 更新失敗：無法連線 ("},
  };
  std::string out = InNamespace("{}", good_, [&](HttpTestServer& server) {
    std::string report;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      server.SetRoutes(R"({"*": )" + c.route + "}");
      StoredTarget target(dir_.File("case" + std::to_string(i) + ".reg"), c.service);
      auto& [store, settings, clock, log, pump] = target;
      HttpLimits limits;
      limits.total = std::chrono::milliseconds(2000);
      DdnsUpdater updater(store, settings, log, pump, clock, limits);
      std::size_t before = server.Requests().size();
      updater.UpdateDnsTargets("61.2.3.4", {});
      std::string state = State(store);
      std::vector<std::string> lines = test::LogMessages(log);
      // A second before the wait is over, then at its end (or much later for a target that
      // holds the address or is stopped).
      int wait = c.wait == 0 ? 86400 : c.wait;
      clock.Set(At(0, 0), At((wait - 1) / 60, (wait - 1) % 60));
      updater.UpdateDnsTargets("61.2.3.4", {});
      std::size_t early = server.Requests().size() - before;
      std::tm later = At(0, 0);
      later.tm_sec += wait;
      ::timegm(&later);
      clock.Set(At(0, 0), later);
      updater.UpdateDnsTargets("61.2.3.4", {});
      std::size_t then = server.Requests().size() - before;
      std::string line =
          lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " lines)";
      report += state + " | " + std::to_string(early) + " " + std::to_string(then) + " | " +
                line.substr(0, c.line.size()) + "\n";
    }
    return report;
  });
  std::string expected;
  for (const Case& c : cases) {
    expected += c.state + " | 1 " + (c.wait == 0 ? "1" : "2") + " | " + c.line + "\n";
  }
  EXPECT_EQ(out, expected);
}

TEST_F(DdnsUpdaterTest, RequestsCarryTheHostsAddressLoginAndAgentAsEachServiceWantsThem) {
  std::string out =
      InNamespace(R"({"*": {"parts": [{"text": "good"}]}})", good_, [&](HttpTestServer& server) {
        std::string report;
        for (const char* service : {"noip", "duckdns", "custom"}) {
          StoredTarget target(dir_.File(std::string(service) + ".reg"), service);
          auto& [store, settings, clock, log, pump] = target;
          DdnsUpdater(store, settings, log, pump, clock).UpdateDnsTargets("61.2.3.4", {});
        }
        for (const test::RecordedRequest& r : server.Requests()) {
          report += r.requestLine + "\nHost: " + r.Header("Host") +
                    "\nAuthorization: " + r.Header("Authorization") +
                    "\nUser-Agent: " + r.Header("User-Agent") + "\n";
        }
        return report;
      });
  const std::string agent = std::string("Tarvelle/") + TARVELLE_VERSION;
  EXPECT_EQ(out,
            "GET /nic/update?hostname=a.example.org,b.example.org&myip=61.2.3.4 HTTP/1.1\n"
            "Host: dynupdate.no-ip.com\n"
            "Authorization: Basic " +
                Base64::Encode("bob:s3cr&t:x") + "\nUser-Agent: " + agent +
                "\n"
                "GET /update?domains=a.example.org,b.example.org&token=s3cr%26t%3Ax&ip=61.2.3.4 "
                "HTTP/1.1\n"
                "Host: www.duckdns.org\nAuthorization: \nUser-Agent: " +
                agent +
                "\n"
                "GET /set?h=a.example.org,b.example.org&a=61.2.3.4&u=bob&p=s3cr%26t%3Ax "
                "HTTP/1.1\n"
                "Host: ddns.example.test\nAuthorization: \nUser-Agent: " +
                agent + "\n");
}

TEST_F(DdnsUpdaterTest, AnUnknownAuthorityIsRefusedBeforeTheLoginIsSent) {
  std::string out =
      InNamespace(R"({"*": {"parts": [{"text": "good"}]}})", unknown_, [&](HttpTestServer& server) {
        StoredTarget target(dir_.File("Settings.reg"), "noip");
        auto& [store, settings, clock, log, pump] = target;
        DdnsUpdater(store, settings, log, pump, clock).UpdateDnsTargets("61.2.3.4", {});
        std::vector<std::string> lines = test::LogMessages(log);
        return std::to_string(server.Requests().size()) + " requests, " + State(store) + ", " +
               (lines.empty() ? std::string() : lines[0]);
      });
  EXPECT_TRUE(out.starts_with("0 requests, - - 300, 動態 DNS 'home' 更新失敗：無法連線 (")) << out;
  EXPECT_NE(out.find("certificate"), std::string::npos) << out;
}

// The target edited, or deleted, while its request ran (from a timer the pump runs during the
// transfer, as the window's editor would): the answer belonged to settings that are gone, so the
// edit stands as made and a deleted target stays deleted.
// Deleted and added again under the same name, the target is another one: the old request's
// success is not its own (both start at revision 0). Stored meanwhile by another check (the state
// the request was sent from is gone), the newer outcome stands over a late failure.
TEST_F(DdnsUpdaterTest, AnEditWhileTheRequestRunsKeepsTheEditAndDropsTheOutcome) {
  enum class Meanwhile { Edit, Delete, DeleteAndAdd, OtherCheck };
  struct Case {
    Meanwhile meanwhile;
    std::string answer;
    std::string after;  // user, state and State() of "home" after the update
  };
  const std::vector<Case> cases = {
      {Meanwhile::Edit, "good", "carol waiting - - 0"},
      {Meanwhile::Delete, "good", "gone"},
      {Meanwhile::DeleteAndAdd, "good", "carol waiting - - 0"},
      {Meanwhile::OtherCheck, "911", "bob ok 61.2.3.4 - 0"},
  };
  std::string out = InNamespace("{}", good_, [&](HttpTestServer& server) {
    std::string report;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      server.SetRoutes(R"({"*": {"parts": [{"text": ")" + c.answer + R"("}]}})");
      StoredTarget target(dir_.File("m" + std::to_string(i) + ".reg"), "noip");
      auto& [store, settings, clock, log, pump] = target;
      std::string problem = "nothing ran";
      pump.StartTimer(
          std::chrono::milliseconds(0),
          [&] {
            DdnsTargetFields fields;
            fields.user = "carol";
            switch (c.meanwhile) {
              case Meanwhile::Edit:
              case Meanwhile::Delete:
                problem = EditDdnsTarget(store,
                                         c.meanwhile == Meanwhile::Edit ? DdnsEditAction::Edit
                                                                        : DdnsEditAction::Delete,
                                         "home", fields)
                              .problem;
                break;
              case Meanwhile::DeleteAndAdd:
                fields.service = "noip";
                fields.hosts = "a.example.org";
                fields.secret = "x";
                problem = EditDdnsTarget(store, DdnsEditAction::Delete, "home", {}).problem;
                problem += EditDdnsTarget(store, DdnsEditAction::Add, "home", fields).problem;
                break;
              case Meanwhile::OtherCheck:
                problem.clear();
                store.Update([](SettingsDocument& document) {
                  DdnsTarget other = *FindDdnsTarget(document, "home");
                  other.address = "61.2.3.4";
                  PutDdnsTarget(document, other);
                  return true;
                });
                break;
            }
          },
          false);
      DdnsUpdater(store, settings, log, pump, clock).UpdateDnsTargets("61.2.3.4", {});
      std::optional<DdnsTarget> after = FindDdnsTarget(store.ReadAll(), "home");
      report += problem + "|" +
                (after ? after->user + " " + DdnsTargetState(*after) + " " + State(store)
                       : std::string("gone")) +
                "\n";
    }
    return report;
  });
  std::string expected;
  for (const Case& c : cases)
    expected += "|" + c.after + "\n";
  EXPECT_EQ(out, expected);
}

// A dyndns2 answer is a line per host in the order sent: any stopping line stops the target and
// names its host, else any retry line retries it; only when every line accepts is it "ok". The
// same with the IPv6 address in the request.
TEST_F(DdnsUpdaterTest, EveryLineOfAMultiHostAnswerCounts) {
  struct Case {
    std::string answer;
    bool ipv6;
    std::string state;  // DdnsTargetState, then State()
    std::string line;
  };
  const std::string stopped = "；修改這個目標的設定後才會再更新";
  const std::vector<Case> cases = {
      {"good 61.2.3.4\nnohost", false, "stopped:nohost - nohost 0",
       "已停止更新：主機名稱不存在，或不屬於這個帳號 (服務對 b.example.org 回答 nohost)" + stopped},
      {"nochg 61.2.3.4\r\nbadauth\r\n", false, "stopped:badauth - badauth 0",
       "已停止更新：帳號或密碼錯誤 (服務對 b.example.org 回答 badauth)" + stopped},
      {"good 61.2.3.4\n911", false, "waiting - - 1800",
       "更新失敗：服務對 b.example.org 回答 911，30 分鐘後再試"},
      {"911\nnotfqdn", false, "stopped:notfqdn - notfqdn 0",
       "已停止更新：主機名稱不是完整的網域名稱 (服務對 b.example.org 回答 notfqdn)" + stopped},
      {"dnserr\n911\n", false, "waiting - - 1800",
       "更新失敗：服務對 b.example.org 回答 911，30 分鐘後再試"},
      {"good 61.2.3.4\nnonsense", false, "waiting - - 300",
       "更新失敗：服務對 b.example.org 回答 nonsense，5 分鐘後再試"},
      {"good 61.2.3.4\n\nnochg 61.2.3.4\n", false, "ok 61.2.3.4 - 0", "已指向 61.2.3.4 (good)"},
      {"good 61.2.3.4,2001:db8::5\nabuse", true, "stopped:abuse - abuse 0",
       "更新 61.2.3.4 與 2001:db8::5 被拒，已停止更新：帳號因濫用而被封鎖 (服務對 b.example.org "
       "回答 abuse)" +
           stopped},
      {"good 61.2.3.4,2001:db8::5\n911", true, "waiting - - 1800",
       "更新 61.2.3.4 與 2001:db8::5 失敗：服務對 b.example.org 回答 911，30 分鐘後再試"},
      {"good 61.2.3.4,2001:db8::5\ngood 61.2.3.4,2001:db8::5", true, "ok 61.2.3.4 - 0",
       "已指向 61.2.3.4 與 2001:db8::5 (good)"},
  };
  std::string out = InNamespace("{}", good_, [&](HttpTestServer& server) {
    std::string report;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      std::string json = "\"";
      for (char ch : c.answer)
        json += ch == '\n'   ? std::string("\\n")
                : ch == '\r' ? std::string("\\r")
                             : std::string(1, ch);
      server.SetRoutes(R"({"*": {"parts": [{"text": )" + json + R"("}]}})");
      StoredTarget target(dir_.File("h" + std::to_string(i) + ".reg"), "noip");
      auto& [store, settings, clock, log, pump] = target;
      settings.ipv6 = c.ipv6 ? 1 : 0;
      DdnsUpdater(store, settings, log, pump, clock)
          .UpdateDnsTargets("61.2.3.4", c.ipv6 ? "2001:db8::5" : "");
      std::vector<std::string> lines = test::LogMessages(log);
      report += DdnsTargetState(*FindDdnsTarget(store.ReadAll(), "home")) + " " + State(store) +
                " | " + (lines.size() == 1 ? lines[0] : "lines: " + std::to_string(lines.size())) +
                "\n";
    }
    return report;
  });
  std::string expected;
  for (const Case& c : cases)
    expected += c.state + " | 動態 DNS 'home' " + c.line + "\n";
  EXPECT_EQ(out, expected);
}

// A stored wait further ahead than any answer asks for (30 minutes) was set by a clock that was
// wrong, or by hand: it is over at once. A wait within reach is kept.
TEST_F(DdnsUpdaterTest, AWaitBeyondTheLongestIsOverAtOnce) {
  std::tm noon = At(0, 0);
  const std::int64_t now = ::timegm(&noon);
  struct Case {
    std::int64_t retry;
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {now + 29 * 60, 0},
      {now + 30 * 60, 0},
      {now + 30 * 60 + 1, 1},
      {now + 365 * 86400, 1},
      {std::numeric_limits<std::int64_t>::max(), 1},
  };
  std::string out =
      InNamespace(R"({"*": {"parts": [{"text": "good"}]}})", good_, [&](HttpTestServer& server) {
        std::string report;
        for (std::size_t i = 0; i < cases.size(); ++i) {
          StoredTarget target(dir_.File("w" + std::to_string(i) + ".reg"), "noip");
          auto& [store, settings, clock, log, pump] = target;
          store.Update([&](SettingsDocument& document) {
            DdnsTarget waiting = *FindDdnsTarget(document, "home");
            waiting.retryAfter = cases[i].retry;
            PutDdnsTarget(document, waiting);
            return true;
          });
          std::size_t before = server.Requests().size();
          DdnsUpdater(store, settings, log, pump, clock).UpdateDnsTargets("61.2.3.4", {});
          report += std::to_string(server.Requests().size() - before) + " ";
        }
        return report;
      });
  std::string expected;
  for (const Case& c : cases)
    expected += std::to_string(c.requests) + " ";
  EXPECT_EQ(out, expected);
}

// A target that holds the address is sent it again once the service was last told 30 days ago,
// or when that time is not known (a record from before it was kept, or one ahead of the clock);
// the accepted answer starts the month again, so the next check sends nothing.
TEST_F(DdnsUpdaterTest, AHeldAddressIsSentAgainAfterThirtyDays) {
  std::tm noon = At(0, 0);
  const std::int64_t now = ::timegm(&noon);
  const std::int64_t day = 86400;
  struct Case {
    std::int64_t sentAt;
    std::size_t requests;  // of the first check; the second sends nothing
  };
  const std::vector<Case> cases = {
      {now - 30 * day + 1, 0}, {now - 30 * day, 1}, {now - 400 * day, 1}, {0, 1}, {now + 60, 1},
  };
  std::string out = InNamespace(
      R"({"*": {"parts": [{"text": "nochg 61.2.3.4"}]}})", good_, [&](HttpTestServer& server) {
        std::string report;
        for (std::size_t i = 0; i < cases.size(); ++i) {
          StoredTarget target(dir_.File("r" + std::to_string(i) + ".reg"), "noip");
          auto& [store, settings, clock, log, pump] = target;
          store.Update([&](SettingsDocument& document) {
            DdnsTarget held = *FindDdnsTarget(document, "home");
            held.address = "61.2.3.4";
            held.sentAt = cases[i].sentAt;
            PutDdnsTarget(document, held);
            return true;
          });
          for (int check = 0; check < 2; ++check) {
            std::size_t before = server.Requests().size();
            DdnsUpdater(store, settings, log, pump, clock).UpdateDnsTargets("61.2.3.4", {});
            report += std::to_string(server.Requests().size() - before) + " ";
          }
          const DdnsTarget stored = *FindDdnsTarget(store.ReadAll(), "home");
          report += (stored.sentAt == (cases[i].requests ? now : cases[i].sentAt) ? "" : "sent? ") +
                    std::string("| ");
        }
        return report;
      });
  std::string expected;
  for (const Case& c : cases)
    expected += std::to_string(c.requests) + " 0 | ";
  EXPECT_EQ(out, expected);
}

// With "IPv6" 1 the address goes A, then B (the request times out after the service may have
// applied it), then A again: the service's record is unknown after the failure, so A is sent
// again although the target last had it accepted.
TEST_F(DdnsUpdaterTest, AnAddressBackAfterAFailedRequestIsSentAgain) {
  std::string out = InNamespace("{}", good_, [&](HttpTestServer& server) {
    std::string report;
    for (const std::string service : {"noip", "he", "desec"}) {
      StoredTarget target(dir_.File("f" + service + ".reg"), service);
      auto& [store, settings, clock, log, pump] = target;
      settings.ipv6 = 1;
      HttpLimits limits;
      limits.total = std::chrono::milliseconds(1000);
      DdnsUpdater updater(store, settings, log, pump, clock, limits);
      std::size_t before = server.Requests().size();
      server.SetRoutes(R"({"*": {"parts": [{"text": "good"}]}})");
      updater.UpdateDnsTargets("61.2.3.4", "2001:db8::5");
      server.SetRoutes(R"({"*": {"silent": true}})");
      updater.UpdateDnsTargets("61.2.3.9", "2001:db8::5");
      server.SetRoutes(R"({"*": {"parts": [{"text": "good"}]}})");
      clock.Set(At(5, 0), At(5, 0));
      updater.UpdateDnsTargets("61.2.3.4", "2001:db8::5");
      std::optional<DdnsTarget> held = FindDdnsTarget(store.ReadAll(), "home");
      report += service + " " + std::to_string(server.Requests().size() - before) + " " +
                DdnsHeldAddresses(*held) + " " + DdnsTargetState(*held) + "\n";
    }
    return report;
  });
  // he: the IPv4 and the IPv6 address one request each at first.
  EXPECT_EQ(out,
            "noip 3 61.2.3.4,2001:db8::5 ok\nhe 4 61.2.3.4,2001:db8::5 ok\n"
            "desec 3 61.2.3.4,2001:db8::5 ok\n");
}

// A settings file edited by hand past what the CLI and the window accept: a login that would go
// in clear text is never sent, and the target is left as it was.
TEST_F(DdnsUpdaterTest, AHandEditedTargetOverPlainHttpIsNeverSent) {
  std::string out =
      InNamespace(R"({"*": {"parts": [{"text": "good"}]}})", good_, [&](HttpTestServer& server) {
        StoredTarget target(dir_.File("Settings.reg"), "dyndns2");
        auto& [store, settings, clock, log, pump] = target;
        store.Update([&](SettingsDocument& document) {
          DdnsTarget edited = *FindDdnsTarget(document, "home");
          edited.server = "http://ddns.example.test:443/nic/update";
          PutDdnsTarget(document, edited);
          return true;
        });
        DdnsUpdater(store, settings, log, pump, clock).UpdateDnsTargets("61.2.3.4", {});
        std::string report = std::to_string(server.Requests().size()) + " " + State(store);
        for (const std::string& line : test::LogMessages(log))
          report += "\n" + line;
        return report;
      });
  EXPECT_EQ(out,
            "0 - - 0\n動態 DNS 'home' 的設定無效，未送出：the server must be an https:// address");
}

// Through "Proxy" with its login (a CONNECT tunnel, so the service itself still verifies): the
// real tinyproxy gets the update through; a proxy that is not there means no update at all, so
// nothing went around it.
TEST_F(DdnsUpdaterTest, UpdatesGoThroughTheProxy) {
  TARVELLE_REQUIRE_TINYPROXY();
  std::string out =
      InNamespace(R"({"*": {"parts": [{"text": "good"}]}})", good_, [&](HttpTestServer& server) {
        test::TinyProxyServer proxy("user", "secret");
        if (!proxy.Started())
          return std::string("no proxy");
        std::string report;
        for (int port : {proxy.Port(), 1}) {
          StoredTarget target(dir_.File("p" + std::to_string(port)), "noip");
          auto& [store, settings, clock, log, pump] = target;
          settings.proxy = "127.0.0.1";
          settings.port = port;
          settings.username = "user";
          settings.password = "secret";
          DdnsUpdater(store, settings, log, pump, clock).UpdateDnsTargets("61.2.3.4", {});
          report += State(store) + " after " + std::to_string(server.Requests().size()) + "\n";
        }
        return report;
      });
  EXPECT_EQ(out, "61.2.3.4 - 0 after 1\n- - 300 after 1\n");
}

// The addresses a run of checks finds with "IPv6" 1, the IPv6 address changing on its own, the
// IPv4 address lost for a while (carrier-grade NAT with the local method) and then changing while
// no IPv6 address is found: each change is sent once, an address not found is no reason to send
// anything, and an unchanged address is sent again only where the service would otherwise set its
// record from a request without it (noip, dynu).
TEST_F(DdnsUpdaterTest, EachAddressChangeIsSentOnceAndAMissingAddressIsNoReasonToSend) {
  const std::vector<std::pair<std::string, std::string>> checks = {
      {"61.2.3.4", ""},
      {"61.2.3.4", "2001:db8::5"},
      {"61.2.3.4", "2001:db8::5"},
      {"61.2.3.4", ""},
      {"", "2001:db8::6"},
      {"", "2001:db8::6"},
      {"61.2.3.4", "2001:db8::6"},
      {"61.2.3.7", ""},
      {"61.2.3.7", "2001:db8::6"},
  };
  std::string out = InNamespace("{}", good_, [&](HttpTestServer& server) {
    std::string report;
    for (const std::string service : {"noip", "desec", "he", "dynu", "duckdns"}) {
      server.SetRoutes(service == "duckdns" ? R"({"*": {"parts": [{"text": "OK"}]}})"
                                            : R"({"*": {"parts": [{"text": "good"}]}})");
      StoredTarget target(dir_.File(service + ".reg"), service);
      auto& [store, settings, clock, log, pump] = target;
      settings.ipv6 = 1;
      DdnsUpdater updater(store, settings, log, pump, clock);
      report += service + ":\n";
      std::size_t seen = server.Requests().size();
      for (std::size_t i = 0; i < checks.size(); ++i) {
        updater.UpdateDnsTargets(checks[i].first, checks[i].second);
        std::vector<test::RecordedRequest> requests = server.Requests();
        std::string sent;
        for (; seen < requests.size(); ++seen) {
          std::string line = requests[seen].requestLine;
          std::size_t query = line.find('?');
          sent += " " + line.substr(query + 1, line.rfind(' ') - query - 1);
        }
        report += std::to_string(i + 1) + (sent.empty() ? " -" : sent) + "\n";
        if (i == 0) {
          // Until an IPv6 address is found, the record stays what a program that knows no IPv6
          // writes.
          std::string stored = store.ReadAll().Text("DDNS.home");
          if (stored.find("&address=61.2.3.4&stopped=&") == std::string::npos ||
              stored.find("6=") != std::string::npos) {
            report += "record: " + stored + "\n";
          }
        }
      }
      std::optional<DdnsTarget> held = FindDdnsTarget(store.ReadAll(), "home");
      report += "held " + (held ? DdnsHeldAddresses(*held) : std::string("none")) + "\n";
      for (const std::string& line : test::LogMessages(log))
        report += line + "\n";
    }
    return report;
  });
  const std::string hosts = "hostname=a.example.org,b.example.org";
  const std::string duck = "domains=a.example.org,b.example.org&token=s3cr%26t%3Ax";
  EXPECT_EQ(out,
            // The request without an address sets its record from what it carried.
            "noip:\n"
            "1 " +
                hosts +
                "&myip=61.2.3.4\n"
                "2 " +
                hosts +
                "&myip=61.2.3.4,2001:db8::5\n"
                "3 -\n4 -\n"
                "5 " +
                hosts +
                "&myip=2001:db8::6\n"
                "6 -\n"
                "7 " +
                hosts +
                "&myip=61.2.3.4,2001:db8::6\n"
                "8 " +
                hosts +
                "&myip=61.2.3.7\n"
                "9 " +
                hosts +
                "&myip=61.2.3.7,2001:db8::6\n"
                "held 61.2.3.7,2001:db8::6\n"
                "動態 DNS 'home' 已指向 61.2.3.4 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.4 與 2001:db8::5 (good)\n"
                "動態 DNS 'home' 已指向 2001:db8::6 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.4 與 2001:db8::6 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.7 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.7 與 2001:db8::6 (good)\n"
                // Told to keep the other record: only what changed, and the IPv4 address alone
                // keeps the AAAA record it would drop.
                "desec:\n"
                "1 " +
                hosts +
                "&myip=61.2.3.4\n"
                "2 " +
                hosts +
                "&myipv4=preserve&myipv6=2001:db8::5\n"
                "3 -\n4 -\n"
                "5 " +
                hosts +
                "&myipv4=preserve&myipv6=2001:db8::6\n"
                "6 -\n7 -\n"
                "8 " +
                hosts +
                "&myipv4=61.2.3.7&myipv6=preserve\n"
                "9 -\n"
                "held 61.2.3.7,2001:db8::6\n"
                "動態 DNS 'home' 已指向 61.2.3.4 (good)\n"
                "動態 DNS 'home' 已指向 2001:db8::5 (good)\n"
                "動態 DNS 'home' 已指向 2001:db8::6 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.7 (good)\n"
                // One address a request: only the one that changed is sent.
                "he:\n"
                "1 " +
                hosts +
                "&myip=61.2.3.4\n"
                "2 " +
                hosts +
                "&myip=2001:db8::5\n"
                "3 -\n4 -\n"
                "5 " +
                hosts +
                "&myip=2001:db8::6\n"
                "6 -\n7 -\n"
                "8 " +
                hosts +
                "&myip=61.2.3.7\n"
                "9 -\n"
                "held 61.2.3.7,2001:db8::6\n"
                "動態 DNS 'home' 已指向 61.2.3.4 (good)\n"
                "動態 DNS 'home' 已指向 2001:db8::5 (good)\n"
                "動態 DNS 'home' 已指向 2001:db8::6 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.7 (good)\n"
                // No way to keep the IPv4 address: the IPv6 one waits for it.
                "dynu:\n"
                "1 " +
                hosts +
                "&myip=61.2.3.4\n"
                "2 " +
                hosts +
                "&myip=61.2.3.4&myipv6=2001:db8::5\n"
                "3 -\n4 -\n5 -\n6 -\n"
                "7 " +
                hosts +
                "&myip=61.2.3.4&myipv6=2001:db8::6\n"
                "8 " +
                hosts +
                "&myip=61.2.3.7\n"
                "9 " +
                hosts +
                "&myip=61.2.3.7&myipv6=2001:db8::6\n"
                "held 61.2.3.7,2001:db8::6\n"
                "動態 DNS 'home' 已指向 61.2.3.4 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.4 與 2001:db8::5 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.4 與 2001:db8::6 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.7 (good)\n"
                "動態 DNS 'home' 已指向 61.2.3.7 與 2001:db8::6 (good)\n"
                // Either parameter alone leaves the other record.
                "duckdns:\n"
                "1 " +
                duck +
                "&ip=61.2.3.4\n"
                "2 " +
                duck +
                "&ipv6=2001:db8::5\n"
                "3 -\n4 -\n"
                "5 " +
                duck +
                "&ipv6=2001:db8::6\n"
                "6 -\n7 -\n"
                "8 " +
                duck +
                "&ip=61.2.3.7\n"
                "9 -\n"
                "held 61.2.3.7,2001:db8::6\n"
                "動態 DNS 'home' 已指向 61.2.3.4 (OK)\n"
                "動態 DNS 'home' 已指向 2001:db8::5 (OK)\n"
                "動態 DNS 'home' 已指向 2001:db8::6 (OK)\n"
                "動態 DNS 'home' 已指向 61.2.3.7 (OK)\n");
}

// he takes one address a request: an answer for one of them decides for that one alone, and a
// try after it sends only what the service does not hold, a retry too. An address accepted under
// settings edited since is sent again. A refused AAAA record stops the IPv6 updates alone (each
// record has its own key at he), a refused A record the whole target; an edit ends both. Lines
// that name an IPv6 address name what was sent.
TEST_F(DdnsUpdaterTest, OneAddressARequestRetriesAndStopsOnlyTheAddressNotAccepted) {
  const std::string path = "/nic/update?hostname=a.example.org,b.example.org&myip=";
  std::string out = InNamespace("{}", good_, [&](HttpTestServer& server) {
    std::string report;
    StoredTarget target(dir_.File("he.reg"), "he");
    auto& [store, settings, clock, log, pump] = target;
    settings.ipv6 = 1;
    DdnsUpdater updater(store, settings, log, pump, clock);
    std::size_t seen = 0;
    auto step = [&](const std::string& v4, const std::string& v6) {
      updater.UpdateDnsTargets(v4, v6);
      std::vector<test::RecordedRequest> requests = server.Requests();
      for (; seen < requests.size(); ++seen)
        report += "> " + requests[seen].requestLine.substr(4 + path.size()) + "\n";
      std::optional<DdnsTarget> target = FindDdnsTarget(store.ReadAll(), "home");
      report +=
          DdnsHeldAddresses(*target) + " " + DdnsTargetState(*target) + " " + State(store) + "\n";
    };
    auto answering = [&](const std::string& word, const std::string& v6,
                         const std::string& v6Word) {
      server.SetRoutes(R"({"*": {"parts": [{"text": ")" + word + R"("}]}, ")" + path + v6 +
                       R"(": {"parts": [{"text": ")" + v6Word + R"("}]}})");
    };
    answering("good", "2001:db8::5", "911");
    step("61.2.3.4", "2001:db8::5");
    answering("good", "", "good");
    clock.Set(At(30, 0), At(30, 0));
    step("61.2.3.4", "2001:db8::5");
    // An edit: what the service holds under the old settings no longer counts.
    store.Update([&](SettingsDocument& document) {
      DdnsTarget edited = *FindDdnsTarget(document, "home");
      ++edited.revision;
      PutDdnsTarget(document, edited);
      return true;
    });
    step("", "2001:db8::5");
    step("61.2.3.4", "2001:db8::5");
    // The retry of an IPv6 address no longer found: the IPv4 one it holds is not sent again.
    answering("good", "2001:db8::6", "911");
    step("61.2.3.4", "2001:db8::6");
    clock.Set(At(60, 0), At(60, 0));
    step("61.2.3.4", "");
    answering("good", "2001:db8::6", "badauth");
    step("61.2.3.4", "2001:db8::6");
    step("61.2.3.7", "2001:db8::7");
    answering("badauth", "", "badauth");
    step("61.2.3.8", "2001:db8::7");
    EXPECT_EQ(EditDdnsTarget(store, DdnsEditAction::Edit, "home", {}).problem, "");
    answering("good", "", "good");
    step("61.2.3.8", "2001:db8::7");
    for (const std::string& line : test::LogMessages(log))
      report += line + "\n";
    return report;
  });
  EXPECT_EQ(out,
            "> 61.2.3.4 HTTP/1.1\n"
            "> 2001:db8::5 HTTP/1.1\n"
            "61.2.3.4 waiting 61.2.3.4 - 1800\n"
            "> 2001:db8::5 HTTP/1.1\n"
            "61.2.3.4,2001:db8::5 ok 61.2.3.4 - 0\n"
            "> 2001:db8::5 HTTP/1.1\n"
            "2001:db8::5 ok - - 0\n"
            "> 61.2.3.4 HTTP/1.1\n"
            "61.2.3.4,2001:db8::5 ok 61.2.3.4 - 0\n"
            "> 2001:db8::6 HTTP/1.1\n"
            // The failed request may have set the AAAA record: what it holds is unknown.
            "61.2.3.4 waiting 61.2.3.4 - 3600\n"
            "61.2.3.4 waiting 61.2.3.4 - 3600\n"
            "> 2001:db8::6 HTTP/1.1\n"
            "61.2.3.4 ok,ipv6-stopped:badauth 61.2.3.4 - 0\n"
            "> 61.2.3.7 HTTP/1.1\n"
            "61.2.3.7 ok,ipv6-stopped:badauth 61.2.3.7 - 0\n"
            "> 61.2.3.8 HTTP/1.1\n"
            "61.2.3.7 stopped:badauth 61.2.3.7 badauth 0\n"
            "> 61.2.3.8 HTTP/1.1\n"
            "> 2001:db8::7 HTTP/1.1\n"
            "61.2.3.8,2001:db8::7 ok 61.2.3.8 - 0\n"
            "動態 DNS 'home' 已指向 61.2.3.4 (good)；更新 2001:db8::5 失敗：服務回答 911，30 "
            "分鐘後再試\n"
            "動態 DNS 'home' 已指向 2001:db8::5 (good)\n"
            "動態 DNS 'home' 已指向 2001:db8::5 (good)\n"
            "動態 DNS 'home' 已指向 61.2.3.4 (good)\n"
            "動態 DNS 'home' 更新 2001:db8::6 失敗：服務回答 911，30 分鐘後再試\n"
            "動態 DNS 'home' 更新 2001:db8::6 被拒，已停止 IPv6 位址的更新：帳號或密碼錯誤 "
            "(服務回答 badauth)；IPv4 位址照常更新，修改這個目標的設定後才會再更新 IPv6 位址\n"
            "動態 DNS 'home' 已指向 61.2.3.7 (good)\n"
            "動態 DNS 'home' 已停止更新：帳號或密碼錯誤 (服務回答 badauth)；"
            "修改這個目標的設定後才會再更新\n"
            "動態 DNS 'home' 已指向 61.2.3.8 與 2001:db8::7 (good, good)\n");
}

}  // namespace
}  // namespace tarvelle
