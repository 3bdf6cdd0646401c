#include "1-core/HttpTransfer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "1-core/PollEventPump.h"
#include "tests/support/HttpTestServer.h"

namespace tarvelle {
namespace {

using test::HttpTestServer;
using namespace std::chrono_literals;

HttpRequest Get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

TEST(HttpTransfer, PumpKeepsDispatchingWhileABodyArrivesSlowly) {
  // "61.2.3.4" one byte every 60 ms: about half a second of transfer.
  HttpTestServer server(R"({"/": {"parts": [{"text": "61.2.3.4"}], "piece": 1, "pause": 0.06}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  PollEventPump pump;
  int ticks = 0;
  EventPump::TimerId timer = pump.StartTimer(10ms, [&] { ++ticks; });

  HttpResponse response = RunHttpTransfer(pump, Get(server.Url()));
  pump.StopTimer(timer);

  ASSERT_TRUE(response.completed) << response.error;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "61.2.3.4");  // every piece, not just the first read
  // The other timer on the same pump ran throughout the transfer, not once after it.
  EXPECT_GE(ticks, 10);
}

TEST(HttpTransfer, ErrorStatusesCompleteWithTheirBody) {
  HttpTestServer server(R"({"*": {"status": 500, "parts": [{"text": "oops 61.2.3.4"}]}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  PollEventPump pump;
  HttpResponse response = RunHttpTransfer(pump, Get(server.Url("/x")));
  ASSERT_TRUE(response.completed) << response.error;
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "oops 61.2.3.4");
}

// A POST as it always was; another verb named, with its body or without one.
TEST(HttpTransfer, AnotherVerbIsSentWithItsBody) {
  HttpTestServer server(R"({"PATCH /r": {"parts": [{"text": "patched"}]},
                           "*": {"parts": [{"text": "other"}]}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  PollEventPump pump;
  HttpRequest post = Get(server.Url("/r"));
  post.post = true;
  post.body = "a=1";
  HttpRequest patch = Get(server.Url("/r"));
  patch.method = "PATCH";
  patch.headers = {"Content-Type: application/json"};
  patch.body = R"({"content":"61.2.3.4"})";
  HttpRequest put = Get(server.Url("/r"));
  put.method = "PUT";
  std::string answers;
  for (const HttpRequest& request : {post, patch, put})
    answers += RunHttpTransfer(pump, request).body + " ";
  EXPECT_EQ(answers, "other patched other ");
  std::string sent;
  for (const test::RecordedRequest& request : server.Requests()) {
    sent += request.requestLine + " [" + request.Header("Content-Type") + "] [" +
            request.Header("Content-Length") + "] " + request.body + "\n";
  }
  EXPECT_EQ(sent,
            "POST /r HTTP/1.1 [application/x-www-form-urlencoded] [3] a=1\n"
            "PATCH /r HTTP/1.1 [application/json] [22] {\"content\":\"61.2.3.4\"}\n"
            "PUT /r HTTP/1.1 [] [] \n");
}

TEST(HttpTransfer, StalledServersEndAsNetworkErrorsAtTheTimeLimit) {
  HttpTestServer server(R"({"/silent": {"silent": true},
                            "/stall": {"parts": [{"text": "61.2.3.4 and more"}], "stall": 4}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  PollEventPump pump;
  for (const char* path : {"/silent", "/stall"}) {
    HttpRequest request = Get(server.Url(path));
    request.limits.total = 400ms;
    HttpResponse response = RunHttpTransfer(pump, request);
    EXPECT_FALSE(response.completed) << path;
    EXPECT_FALSE(response.error.empty()) << path;
    EXPECT_TRUE(response.body.empty()) << path;
  }
}

TEST(HttpTransfer, RefusedConnectionIsANetworkError) {
  PollEventPump pump;
  HttpResponse response =
      RunHttpTransfer(pump, Get("http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort())));
  EXPECT_FALSE(response.completed);
  EXPECT_FALSE(response.error.empty());
}

TEST(HttpTransfer, BodiesAreCutAtTheCap) {
  HttpTestServer server(R"({
    "/big": {"parts": [{"text": "61.2.3.4 "}, {"fill": "x", "count": 2097152}]},
    "/exact": {"parts": [{"fill": "y", "count": 1048568}, {"text": "61.2.3.4"}]},
    "/unsized": {"parts": [{"fill": "z", "count": 5000}], "length": false}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  PollEventPump pump;

  HttpResponse big = RunHttpTransfer(pump, Get(server.Url("/big")));
  ASSERT_TRUE(big.completed) << big.error;
  EXPECT_TRUE(big.bodyCut);
  EXPECT_EQ(big.body.size(), 1048576u);
  EXPECT_EQ(big.body.substr(0, 9), "61.2.3.4 ");

  HttpResponse exact = RunHttpTransfer(pump, Get(server.Url("/exact")));
  ASSERT_TRUE(exact.completed) << exact.error;
  EXPECT_FALSE(exact.bodyCut);
  EXPECT_EQ(exact.body.size(), 1048576u);
  EXPECT_EQ(exact.body.substr(exact.body.size() - 8), "61.2.3.4");

  HttpRequest small = Get(server.Url("/unsized"));
  small.limits.maxBodyBytes = 1000;
  HttpResponse unsized = RunHttpTransfer(pump, small);
  ASSERT_TRUE(unsized.completed) << unsized.error;
  EXPECT_TRUE(unsized.bodyCut);
  EXPECT_EQ(unsized.body, std::string(1000, 'z'));
}

TEST(HttpTransfer, TheEnvironmentChoosesNoProxy) {
  HttpTestServer server(R"({"*": {"parts": [{"text": "answered"}]}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  std::string dead = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort());
  ::setenv("http_proxy", dead.c_str(), 1);
  ::setenv("no_proxy", "*", 1);
  PollEventPump pump;
  // No proxy named: direct, whatever http_proxy says.
  HttpResponse direct = RunHttpTransfer(pump, Get(server.Url()));
  // A proxy named: used for every host, whatever no_proxy says.
  HttpRequest proxied = Get("http://elsewhere.test/");
  proxied.proxy = "127.0.0.1:" + std::to_string(server.Port());
  HttpResponse throughProxy = RunHttpTransfer(pump, proxied);
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
  ASSERT_TRUE(direct.completed) << direct.error;
  ASSERT_TRUE(throughProxy.completed) << throughProxy.error;
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].requestLine, "GET / HTTP/1.1");
  EXPECT_EQ(requests[1].requestLine, "GET http://elsewhere.test/ HTTP/1.1");
}

TEST(HttpTransfer, FollowsRedirectsOnlyWhenAsked) {
  HttpTestServer server(R"({"/old": {"status": 302, "headers": {"Location": "/new"}},
                            "/new": {"parts": [{"text": "61.2.3.4"}]}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  PollEventPump pump;
  HttpRequest request = Get(server.Url("/old"));
  EXPECT_EQ(RunHttpTransfer(pump, request).status, 302);
  request.followRedirects = true;
  HttpResponse followed = RunHttpTransfer(pump, request);
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "61.2.3.4");
}

TEST(HttpTransfer, OnlyHttpUrlsWithAHostCanBeUsed) {
  for (const char* good : {"http://example.net", "https://example.net/x?y", "http://h:8080/"}) {
    EXPECT_TRUE(IsHttpUrl(good)) << good;
  }
  for (const char* bad :
       {"", "example.net", "ftp://example.net/", "http://", "http://a b/", "file:///etc/passwd"}) {
    EXPECT_FALSE(IsHttpUrl(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarvelle
