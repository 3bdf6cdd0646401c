// tarvelle-cli with the web-page method and publishing, end to end, inside a network namespace of
// the test's own: nothing leaves the machine, and the real built-in page and publishing service
// cannot be reached unless the test points their host names at its own server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/HttpTestServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyProxyServer.h"

namespace tarvelle {
namespace {

using namespace test;

std::string Config(const std::string& file, const std::string& key, const std::string& value) {
  ProcessResult set = RunCli({"--config", file, "config", key, value});
  return set.status == 0 ? "" : "config " + key + " failed: " + set.err;
}

TEST(WebPageCli, CheckFallsBackToWebsiteAndStoresTheAddress) {
  TARVELLE_REQUIRE_NETNS();
  TempDir dir;
  const std::string settings = dir.File("Settings.reg").string();
  auto out = RunInNewNetns({"ip link set lo up"}, [&]() -> std::string {
    HttpTestServer page(R"({"*": {"parts": [{"text": "<p>Your IP: 61.2.3.4</p>"}]}})");
    if (!page.Started())
      return "no server: " + page.Output();
    std::string failed = Config(settings, "Method", "2") + Config(settings, "Website", page.Url());
    if (!failed.empty())
      return failed;
    ProcessResult check = RunCli({"--config", settings, "check"});
    ProcessResult stored = RunCli({"--config", settings, "config", "CurrentAddress"});
    return "status " + std::to_string(check.status) + "\n" + check.out + "stored " + stored.out;
  });
  ASSERT_TRUE(out.has_value());
  // The built-in page's host cannot be resolved in the namespace: a network error, so "Website".
  EXPECT_EQ(test::WithoutTimes(*out),
            "status 0\n"
            "正在檢查 IP 位址...\n"
            "由遠端伺服器取得 IP 資訊...\n"
            "網頁下載中...\n"
            "解析 HTML...\n"
            "取得 IP 資訊： 61.2.3.4\n"
            // "ConfirmAddress" 1: STUN's default server cannot be found here, so unconfirmed.
            "以 stun 確認新位址 61.2.3.4...\n"
            "向 STUN 伺服器 stun.l.google.com:19302 詢問 IP 位址...\n"
            "找不到 STUN 伺服器 stun.l.google.com\n"
            "無法以 stun 確認位址 61.2.3.4，仍使用 web-page 的結果\n"
            "IP 已改變 (原IP： , 新IP： 61.2.3.4)\n"
            "IP更新完成\n"
            "stored 61.2.3.4\n");
}

TEST(WebPageCli, NotifyThroughTheProxyFetchesTheBuiltInPageAndPublishes) {
  TARVELLE_REQUIRE_NETNS();
  TARVELLE_REQUIRE_TINYPROXY();
  TempDir dir;
  const std::string settings = dir.File("Settings.reg").string();
  auto out = RunInNewNetns({"ip link set lo up"}, [&]() -> std::string {
    // The program's own host names lead to this namespace's loopback, in this child alone.
    if (!PointNamesAtLoopback(dir.File("hosts"), {"api.ipify.org", "ip.vellumcraft.com"}))
      return "no mount namespace";
    HttpTestServer services(R"({"/": {"parts": [{"text": "61.2.3.4"}]},
                                "*": {"parts": [{"text": "thanks"}]}})",
                            80);
    TinyProxyServer proxy("user", "secret");
    if (!services.Started() || !proxy.Started())
      return "no server: " + services.Output();
    std::string failed =
        Config(settings, "Method", "2") + Config(settings, "Website", "http://127.0.0.1:1/") +
        Config(settings, "Proxy", "127.0.0.1") +
        Config(settings, "Port", std::to_string(proxy.Port())) +
        Config(settings, "Username", "user") + Config(settings, "Password", "secret") +
        Config(settings, "UPDATEONLINE", "1") + Config(settings, "UPDATEMAIL", "me@example.com");
    if (!failed.empty())
      return failed;
    ProcessResult notify = RunCli({"--config", settings, "notify"});
    std::string out = "status " + std::to_string(notify.status) + "\n" + notify.out;
    for (const RecordedRequest& request : services.Requests()) {
      bool proxied = request.Header("Via").find("tinyproxy") != std::string::npos;
      out += request.requestLine + (proxied ? " through tinyproxy" : " directly") + ", body \"" +
             request.body + "\"\n";
    }
    return out;
  });
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(test::WithoutTimes(*out),
            "status 0\n"
            "正在檢查 IP 位址...\n"
            "由遠端伺服器取得 IP 資訊...\n"
            "網頁下載中...\n"
            "解析 HTML...\n"
            "取得 IP 資訊： 61.2.3.4\n"
            // "ConfirmAddress" 1: STUN's default server cannot be found here, so unconfirmed.
            "以 stun 確認新位址 61.2.3.4...\n"
            "向 STUN 伺服器 stun.l.google.com:19302 詢問 IP 位址...\n"
            "找不到 STUN 伺服器 stun.l.google.com\n"
            "無法以 stun 確認位址 61.2.3.4，仍使用 web-page 的結果\n"
            "IP 已改變 (原IP： , 新IP： 61.2.3.4)\n"
            "Tarvelle 網站資料更新完畢！\n"
            "IP更新完成\n"
            "GET / HTTP/1.1 through tinyproxy, body \"\"\n"
            "POST /me@example.com/61.2.3.4.aspx HTTP/1.1 directly, body "
            "\"<RequestStockPrice Symbol=''/>\"\n");
}

TEST(WebPageCli, WithoutLibcurlTheCheckSaysWhichLibraryIsMissing) {
  TARVELLE_REQUIRE_NETNS();
  TempDir dir;
  const std::string settings = dir.File("Settings.reg").string();
  auto out = RunInNewNetns({"ip link set lo up"}, [&]() -> std::string {
    // Every libcurl build the program could load reads as an empty file, in this child alone.
    std::string failed = HideLibraries({"libcurl.so.4", "libcurl-gnutls.so.4"});
    if (!failed.empty())
      return failed;
    failed = Config(settings, "Method", "2") + Config(settings, "Website", "http://127.0.0.1:1/");
    if (!failed.empty())
      return failed;
    std::string out;
    for (int i = 0; i < 2; ++i) {
      ProcessResult check = RunCli({"--config", settings, "check"});
      out += "status " + std::to_string(check.status) + "\n" + check.out;
    }
    return out;
  });
  ASSERT_TRUE(out.has_value());
  // Each run is a process of its own, so each names the file once.
  const std::string run =
      "status 1\n"
      "正在檢查 IP 位址...\n"
      "由遠端伺服器取得 IP 資訊...\n"
      "無法載入 libcurl.so.4\n"
      "下載網頁發生問題！\n"
      "無法辨識網際網路的 IP 位址！\n";
  EXPECT_EQ(test::WithoutTimes(*out), run + run);
}

}  // namespace
}  // namespace tarvelle
