#include "2-detect/WebPageMethod.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "1-core/PollEventPump.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyProxyServer.h"

namespace tarvelle {
namespace {

using test::HttpTestServer;
using test::TinyProxyServer;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The log lines the method writes, in the order a full successful read gives them.
const std::string kStart = "由遠端伺服器取得 IP 資訊...";
const std::string kDownload = "網頁下載中...";
const std::string kParse = "解析 HTML...";
const std::string kProblem = "下載網頁發生問題！";
const std::string kNone = "網頁中找不到網際網路位址";
std::string Obtained(const std::string& address) {
  return "取得 IP 資訊： " + address;
}

// A loopback URL on a port that nothing serves, so a fetch from it fails at once.
std::string ClosedUrl() {
  return "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/";
}

class WebPageMethodTest : public ::testing::Test {
 protected:
  // Runs the method with the built-in page at `builtIn` and returns its result.
  bool Detect(const std::string& builtIn, std::string& address) {
    // Only the built-in page changes per call; settings_.website, the proxy and the limits come
    // from whatever the test set last.
    source_.builtInPage = builtIn;
    return DetectWebPageAddress(settings_, log_, pump_, source_, address);
  }

  Lines Messages() const { return test::LogMessages(log_); }

  FixedClock clock_{std::tm{}, std::tm{}};
  ActivityLog log_{clock_};
  PollEventPump pump_;
  AppSettings settings_;
  WebPageSource source_;
};

TEST_F(WebPageMethodTest, ParsesEveryKindOfPageTheServerSends) {
  HttpTestServer server(R"({
    "/plain": {"parts": [{"text": "61.2.3.4\n"}]},
    "/html": {"parts": [{"text": "<html><body>Current IP Address: 61.2.3.4</body></html>"}]},
    "/year": {"parts": [{"text": "<p>(c) 2024 Your IP: 61.2.3.4</b>"}]},
    "/brackets": {"parts": [{"text": "Your IP: [61.2.3.4]"}]},
    "/missing": {"status": 404, "parts": [{"text": "Not found. Your IP: 61.2.3.4"}]},
    "/broken": {"status": 503, "parts": [{"text": "Busy. Your IP: 61.2.3.4"}]},
    "/crlf": {"parts": [{"text": "address\r\n61.2.3.4\r\nnext"}]},
    "/empty": {"parts": []},
    "/none": {"parts": [{"text": "<html>no address here</html>"}]},
    "/slow": {"parts": [{"text": "IP 61.2.3.4 ok"}], "piece": 2, "pause": 0.05},
    "/big": {"parts": [{"text": "61.2.3.4 "}, {"fill": "x", "count": 1500000}]},
    "/late": {"parts": [{"fill": "x", "count": 1048576}, {"text": " 61.2.3.4"}]},
    "/cut": {"parts": [{"fill": "x", "count": 1048564}, {"text": " 203.0.113.77 more"}]},
    "/moved": {"status": 301, "headers": {"Location": "/plain"}}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  // If any built-in page failed, the closed "Website" would add nothing but a problem line, which
  // the expected logs below would catch.
  settings_.website = ClosedUrl();  // never needed: every built-in page answers

  struct Row {
    const char* path;
    std::string address;
  };
  const Row rows[] = {
      {"/plain", "61.2.3.4"},
      {"/html", "61.2.3.4"},
      {"/year", "61.2.3.4"},
      {"/brackets", ""},
      {"/missing", "61.2.3.4"},
      {"/broken", "61.2.3.4"},  // without a proxy, any status is the site's own page
      {"/crlf", "61.2.3.4"},
      {"/empty", ""},
      {"/none", ""},
      {"/slow", "61.2.3.4"},
      {"/big", "61.2.3.4"},
      {"/late", ""},
      {"/cut", ""},  // the limit falls inside the address: "203.0.113.7" is not taken
      {"/moved", "61.2.3.4"},
  };
  for (const Row& row : rows) {
    log_.Clear();
    // Starting from "stale" shows that the method sets the address even when it fails, to empty.
    std::string address = "stale";
    // A page without an address is a failed read: "Website" (closed here) is tried next.
    EXPECT_EQ(Detect(server.Url(row.path), address), !row.address.empty()) << row.path;
    EXPECT_EQ(address, row.address) << row.path;
    // Every page here downloads and parses. Success adds the obtained line; no address adds the
    // not-found line and then the problem line left by the failed "Website".
    Lines expected{kStart, kDownload, kParse};
    if (!row.address.empty())
      expected.push_back(Obtained(row.address));
    else
      expected.insert(expected.end(), {kNone, kProblem});
    EXPECT_EQ(Messages(), expected) << row.path;
  }

  // Only the first request is checked: with no proxy and no credentials set, no authorization
  // header of either kind is sent.
  test::RecordedRequest first = server.Requests().front();
  EXPECT_EQ(first.requestLine, "GET /plain HTTP/1.1");
  EXPECT_EQ(first.Header("User-Agent"), "Tarvelle");
  EXPECT_FALSE(first.HasHeader("Authorization"));
  EXPECT_FALSE(first.HasHeader("Proxy-Authorization"));
}

TEST_F(WebPageMethodTest, WebsiteIsFetchedOnlyAfterTheBuiltInPageFails) {
  HttpTestServer builtIn(R"({"*": {"parts": [{"text": "61.2.3.4"}]}})");
  HttpTestServer website(R"({"*": {"parts": [{"text": "70.8.9.10"}]}})");
  ASSERT_TRUE(builtIn.Started() && website.Started()) << builtIn.Output() << website.Output();
  // Its own port and the path "/mine" are both kept, as the request line checked at the end shows.
  settings_.website = website.Url("/mine");  // with its own port, which is used
  std::string address;

  // Both reachable: the built-in page decides and "Website" is not asked.
  EXPECT_TRUE(Detect(builtIn.Url(), address));
  EXPECT_EQ(address, "61.2.3.4");
  // A successful built-in page means "Website" gets no request.
  EXPECT_TRUE(website.Requests().empty());

  // Built-in page unreachable: "Website" answers; the first failure leaves no line.
  log_.Clear();
  EXPECT_TRUE(Detect(ClosedUrl(), address));
  EXPECT_EQ(address, "70.8.9.10");
  // The built-in page's failed connection adds no problem line, and "Website" adds no second
  // download line.
  EXPECT_EQ(Messages(), (Lines{kStart, kDownload, kParse, Obtained("70.8.9.10")}));
  ASSERT_EQ(website.Requests().size(), 1u);
  EXPECT_EQ(website.Requests()[0].requestLine, "GET /mine HTTP/1.1");
}

// A hotspot or router page never gives its private address: the built-in page's leads to "Website"
// as an unreachable page does, and the log names the address passed over.
TEST_F(WebPageMethodTest, HotspotAndMixedPagesGiveOnlyAnInternetAddress) {
  HttpTestServer server(R"({
    "/hotspot": {"parts": [{"text": "Please log in to the hotspot at 192.168.1.1"}]},
    "/mixed": {"parts": [{"text": "Gateway 10.0.0.1, loopback 127.0.0.2, you: 172.58.1.2"}]},
    "/router": {"parts": [{"text": "<b>WAN</b> 100.64.0.7 <b>LAN</b> 192.168.0.1"}]},
    "/mine": {"parts": [{"text": "Your IP: 70.8.9.10"}]}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  struct Row {
    const char* builtIn;
    const char* website;
    std::string address;
    Lines lines;
  };
  // The rows show three outcomes: a rejected built-in page logs its address and then only a parse
  // line for "Website"; a mixed page skips its private and loopback addresses for the first
  // Internet one; and when both pages are rejected, the two reasons end the log with no problem
  // line.
  const Row rows[] = {
      {"/hotspot",
       "/mine",
       "70.8.9.10",
       {kStart, kDownload, kParse, "192.168.1.1 不是網際網路位址", kParse, Obtained("70.8.9.10")}},
      {"/mixed", "/hotspot", "172.58.1.2", {kStart, kDownload, kParse, Obtained("172.58.1.2")}},
      {"/hotspot",
       "/router",
       "",
       {kStart, kDownload, kParse, "192.168.1.1 不是網際網路位址", kParse,
        "100.64.0.7 不是網際網路位址"}},
  };
  for (const Row& row : rows) {
    log_.Clear();
    settings_.website = server.Url(row.website);
    std::string address;
    EXPECT_EQ(Detect(server.Url(row.builtIn), address), !row.address.empty()) << row.builtIn;
    EXPECT_EQ(address, row.address) << row.builtIn;
    EXPECT_EQ(Messages(), row.lines) << row.builtIn << " " << row.website;
  }
}

TEST_F(WebPageMethodTest, FailsWhenNeitherPageCanBeFetched) {
  HttpTestServer stalled(R"({"/silent": {"silent": true},
                             "/stall": {"parts": [{"text": "61.2.3.4 more"}], "stall": 3}})");
  ASSERT_TRUE(stalled.Started()) << stalled.Output();
  // 300 ms keeps the stalled and silent routes from holding the test for their whole stall.
  source_.limits.total = 300ms;
  struct Row {
    const char* name;
    std::string builtIn;
    std::string website;
  };
  const Row rows[] = {
      {"both refused", ClosedUrl(), ClosedUrl()},
      {"both stalled", stalled.Url("/silent"), stalled.Url("/stall")},
  };
  for (const Row& row : rows) {
    log_.Clear();
    settings_.website = row.website;
    std::string address = "stale";
    EXPECT_FALSE(Detect(row.builtIn, address)) << row.name;
    EXPECT_EQ(address, "") << row.name;
    // Neither page returns anything to parse, so the log goes straight from download to the
    // problem line.
    EXPECT_EQ(Messages(), (Lines{kStart, kDownload, kProblem})) << row.name;
  }
}

TEST_F(WebPageMethodTest, UnusableUrlsEndTheMethodWithoutAProblemLine) {
  std::string address;
  settings_.website = "http://127.0.0.1:1/";
  // An unusable built-in URL ends the method right after the start line, before any download.
  EXPECT_FALSE(Detect("not a url", address));
  EXPECT_EQ(Messages(), (Lines{kStart}));

  log_.Clear();
  // The built-in page fails to connect and "Website" has no scheme, so the log stops at the
  // download line with no problem line.
  settings_.website = "checkip.example.net";  // no scheme
  EXPECT_FALSE(Detect(ClosedUrl(), address));
  EXPECT_EQ(Messages(), (Lines{kStart, kDownload}));
}

TEST_F(WebPageMethodTest, WithoutLibcurlEveryCheckShowsTheProblemAndTheFileOnlyOnce) {
  HttpTestServer page(R"({"*": {"parts": [{"text": "61.2.3.4"}]}})");
  ASSERT_TRUE(page.Started()) << page.Output();
  settings_.website = page.Url();
  // A library file that cannot be loaded: the first call names it in the log, later calls write
  // only the problem line, and the page server never gets a request.
  source_.curlLibrary = "libcurl-missing-for-tests.so.4";
  std::string address = "stale";

  EXPECT_FALSE(Detect(page.Url(), address));
  EXPECT_EQ(address, "");
  EXPECT_EQ(Messages(), (Lines{kStart, "無法載入 libcurl-missing-for-tests.so.4", kProblem}));

  log_.Clear();
  EXPECT_FALSE(Detect(page.Url(), address));
  EXPECT_EQ(Messages(), (Lines{kStart, kProblem}));
  EXPECT_TRUE(page.Requests().empty());
}

TEST_F(WebPageMethodTest, ProxyGetsTheRequestAndCredentialsOnlyWithAUsername) {
  // The test server stands in for the proxy here, so it shows exactly what reaches a proxy.
  HttpTestServer proxy(R"({"*": {"parts": [{"text": "61.2.3.4"}]}})");
  ASSERT_TRUE(proxy.Started()) << proxy.Output();
  const std::string page = "http://address.page.test/";
  settings_.website = ClosedUrl();
  settings_.password = "secret";
  std::string address;

  settings_.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
  // A password with an empty username sends no Proxy-Authorization header, as requests[0] shows.
  settings_.username = "";  // a password alone sends nothing
  EXPECT_TRUE(Detect(page, address));
  EXPECT_EQ(address, "61.2.3.4");

  settings_.username = "user";
  // "Port" points at an unused port, yet the request still reaches the proxy, because the proxy
  // text carries its own port.
  settings_.port = test::UnusedLoopbackPort();  // the proxy text's own port wins
  EXPECT_TRUE(Detect(page, address));
  EXPECT_EQ(address, "61.2.3.4");

  // With no port in the proxy text, "Port" supplies it.
  settings_.proxy = "127.0.0.1";  // no port of its own: "Port" is joined
  settings_.port = proxy.Port();
  EXPECT_TRUE(Detect(page, address));
  EXPECT_EQ(address, "61.2.3.4");

  auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    // Through a proxy the request line carries the absolute URL of the page.
    EXPECT_EQ(request.requestLine, "GET http://address.page.test/ HTTP/1.1");
  }
  EXPECT_FALSE(requests[0].HasHeader("Proxy-Authorization"));
  EXPECT_EQ(requests[1].Header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");  // user:secret
  EXPECT_EQ(requests[2].Header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");

  // A "Port" out of range is not joined, so the request cannot reach this proxy.
  settings_.port = 70000;
  // The result is ignored; only the proxy's unchanged request count matters here.
  Detect(page, address);
  EXPECT_EQ(proxy.Requests().size(), 3u);
}

TEST_F(WebPageMethodTest, WorksThroughTinyproxyWithBasicAuthentication) {
  // Skips the test when tinyproxy cannot be run.
  TARVELLE_REQUIRE_TINYPROXY();
  TinyProxyServer tinyproxy("user", "secret");
  ASSERT_TRUE(tinyproxy.Started()) << tinyproxy.Output();
  HttpTestServer origin(R"({"*": {"parts": [{"text": "Your IP: 61.2.3.4"}]}})");
  ASSERT_TRUE(origin.Started()) << origin.Output();
  settings_.proxy = "127.0.0.1:" + std::to_string(tinyproxy.Port());
  settings_.website = ClosedUrl();
  std::string address;

  settings_.username = "user";
  settings_.password = "secret";
  EXPECT_TRUE(Detect(origin.Url("/ip"), address));
  EXPECT_EQ(address, "61.2.3.4");
  ASSERT_EQ(origin.Requests().size(), 1u);
  // The Via header that tinyproxy adds shows the request went through it.
  EXPECT_NE(origin.Requests()[0].Header("Via").find("tinyproxy"), std::string::npos);

  // Refused credentials (401 from this tinyproxy) and none (407): neither the built-in page nor
  // "Website" is fetched, and the origin is never reached.
  settings_.website = origin.Url("/website");
  // A wrong password and a missing username both fail at the proxy with no "Website" fallback,
  // leaving the log at the problem line.
  for (const char* user : {"user", ""}) {
    log_.Clear();
    settings_.username = user;
    settings_.password = "wrong";
    address = "stale";
    EXPECT_FALSE(Detect(origin.Url("/ip"), address)) << user;
    EXPECT_EQ(address, "") << user;
    EXPECT_EQ(Messages(), (Lines{kStart, kDownload, kProblem})) << user;
  }
  // Still only the first successful request reached the origin.
  EXPECT_EQ(origin.Requests().size(), 1u);
}

TEST_F(WebPageMethodTest, TinyproxyThatCannotReachTheBuiltInPageLeadsToWebsite) {
  TARVELLE_REQUIRE_TINYPROXY();
  TinyProxyServer tinyproxy("user", "secret");
  ASSERT_TRUE(tinyproxy.Started()) << tinyproxy.Output();
  HttpTestServer website(R"({"*": {"parts": [{"text": "Your IP: 70.8.9.10"}]}})");
  ASSERT_TRUE(website.Started()) << website.Output();
  settings_.proxy = "127.0.0.1:" + std::to_string(tinyproxy.Port());
  settings_.username = "user";
  settings_.password = "secret";
  settings_.website = website.Url("/mine");
  std::string address;

  EXPECT_TRUE(Detect(ClosedUrl(), address));  // tinyproxy answers with its own error page
  EXPECT_EQ(address, "70.8.9.10");
  // The fallback leaves the same log as a direct fetch: no problem line for the built-in page.
  EXPECT_EQ(Messages(), (Lines{kStart, kDownload, kParse, Obtained("70.8.9.10")}));
  ASSERT_EQ(website.Requests().size(), 1u);
  EXPECT_NE(website.Requests()[0].Header("Via").find("tinyproxy"), std::string::npos);

  // When it cannot reach "Website" either, the fetch has failed.
  log_.Clear();
  settings_.website = ClosedUrl();
  // Both pages fail through the proxy, so the download ends in the problem line.
  EXPECT_FALSE(Detect(ClosedUrl(), address));
  EXPECT_EQ(Messages(), (Lines{kStart, kDownload, kProblem}));
}

TEST_F(WebPageMethodTest, ThroughAProxyItsErrorAnswersAreFailedFetches) {
  // The stand-in proxy answers the built-in page with each status, "Website" with its page.
  HttpTestServer proxy("{}");
  ASSERT_TRUE(proxy.Started()) << proxy.Output();
  settings_.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
  settings_.website = "http://website.test/mine";
  struct Row {
    int status;
    std::string address;
  };
  // 401, 407, 500, 502 and 504 from the proxy count as failed fetches and lead to "Website"; 200,
  // 403 and 404 are parsed as the page itself.
  const Row rows[] = {
      {401, "70.8.9.10"}, {407, "70.8.9.10"}, {500, "70.8.9.10"}, {502, "70.8.9.10"},
      {504, "70.8.9.10"}, {200, "61.2.3.4"},  {404, "61.2.3.4"},  {403, "61.2.3.4"},
  };
  for (const Row& row : rows) {
    log_.Clear();
    proxy.SetRoutes(R"({"/": {"status": )" + std::to_string(row.status) +
                    R"(, "parts": [{"text": "61.2.3.4"}]},
                        "/mine": {"parts": [{"text": "70.8.9.10"}]}})");
    std::string address;
    EXPECT_TRUE(Detect("http://address.page.test/", address)) << row.status;
    EXPECT_EQ(address, row.address) << row.status;
    // Whichever page gives the address, the log has no problem line for a failed built-in fetch.
    EXPECT_EQ(Messages(), (Lines{kStart, kDownload, kParse, Obtained(row.address)})) << row.status;
  }
}

}  // namespace
}  // namespace tarvelle
