// tarvelle-cli ddns against a scripted HTTPS service in a network namespace of the test's own:
// the service's host name leads to loopback there and the address found is one given to the
// namespace's loopback, so nothing can reach the Internet.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "1-core/SettingsStore.h"
#include "1-core/UniqueFd.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using namespace test;

constexpr char kSecret[] = "Sup3r-s3cret";
const std::regex kDate(R"(\d{4}-\d\d-\d\d \d\d:\d\d)");

// Runs tarvelle-cli commands one after another and writes each into a report: "$ ARGS", the exit
// status, what the command printed (as `printed` keeps it, times cut off and the dates a listing
// shows as DATE), what it wrote to
// standard error, then a line per request the service received meanwhile (as `shown` writes it).
class CliSteps {
 public:
  using Printed = std::function<std::string(const std::vector<std::string>&, const std::string&)>;
  using Shown = std::function<std::string(const RecordedRequest&)>;

  CliSteps(std::string settings, HttpTestServer& server, Printed printed, Shown shown)
      : settings_(std::move(settings)),
        server_(server),
        printed_(std::move(printed)),
        shown_(std::move(shown)) {}

  void operator()(const std::vector<std::string>& args,
                  const std::optional<std::string>& input = std::nullopt) {
    std::vector<std::string> argv{"--config", settings_};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = RunCli(argv, input);
    report_ += "$";
    for (const std::string& arg : args)
      report_ += " " + arg;
    report_ += "\n" + std::to_string(result.status) + "\n" +
               printed_(args, std::regex_replace(test::WithoutTimes(result.out), kDate, "DATE")) +
               "\n" + result.err;
    std::vector<RecordedRequest> requests = server_.Requests();
    for (; seen_ < requests.size(); ++seen_)
      report_ += "> " + shown_(requests[seen_]) + "\n";
  }
  const std::string& Report() const { return report_; }

 private:
  std::string settings_;
  HttpTestServer& server_;
  Printed printed_;
  Shown shown_;
  std::string report_;
  std::size_t seen_ = 0;
};

// In a new network namespace set up by `setup`, a scripted HTTPS service answering `routes` under
// noip's update host (or `names`), whose name leads to loopback there and whose certificate comes
// from the test's own authority; `script` gets the server and gives back the report, or why
// nothing ran.
std::optional<std::string> WithNoipService(
    const std::vector<std::string>& setup, const TestAuthority& authority,
    const ServerCertificate& certificate, const TempDir& dir, const std::string& routes,
    const std::function<std::string(HttpTestServer&)>& script,
    const std::vector<std::string>& names = {"dynupdate.no-ip.com"}) {
  return RunInNewNetns(setup, [&]() -> std::string {
    if (!PointNamesAtLoopback(dir.File("hosts"), names))
      return "no mount namespace";
    ::setenv("SSL_CERT_FILE", authority.AuthorityFile().c_str(), 1);
    ::setenv("SSL_CERT_DIR", dir.Path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    HttpTestServer server(routes, 443, certificate.certificate.string(), certificate.key.string());
    if (!server.Started())
      return "no server: " + server.Output();
    return script(server);
  });
}

// A settings file of the test's own and a certificate for noip's update host.
class DdnsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    TARVELLE_REQUIRE_NETNS();
    certificate = authority.Issue("noip", {"DNS:dynupdate.no-ip.com"});
    if (!authority.Error().empty())
      GTEST_SKIP() << "SKIPPED: " << authority.Error();
  }

  TestAuthority authority;
  ServerCertificate certificate;
  TempDir dir;
  const std::string settings = dir.File("Settings.reg").string();
};

// A target edited by hand may hold control characters in any field the listing shows (its name,
// hosts, addresses and stopping answer): they are shown as the log shows them, never raw.
TEST(DdnsCliListing, ControlCharactersAreShownAsTheLogShowsThem) {
  TempDir dir;
  const std::string settings = dir.File("Settings.reg").string();
  SettingsStore store(settings);
  store.Update([](SettingsDocument& document) {
    document.Set("DDNS.h\x1b[2Jome",
                 "service=noip&hosts=a.example.org%2Cb%1B%5D0%3Bx%07.example.org&user=bob&secret=x"
                 "&address=61.2.3.4%09%0A&stopped=bad%00auth%1B%5B31m&retry=0&revision=0");
    return true;
  });
  ProcessResult listed = RunCli({"--config", settings, "ddns"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "h\\x1b[2Jome\tnoip\ta.example.org,b\\x1b]0;x\\x07.example.org\t61.2.3.4\\x09\\x0a\t"
            "stopped:bad\\x00auth\\x1b[31m\t-\n");
}

TEST_F(DdnsCli, TargetsAreAddedUpdatedWhenNeededForcedStoppedAndNeverShowTheSecret) {
  auto out = WithNoipService(
      {"ip link set lo up", "ip addr add 61.2.3.4/32 dev lo"}, authority, certificate, dir,
      R"({"*": {"parts": [{"text": "good 61.2.3.4"}]}})", [&](HttpTestServer& server) {
        CliSteps step(
            settings, server, [](const auto&, const std::string& out) { return out; },
            [](const RecordedRequest& request) {
              return request.requestLine + " [" + request.Header("Authorization") + "]";
            });
        step({"config", "Method", "0"});
        step({"ddns", "add", "home", "--service", "dyndns2", "--host", "a.example.org", "--server",
              "http://dynupdate.no-ip.com/nic/update", "--user", "bob"},
             std::string(kSecret) + "\n");
        step({"ddns", "add", "home", "--service", "nosuch", "--host", "a.example.org"}, "x\n");
        step({"ddns", "add", "home", "--service", "noip", "--host", "a.example.org,b.example.org",
              "--user", "bob"},
             std::string(kSecret) + "\n");
        step({"ddns"});
        step({"ddns", "update"});
        step({"ddns", "update"});  // holds the address: not contacted
        step({"ddns", "update", "--force"});
        // A new address, through a whole check.
        Shell("ip addr del 61.2.3.4/32 dev lo && ip addr add 61.2.3.5/32 dev lo");
        server.SetRoutes(R"({"*": {"parts": [{"text": "good 61.2.3.5"}]}})");
        step({"check"});
        step({"check"});  // unchanged, and the target holds it
        // An edit is noticed by the next check although the address did not change.
        step({"ddns", "edit", "home", "--user", "alice"});
        server.SetRoutes(R"({"*": {"parts": [{"text": "badauth"}]}})");
        step({"check"});
        step({"ddns", "update", "--force"});  // stopped: never contacted
        step({"ddns"});
        // The secret is only ever read from standard input.
        step({"ddns", "edit", "home", "--secret", kSecret});
        server.SetRoutes(R"({"*": {"parts": [{"text": "nochg 61.2.3.5"}]}})");
        step({"ddns", "edit", "home", "--secret"}, "n3w-secret\n");
        step({"ddns", "update", "home"});
        step({"ddns"});
        step({"ddns", "delete", "home"});
        step({"ddns"});
        return step.Report();
      });
  ASSERT_TRUE(out.has_value());
  const std::string bob = "Basic " + std::string("Ym9iOlN1cDNyLXMzY3JldA==");  // bob:Sup3r-s3cret
  EXPECT_EQ(
      *out,
      "$ config Method 0\n0\n\n"
      "$ ddns add home --service dyndns2 --host a.example.org --server "
      "http://dynupdate.no-ip.com/nic/update --user bob\n2\n\n"
      "tarvelle-cli: the server must be an https:// address\n"
      "$ ddns add home --service nosuch --host a.example.org\n2\n\n"
      "tarvelle-cli: unknown service \"nosuch\" (known: dyndns2, noip, dynu, desec, he, "
      "duckdns, custom, rfc2136, cloudflare, namecheap, digitalocean, porkbun)\n"
      "$ ddns add home --service noip --host a.example.org,b.example.org --user bob\n0\n\n"
      "$ ddns\n0\nhome\tnoip\ta.example.org,b.example.org\t-\twaiting\t-\n\n"
      "$ ddns update\n0\n"
      "正在檢查 IP 位址...\n"
      "取得 IP 資訊： 61.2.3.4\n"
      "動態 DNS 'home' 已指向 61.2.3.4 (good)\n\n"
      "> GET /nic/update?hostname=a.example.org,b.example.org&myip=61.2.3.4 HTTP/1.1 [" +
          bob +
          "]\n"
          "$ ddns update\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n\n"
          "$ ddns update --force\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n"
          "動態 DNS 'home' 已指向 61.2.3.4 (good)\n\n"
          "> GET /nic/update?hostname=a.example.org,b.example.org&myip=61.2.3.4 HTTP/1.1 [" +
          bob +
          "]\n"
          "$ check\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.5\n"
          "IP 已改變 (原IP： , 新IP： 61.2.3.5)\n"
          "動態 DNS 'home' 已指向 61.2.3.5 (good)\nIP更新完成\n\n"
          "> GET /nic/update?hostname=a.example.org,b.example.org&myip=61.2.3.5 HTTP/1.1 [" +
          bob +
          "]\n"
          "$ check\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.5\nIP 位址沒有改變\n\n"
          "$ ddns edit home --user alice\n0\n\n"
          "$ check\n3\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.5\nIP 位址沒有改變\n"
          "動態 DNS 'home' 已停止更新：帳號或密碼錯誤 (服務回答 badauth)；"
          "修改這個目標的設定後才會再更新\n1 個動態 DNS 目標未能更新\n\n"
          "> GET /nic/update?hostname=a.example.org,b.example.org&myip=61.2.3.5 HTTP/1.1 "
          "[Basic YWxpY2U6U3VwM3ItczNjcmV0]\n"
          "$ ddns update --force\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.5\n\n"
          "$ ddns\n0\nhome\tnoip\ta.example.org,b.example.org\t61.2.3.5\tstopped:badauth\tDATE\n\n"
          "$ ddns edit home --secret " +
          kSecret +
          "\n2\n\n"
          "tarvelle-cli: unknown option \"" +
          kSecret +
          "\" for ddns edit\n"
          "$ ddns edit home --secret\n0\n\n"
          "$ ddns update home\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.5\n"
          "動態 DNS 'home' 已指向 61.2.3.5 (nochg)\n\n"
          "> GET /nic/update?hostname=a.example.org,b.example.org&myip=61.2.3.5 HTTP/1.1 "
          "[Basic YWxpY2U6bjN3LXNlY3JldA==]\n"
          "$ ddns\n0\nhome\tnoip\ta.example.org,b.example.org\t61.2.3.5\tok\tDATE\n\n"
          "$ ddns delete home\n0\n\n"
          "$ ddns\n0\n\n");
  // Apart from the one command line that tried to pass it (and was refused), the secret shows
  // nowhere: not in a listing, a log line or an error.
  std::string withoutRefused = *out;
  for (std::size_t at; (at = withoutRefused.find(kSecret)) != std::string::npos;)
    withoutRefused.erase(at, sizeof kSecret - 1);
  EXPECT_EQ(out->size() - withoutRefused.size(), 2 * (sizeof kSecret - 1));
  EXPECT_EQ(withoutRefused.find("n3w-secret"), std::string::npos);
}

// With "IPv6" set, `ddns update` and a check find the IPv6 address on the machine's interfaces too
// and send it beside the IPv4 one; the listing shows both. With it off, nothing of IPv6 is sent or
// kept, whatever the interfaces hold, and a template that could only be sent the IPv6 address is
// stored with a note that it waits for "IPv6".
TEST_F(DdnsCli, TheIpv6AddressIsSentAndListedOnlyWithIpv6Set) {
  // Of a whole check, only the dynamic-DNS lines are kept; of a request, its address query.
  auto dnsLines = [](const std::vector<std::string>& args, const std::string& out) {
    if (args[0] != "check")
      return out;
    std::string kept;
    for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
      end = out.find('\n', at);
      std::string line = out.substr(at, end - at);
      if (line.starts_with("動態 DNS"))
        kept += line + "\n";
    }
    return kept;
  };
  auto query = [](const RecordedRequest& request) {
    return request.requestLine.substr(request.requestLine.find("&myip=") + 1);
  };
  auto out = WithNoipService(
      {"ip link set lo up", "ip addr add 61.2.3.4/32 dev lo",
       "ip addr add 2001:db8::5/128 dev lo nodad"},
      authority, certificate, dir, R"({"*": {"parts": [{"text": "good"}]}})",
      [&](HttpTestServer& server) {
        CliSteps step(settings, server, dnsLines, query);
        step({"config", "Method", "0"});
        step({"ddns", "add", "home", "--service", "noip", "--host", "a.example.org", "--user",
              "bob"},
             std::string(kSecret) + "\n");
        const std::string six = "https://dynupdate.no-ip.com/six?a={ip6}";
        step({"ddns", "add", "six", "--service", "custom", "--host", "six.example.org", "--server",
              six},
             "key\n");
        step({"ddns", "edit", "six", "--server", "https://dynupdate.no-ip.com/six?a={ip}&b={ip6}"});
        step({"ddns", "delete", "six"});
        step({"ddns", "update"});
        step({"config", "IPv6", "1"});
        step({"ddns", "add", "six", "--service", "custom", "--host", "six.example.org", "--server",
              six},
             "key\n");
        step({"ddns", "delete", "six"});
        step({"ddns", "update"});
        step({"ddns"});
        step({"ddns", "update"});  // holds both
        Shell("ip addr del 2001:db8::5/128 dev lo && ip addr add 2001:db8::6/128 dev lo nodad");
        step({"check"});
        Shell("ip addr del 2001:db8::6/128 dev lo");
        step({"ddns", "update"});  // none found: no reason to contact the target
        step({"config", "IPv6", "0"});
        Shell("ip addr add 2001:db8::7/128 dev lo nodad");
        step({"ddns", "update", "--force"});
        step({"ddns"});
        return step.Report();
      });
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            "$ config Method 0\n0\n\n"
            "$ ddns add home --service noip --host a.example.org --user bob\n0\n\n"
            "$ ddns add six --service custom --host six.example.org --server "
            "https://dynupdate.no-ip.com/six?a={ip6}\n0\n\n"
            "tarvelle-cli: note: the template has {ip6} and no {ip}, so \"six\" is sent nothing "
            "until \"IPv6\" is 1 (tarvelle-cli config IPv6 1)\n"
            "$ ddns edit six --server https://dynupdate.no-ip.com/six?a={ip}&b={ip6}\n0\n\n"
            "$ ddns delete six\n0\n\n"
            "$ ddns update\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n動態 DNS 'home' "
            "已指向 61.2.3.4 (good)\n\n> myip=61.2.3.4 HTTP/1.1\n"
            "$ config IPv6 1\n0\n\n"
            "$ ddns add six --service custom --host six.example.org --server "
            "https://dynupdate.no-ip.com/six?a={ip6}\n0\n\n"
            "$ ddns delete six\n0\n\n"
            "$ ddns update\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n取得 IPv6 位址： "
            "2001:db8::5\n動態 DNS 'home' 已指向 61.2.3.4 與 2001:db8::5 (good)\n\n> "
            "myip=61.2.3.4,2001:db8::5 HTTP/1.1\n"
            "$ ddns\n0\nhome\tnoip\ta.example.org\t61.2.3.4,2001:db8::5\tok\tDATE\n\n"
            "$ ddns update\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n取得 IPv6 位址： "
            "2001:db8::5\n\n"
            "$ check\n0\n動態 DNS 'home' 已指向 61.2.3.4 與 2001:db8::6 (good)\n\n> "
            "myip=61.2.3.4,2001:db8::6 HTTP/1.1\n"
            "$ ddns update\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n找不到本機的全域 IPv6 "
            "位址\n\n"
            "$ config IPv6 0\n0\n\n"
            "$ ddns update --force\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n動態 DNS "
            "'home' 已指向 61.2.3.4 (good)\n\n> myip=61.2.3.4 HTTP/1.1\n"
            "$ ddns\n0\nhome\tnoip\ta.example.org\t61.2.3.4\tok\tDATE\n\n");
}

// `ddns update` waits for a check another program is running on the same settings file, as a check
// does, and then sends: never the same address from two programs at once.
TEST_F(DdnsCli, AnUpdateWaitsForAnotherProgramsCheck) {
  const std::string settings = dir.File("Settings.reg").string();
  auto out = WithNoipService(
      {"ip link set lo up", "ip addr add 61.2.3.4/32 dev lo"}, authority, certificate, dir,
      R"({"*": {"parts": [{"text": "good 61.2.3.4"}]}})", [&](HttpTestServer& server) {
        CliSteps step(
            settings, server, [](const auto&, const std::string& out) { return out; },
            [](const RecordedRequest& request) { return request.requestLine; });
        step({"config", "Method", "0"});
        step({"ddns", "add", "home", "--service", "noip", "--host", "a.example.org", "--user",
              "bob"},
             std::string(kSecret) + "\n");
        UniqueFd other = SettingsStore(settings).LockBeside(".check.lock", true);
        if (!other)
          return std::string("no lock");
        // The other program's check ends a second later.
        std::thread ending([&other] {
          std::this_thread::sleep_for(std::chrono::seconds(1));
          other.Reset();
        });
        step({"ddns", "update"});
        ending.join();
        return step.Report();
      });
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            "$ config Method 0\n0\n\n"
            "$ ddns add home --service noip --host a.example.org --user bob\n0\n\n"
            "$ ddns update\n0\n另一個程式正在檢查 IP 位址，等它結束...\n正在檢查 IP 位址...\n"
            "取得 IP 資訊： 61.2.3.4\n動態 DNS 'home' 已指向 61.2.3.4 (good)\n\n"
            "> GET /nic/update?hostname=a.example.org&myip=61.2.3.4 HTTP/1.1\n");
}

// What a user does for a name at Cloudflare: the target added with the API token on standard
// input, then sent the address; the record missing at first is created, and found holding it the
// next time the address is sent.
TEST_F(DdnsCli, ACloudflareTargetIsAddedWithItsTokenAndItsRecordCreated) {
  ServerCertificate cloudflare = authority.Issue("cloudflare", {"DNS:api.cloudflare.com"});
  const std::string zones = "/client/v4/zones";
  const std::string records = zones + "/023e105f4ecef8ad9ca31a8372d0c353/dns_records";
  const std::string ok = R"({"success":true,"errors":[],"messages":[],"result":)";
  const std::string record =
      R"({"id":"372e67954025e0ba6aaa6d586b9e0b59","name":"home.example.com","type":"A",)"
      R"("content":"61.2.3.4","proxied":false,"ttl":1})";
  auto answer = [](const std::string& body) {
    std::string escaped;
    for (char c : body)
      escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    return R"({"parts": [{"text": ")" + escaped + R"("}]})";
  };
  const std::string routes =
      "{" + std::string(R"("GET )") + zones + R"(?name=home.example.com": )" + answer(ok + "[]}") +
      R"(, "GET )" + zones + R"(?name=example.com": )" +
      answer(ok + R"([{"id":"023e105f4ecef8ad9ca31a8372d0c353","name":"example.com"}]})") +
      R"(, "GET )" + records + R"(?type=A&name=home.example.com": )" + answer(ok + "[]}") +
      R"(, "POST )" + records + R"(": )" + answer(ok + record + "}") + "}";
  auto out = WithNoipService(
      {"ip link set lo up", "ip addr add 61.2.3.4/32 dev lo"}, authority, cloudflare, dir, routes,
      [&](HttpTestServer& server) {
        CliSteps step(
            settings, server, [](const auto&, const std::string& out) { return out; },
            [](const RecordedRequest& request) {
              return request.requestLine + " [" + request.Header("Authorization") + "] " +
                     request.body;
            });
        step({"config", "Method", "0"});
        step({"ddns", "add", "cf", "--service", "cloudflare", "--host", "home.example.com"},
             std::string(kSecret) + "\n");
        step({"ddns"});
        step({"ddns", "update"});
        server.SetRoutes(routes.substr(0, routes.rfind(", \"POST")) + ", \"GET " + records +
                         "?type=A&name=home.example.com\": " + answer(ok + "[" + record + "]}") +
                         "}");
        step({"ddns", "update", "--force"});
        step({"ddns"});
        return step.Report();
      },
      {"api.cloudflare.com"});
  ASSERT_TRUE(out.has_value());
  const std::string bearer = std::string(" [Bearer ") + kSecret + "] ";
  EXPECT_EQ(*out,
            "$ config Method 0\n0\n\n"
            "$ ddns add cf --service cloudflare --host home.example.com\n0\n\n"
            "$ ddns\n0\ncf\tcloudflare\thome.example.com\t-\twaiting\t-\n\n"
            "$ ddns update\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n"
            "動態 DNS 'cf' 已指向 61.2.3.4 (created)\n\n"
            "> GET " +
                zones + "?name=home.example.com HTTP/1.1" + bearer +
                "\n"
                "> GET " +
                zones + "?name=example.com HTTP/1.1" + bearer +
                "\n"
                "> GET " +
                records + "?type=A&name=home.example.com HTTP/1.1" + bearer +
                "\n"
                "> POST " +
                records + " HTTP/1.1" + bearer +
                R"({"content":"61.2.3.4","name":"home.example.com","proxied":false,"ttl":1,)"
                R"("type":"A"})"
                "\n"
                "$ ddns update --force\n0\n正在檢查 IP 位址...\n取得 IP 資訊： 61.2.3.4\n"
                "動態 DNS 'cf' 已指向 61.2.3.4 (unchanged)\n\n"
                "> GET " +
                zones + "?name=home.example.com HTTP/1.1" + bearer +
                "\n"
                "> GET " +
                zones + "?name=example.com HTTP/1.1" + bearer +
                "\n"
                "> GET " +
                records + "?type=A&name=home.example.com HTTP/1.1" + bearer +
                "\n"
                "$ ddns\n0\ncf\tcloudflare\thome.example.com\t61.2.3.4\tok\tDATE\n\n");
}

}  // namespace
}  // namespace tarvelle
