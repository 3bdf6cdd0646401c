// The REST services' and Namecheap's rows apart from any network: the targets they take, the
// addresses they are sent, and how the answers that no scripted exchange shows are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "2-notify/DdnsRestApi.h"
#include "2-notify/DdnsServices.h"
#include "2-notify/JsonAnswer.h"
#include "2-notify/NamecheapUpdate.h"

namespace tarvelle {
namespace {

DdnsTarget Stored(const std::string& service) {
  DdnsTarget target;
  target.name = "home";
  target.service = service;
  target.hosts = {"home.example.com"};
  target.secret = "T0ken";
  return target;
}

TEST(DdnsApiRows, EachRowTakesTheTargetsItsServiceCanUse) {
  struct Case {
    std::string service;
    std::string zone, user, secret;
    std::int64_t ttl;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"cloudflare", "", "", "T0ken", 0, ""},
      {"cloudflare", "example.com", "", "T0ken", 60, ""},
      {"cloudflare", "", "", "T0ken", 30, "the TTL (--ttl) of cloudflare is 60 to 86400 seconds"},
      {"cloudflare", "example.org", "", "T0ken", 0,
       "the host home.example.com is not in the zone example.org"},
      {"cloudflare", "", "", "T0k en", 0,
       "the API token (read from standard input) may hold no spaces, control characters or "
       "non-ASCII letters"},
      {"digitalocean", "", "", "T0ken\r\nX-Other: 1", 0,
       "the API token (read from standard input) may hold no spaces, control characters or "
       "non-ASCII letters"},
      {"digitalocean", "", "", "T0ken", 30, ""},
      {"namecheap", "", "", "p w", 0,
       "the service namecheap needs --zone (the domain the hosts belong to)"},
      {"namecheap", "example.com", "", "p w&x", 0, ""},
      {"namecheap", "example.com", "", "p", 600, "the service namecheap takes no --ttl"},
      {"porkbun", "", "", "sk1_x", 0, "the service porkbun needs a login (--user)"},
      {"porkbun", "", "pk1_x", "sk1 \"x", 0, ""},
      {"porkbun", "", "pk1_x", "sk1_x", 300, "the TTL (--ttl) of porkbun is 600 to 86400 seconds"},
  };
  for (const Case& c : cases) {
    DdnsTarget target = Stored(c.service);
    target.zone = c.zone;
    target.user = c.user;
    target.secret = c.secret;
    target.ttl = c.ttl;
    EXPECT_EQ(DdnsTargetProblem(target), c.problem) << c.service << " " << c.secret;
  }
  // The TTL of a record created where the target names none.
  const std::pair<const char*, std::int64_t> defaults[] = {
      {"cloudflare", 1}, {"digitalocean", 300}, {"porkbun", 600}};
  for (const auto& [service, ttl] : defaults)
    EXPECT_EQ(DdnsTtl(*FindDdnsService(service), Stored(service)), ttl) << service;
}

// The REST services set the A and the AAAA record apart, either alone; Namecheap's dynamic-DNS
// GET keeps no AAAA record, so it is never sent the IPv6 address.
TEST(DdnsApiRows, TheIpv6AddressGoesToItsOwnRecordButNeverToNamecheap) {
  for (const char* service : {"cloudflare", "digitalocean", "porkbun", "namecheap"}) {
    DdnsTarget target = Stored(service);
    target.zone = "example.com";
    DdnsAddresses both = DdnsSendable(target, "61.2.3.4", "2001:db8::5", true);
    DdnsAddresses alone = DdnsSendable(target, "", "2001:db8::5", true);
    bool namecheap = std::string(service) == "namecheap";
    EXPECT_EQ(both.v6, namecheap ? "" : "2001:db8::5") << service;
    EXPECT_EQ(alone.v6, namecheap ? "" : "2001:db8::5") << service;
    EXPECT_EQ(DdnsRequestsFor(target, both).size(), 1u) << service;
    EXPECT_TRUE(DdnsKeepsUnsent(target, alone)) << service;
  }
}

// Answers the scripted services do not show: read strictly, success only where the service says
// so, a refusal only where it refuses.
TEST(DdnsApiAnswers, AnAnswerIsSuccessOnlyWhereTheServiceSaysSo) {
  struct Case {
    std::string service;
    long status;
    std::string body;
    std::string verdict;  // "ok", or "retry|stop ANSWER [REASON]"
  };
  const std::vector<Case> cases = {
      {"cloudflare", 200, R"({"success":true,"result":[]})", "ok"},
      {"cloudflare", 200, R"({"result":[]})", "retry {\"result\":[]}"},
      {"cloudflare", 200, R"({"success":"true","result":[]})",
       "retry {\"success\":\"true\",\"result\":[]}"},
      {"cloudflare", 400,
       R"({"success":false,"errors":[{"code":9005,"message":"Content for A record is invalid."}]})",
       "stop cloudflare 9005 Cloudflare 拒絕了這個要求 (Content for A record is invalid.)"},
      {"cloudflare", 400,
       R"({"success":false,"errors":[{"code":10000,"message":"Authentication error"}]})",
       "stop cloudflare 10000 API 權杖無效，或沒有這個區域的 DNS 權限 (Authentication error)"},
      {"cloudflare", 502, "<html>\r\nbad gateway", "retry HTTP 502"},
      {"cloudflare", 404, "<html>not here</html>", "retry <html>not here</html>"},
      {"digitalocean", 200, "", "retry HTTP 200"},
      {"digitalocean", 403, R"({"id":"forbidden","message":"You are not authorized."})",
       "stop digitalocean forbidden API 權杖沒有修改網域紀錄的權限 (You are not authorized.)"},
      {"digitalocean", 422,
       R"({"id":"unprocessable_entity","message":"Data needs to be an IPv4 address."})",
       "stop digitalocean unprocessable_entity DigitalOcean 拒絕了這個要求 (Data needs to be an "
       "IPv4 address.)"},
      {"porkbun", 200, R"({"status":"ERROR","message":"Domain is not opted in to API access."})",
       "stop porkbun ERROR Porkbun 拒絕了這個要求 (Domain is not opted in to API access.)"},
      {"porkbun", 200, R"({"status":"success"})", "retry {\"status\":\"success\"}"},
      {"porkbun", 429, R"({"status":"ERROR","message":"Rate limit"})", "retry HTTP 429"},
  };
  for (const Case& c : cases) {
    HttpResponse response;
    response.completed = true;
    response.status = c.status;
    response.body = c.body;
    Json document;
    std::optional<DdnsAnswer> answer = ReadRestAnswer(c.service, response, document);
    std::string got = "ok";
    if (answer) {
      got = (answer->verdict == DdnsVerdict::Stopped ? "stop " : "retry ") + answer->answer;
      if (!answer->reason.empty())
        got += " " + answer->reason;
    }
    EXPECT_EQ(got, c.verdict) << c.service << " " << c.status << " " << c.body;
  }
}

TEST(DdnsApiAnswers, NamecheapsAnswerIsReadByItsCountAndItsFirstError) {
  struct Case {
    long status;
    std::string body;
    std::string verdict;
  };
  const std::vector<Case> cases = {
      {200, "<interface-response><ErrCount>0</ErrCount></interface-response>", "ok ErrCount 0"},
      {200, "<ErrCount> 2 </ErrCount><errors><Err1>Domain name &amp; &lt;host&gt; not found</Err1>",
       "stop ErrCount 2 Namecheap 拒絕了更新：Domain name & <host> not found"},
      {200, "<ErrCount>1</ErrCount>", "stop ErrCount 1 Namecheap 拒絕了更新"},
      {200, "<ErrCount>0x</ErrCount>", "retry <ErrCount>0x</ErrCount>"},
      {200, "<ErrCount>0", "retry <ErrCount>0"},
      {200, "", "retry HTTP 200"},
      {503, "<ErrCount>0</ErrCount>", "retry HTTP 503"},
  };
  for (const Case& c : cases) {
    HttpResponse response;
    response.completed = true;
    response.status = c.status;
    response.body = c.body;
    DdnsAnswer answer = ReadNamecheapAnswer(response);
    std::string got = answer.verdict == DdnsVerdict::Accepted  ? "ok "
                      : answer.verdict == DdnsVerdict::Stopped ? "stop "
                                                               : "retry ";
    got += answer.answer + (answer.reason.empty() ? "" : " " + answer.reason);
    EXPECT_EQ(got, c.verdict) << c.body;
  }
}

// What a server wrote reaches a log line as one line of bounded length: control characters shown,
// and a cut never through a UTF-8 character or an escape.
TEST(DdnsApiAnswers, ServerTextIsShownOnOneBoundedLine) {
  EXPECT_EQ(ShownServerText("a\r\nb\tc\x1b[31m\x7f"), "a  b c\\x1b[31m\\x7f");
  EXPECT_EQ(ShownServerText("abc\x01", 5), "abc");
  EXPECT_EQ(ShownServerText("ab中文", 6), "ab中");
  EXPECT_EQ(ShownServerText("ab中文", 7), "ab中");
  EXPECT_EQ(ShownServerText("ab中文", 8), "ab中文");
  EXPECT_EQ(ShownServerText(std::string(1000, 'x')).size(), 200u);
}

}  // namespace
}  // namespace tarvelle
