#include "2-notify/OnlinePublisher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "1-core/PollEventPump.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::HttpTestServer;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

const std::string kFailed = "Tarvelle 網站資料更新失敗！";
const std::string kDone = "Tarvelle 網站資料更新完畢！";

class OnlinePublisherTest : public ::testing::Test {
 protected:
  void Publish(const std::string& baseUrl, const std::string& address) {
    PublishingService service{baseUrl, {}};
    service.limits.total = 400ms;
    OnlinePublisher(settings_, log_, pump_, service).PublishAddressOnline(address);
  }

  Lines Messages() const { return test::LogMessages(log_); }

  FixedClock clock_{std::tm{}, std::tm{}};
  ActivityLog log_{clock_};
  PollEventPump pump_;
  AppSettings settings_;
};

TEST_F(OnlinePublisherTest, PostsTheAddressUnderTheAccount) {
  HttpTestServer server(R"({"*": {"parts": [{"text": "ok"}]}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  settings_.updateMail = "someone@example.com";
  Publish("http://127.0.0.1:" + std::to_string(server.Port()), "61.2.3.4");

  EXPECT_EQ(Messages(), (Lines{kDone}));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "POST /someone@example.com/61.2.3.4.aspx HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body, "<RequestStockPrice Symbol=''/>");
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
}

TEST_F(OnlinePublisherTest, AccountGoesIntoThePathUnescaped) {
  HttpTestServer server(R"({"*": {"parts": []}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  settings_.updateMail = "team/a b";
  Publish("http://127.0.0.1:" + std::to_string(server.Port()), "61.2.3.4");
  EXPECT_EQ(Messages(), (Lines{kDone}));
  ASSERT_EQ(server.Requests().size(), 1u);
  // The slash stays; the space, which no request line can carry, is sent as %20.
  EXPECT_EQ(server.Requests()[0].requestLine, "POST /team/a%20b/61.2.3.4.aspx HTTP/1.1");
  EXPECT_EQ(PublishingUrl("http://h", "x\ty\x7f", "1.2.3.4"), "http://h/x%09y%7F/1.2.3.4.aspx");
  EXPECT_EQ(PublishingUrl("http://h", "a#b?c", "1.2.3.4"), "http://h/a%23b%3Fc/1.2.3.4.aspx");
}

TEST_F(OnlinePublisherTest, AnyResponseCompletesAndOnlyNetworkErrorsFail) {
  HttpTestServer server(R"({"/silent/61.2.3.4.aspx": {"silent": true},
                            "*": {"status": 500, "parts": [{"text": "error"}]}})");
  ASSERT_TRUE(server.Started()) << server.Output();
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  struct Row {
    const char* name;
    std::string base;
    std::string account;
    Lines lines;
  };
  const Row rows[] = {
      {"status 500", base, "a@b.c", {kDone}},
      {"connection refused",
       "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()),
       "a@b.c",
       {kFailed, kDone}},
      {"no answer within the limit", base, "silent", {kFailed, kDone}},
      {"unusable url", "nonsense", "a@b.c", {kFailed, kDone}},
  };
  for (const Row& row : rows) {
    log_.Clear();
    settings_.updateMail = row.account;
    Publish(row.base, "61.2.3.4");
    EXPECT_EQ(Messages(), row.lines) << row.name;
  }
}

}  // namespace
}  // namespace tarvelle
