// Cloudflare, DigitalOcean, Porkbun and Namecheap through the updater, against scripted HTTPS
// servers that answer as each service's documentation shows: every request as sent (method, path
// and query, login, body), what the target holds afterwards and the log line.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "2-notify/DdnsUpdater.h"
#include "2-notify/JsonAnswer.h"
#include "tests/notify/DdnsServiceFixture.h"

namespace tarvelle {
namespace {

using test::HttpTestServer;
using test::StoredTarget;

class DdnsRestServicesTest : public test::DdnsServiceFixture {};

// One scripted answer: a status and a body.
Json Answer(int status, const std::string& body) {
  return Json{{"status", status}, {"parts", Json::array({Json{{"text", body}}})}};
}

constexpr char kZoneId[] = "023e105f4ecef8ad9ca31a8372d0c353";
constexpr char kRecordId[] = "372e67954025e0ba6aaa6d586b9e0b59";
const std::string kZones = "/client/v4/zones";
const std::string kRecords = kZones + "/" + kZoneId + "/dns_records";

// Cloudflare's answers, shaped as its API documentation shows them.
std::string CloudflareOk(const std::string& result) {
  return R"({"success":true,"errors":[],"messages":[],"result":)" + result + "}";
}
std::string CloudflareError(int code, const std::string& message) {
  return R"({"success":false,"errors":[{"code":)" + std::to_string(code) + R"(,"message":")" +
         message + R"("}],"messages":[],"result":null})";
}
const std::string kCloudflareZone =
    CloudflareOk(R"([{"id":")" + std::string(kZoneId) +
                 R"(","name":"example.com","status":"active","paused":false,"type":"full"}])");
const std::string kCloudflareNoZone = CloudflareOk("[]");
constexpr char kOtherRecordId[] = "372e67954025e0ba6aaa6d586b9e0b60";
std::string CloudflareRecord(const std::string& type, const std::string& content,
                             const std::string& id = kRecordId) {
  return R"({"id":")" + id + R"(","zone_id":")" + kZoneId +
         R"(","zone_name":"example.com","name":"home.example.com","type":")" + type +
         R"(","content":")" + content + R"(","proxiable":true,"proxied":true,"ttl":3600})";
}

const std::string kDoRecords = "/v2/domains/example.com/records";
std::string DoRecords(const std::string& records) {
  return R"({"domain_records":[)" + records + R"(],"links":{},"meta":{"total":)" +
         (records.empty() ? "0" : "1") + "}}";
}
const std::string kDoRecord =
    R"({"id":3352896,"type":"A","name":"home","data":"198.51.100.4","priority":null,)"
    R"("port":null,"ttl":1800,"weight":null,"flags":null,"tag":null})";

const std::string kPorkbun = "/api/json/v3";
const std::string kPorkbunRecord =
    R"({"id":"106926659","name":"home.example.com","type":"A","content":"198.51.100.4",)"
    R"("ttl":"3600","prio":"0","notes":""})";

std::string NamecheapAnswer(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<interface-response>"
         "<Command>SETDNSHOST</Command><Language>eng</Language>" +
         inner + "<Done>true</Done><debug><![CDATA[]]></debug></interface-response>";
}
const std::string kNamecheapOk = NamecheapAnswer(
    "<IP>61.2.3.4</IP><ErrCount>0</ErrCount><errors /><ResponseCount>0</ResponseCount>"
    "<responses />");

DdnsTarget RestTarget(const std::string& service, std::vector<std::string> hosts,
                      const std::string& zone = "") {
  DdnsTarget target;
  target.name = "home";
  target.service = service;
  target.hosts = std::move(hosts);
  target.zone = zone;
  target.secret = service == "porkbun" ? "sk1_s\"cr&t" : "T0ken-s3cret_x";
  if (service == "porkbun")
    target.user = "pk1_key";
  return target;
}

// A request as the report shows it: method and target, the login, and any body with its type.
std::string Shown(const test::RecordedRequest& request) {
  std::string line = request.requestLine.substr(0, request.requestLine.rfind(' '));
  if (request.HasHeader("Authorization"))
    line += " [" + request.Header("Authorization") + "]";
  if (!request.body.empty())
    line += " " + request.Header("Content-Type") + " " + request.body;
  return line;
}

// What the store holds for "home": "v4 v6 stopped retry-seconds".
std::string Held(const SettingsStore& store) {
  std::optional<DdnsTarget> target = FindDdnsTarget(store.ReadAll(), "home");
  if (!target)
    return "gone";
  std::tm noon = test::At(0, 0);
  std::int64_t wait = target->retryAfter == 0 ? 0 : target->retryAfter - ::timegm(&noon);
  return (target->address.empty() ? "-" : target->address) + " " +
         (target->address6.empty() ? "-" : target->address6) + " " +
         (target->stopped.empty() ? "-" : target->stopped) + " " + std::to_string(wait);
}

struct Case {
  std::string what;
  DdnsTarget target;
  std::string v6;     // with it, "IPv6" is 1
  Json routes;        // "METHOD /path?query" -> answer
  std::string sent;   // the requests, a line each
  std::string after;  // Held() and the log line
};

TEST_F(DdnsRestServicesTest, EachServiceFindsChangesOrCreatesTheRecordsAndReadsItsRefusals) {
  const std::string bearer = "[Bearer T0ken-s3cret_x]";
  const std::string json = "application/json ";
  const std::string porkbunLogin = R"("apikey":"pk1_key")";
  const std::string porkbunSecret = R"("secretapikey":"sk1_s\"cr&t")";
  const std::vector<Case> cases = {
      {"cloudflare: the zone found a name up, the record changed (TTL and proxied kept)",
       RestTarget("cloudflare", {"home.example.com"}),
       "",
       {{"GET " + kZones + "?name=home.example.com", Answer(200, kCloudflareNoZone)},
        {"GET " + kZones + "?name=example.com", Answer(200, kCloudflareZone)},
        {"GET " + kRecords + "?type=A&name=home.example.com",
         Answer(200, CloudflareOk("[" + CloudflareRecord("A", "198.51.100.4") + "]"))},
        {"PATCH " + kRecords + "/" + kRecordId,
         Answer(200, CloudflareOk(CloudflareRecord("A", "61.2.3.4")))}},
       "GET " + kZones + "?name=home.example.com " + bearer + "\n" + "GET " + kZones +
           "?name=example.com " + bearer + "\n" + "GET " + kRecords +
           "?type=A&name=home.example.com " + bearer + "\n" + "PATCH " + kRecords + "/" +
           kRecordId + " " + bearer + " " + json + R"({"content":"61.2.3.4"})" + "\n",
       "61.2.3.4 - - 0 | 動態 DNS 'home' 已指向 61.2.3.4 (updated)"},
      {"cloudflare: the zone given, the A record created, the AAAA record already right",
       RestTarget("cloudflare", {"home.example.com"}, "example.com"),
       "2001:db8::5",
       {{"GET " + kZones + "?name=example.com", Answer(200, kCloudflareZone)},
        {"GET " + kRecords + "?type=A&name=home.example.com", Answer(200, CloudflareOk("[]"))},
        {"POST " + kRecords, Answer(200, CloudflareOk(CloudflareRecord("A", "61.2.3.4")))},
        {"GET " + kRecords + "?type=AAAA&name=home.example.com",
         Answer(200, CloudflareOk("[" + CloudflareRecord("AAAA", "2001:db8::5") + "]"))}},
       "GET " + kZones + "?name=example.com " + bearer + "\n" + "GET " + kRecords +
           "?type=A&name=home.example.com " + bearer + "\n" + "POST " + kRecords + " " + bearer +
           " " + json +
           R"({"content":"61.2.3.4","name":"home.example.com","proxied":false,"ttl":1,"type":"A"})" +
           "\n" + "GET " + kRecords + "?type=AAAA&name=home.example.com " + bearer + "\n",
       "61.2.3.4 2001:db8::5 - 0 | 動態 DNS 'home' 已指向 61.2.3.4 與 2001:db8::5 (created)"},
      {"cloudflare: a token refused, its message shown with its control characters made visible",
       RestTarget("cloudflare", {"home.example.com"}, "example.com"),
       "",
       {{"GET " + kZones + "?name=example.com",
         Answer(403, CloudflareError(9109, "Invalid access token\\u001b[31m"))}},
       "GET " + kZones + "?name=example.com " + bearer + "\n",
       "- - cloudflare 9109 0 | 動態 DNS 'home' 已停止更新：API 權杖無效，或沒有這個區域的 DNS "
       "權限 (Invalid access token\\x1b[31m) (服務回答 cloudflare "
       "9109)；修改這個目標的設定後才會再更新"},
      {"cloudflare: the rate limit",
       RestTarget("cloudflare", {"home.example.com"}, "example.com"),
       "",
       {{"*", Answer(429, CloudflareError(971,
                                          "Please wait and consider throttling your "
                                          "request speed"))}},
       "GET " + kZones + "?name=example.com " + bearer + "\n",
       "- - - 300 | 動態 DNS 'home' 更新失敗：服務回答 cloudflare 971，5 分鐘後再試"},
      {"cloudflare: the second host's zone is nowhere in the account",
       RestTarget("cloudflare", {"home.example.com", "www.example.net"}),
       "",
       {{"GET " + kZones + "?name=example.com", Answer(200, kCloudflareZone)},
        {"GET " + kRecords + "?type=A&name=home.example.com",
         Answer(200, CloudflareOk("[" + CloudflareRecord("A", "61.2.3.4") + "]"))},
        {"*", Answer(200, kCloudflareNoZone)}},
       "GET " + kZones + "?name=home.example.com " + bearer + "\n" + "GET " + kZones +
           "?name=example.com " + bearer + "\n" + "GET " + kRecords +
           "?type=A&name=home.example.com " + bearer + "\n" + "GET " + kZones +
           "?name=www.example.net " + bearer + "\n" + "GET " + kZones + "?name=example.net " +
           bearer + "\n",
       "- - nozone 0 | 動態 DNS 'home' 已停止更新：這個帳號找不到 www.example.net "
       "所屬的區域，或 API 權杖無權讀取它 (可用 --zone 指定) (服務對 www.example.net 回答 "
       "nozone)；修改這個目標的設定後才會再更新"},
      {"cloudflare: of a long name, only its eight shortest names are asked for",
       RestTarget("cloudflare", {"a.b.c.d.e.f.g.h.i.example.com"}),
       "",
       {{"*", Answer(200, kCloudflareNoZone)}},
       [&] {
         std::string sent;
         for (const char* name :
              {"c.d.e.f.g.h.i.example.com", "d.e.f.g.h.i.example.com", "e.f.g.h.i.example.com",
               "f.g.h.i.example.com", "g.h.i.example.com", "h.i.example.com", "i.example.com",
               "example.com"})
           sent += "GET " + kZones + "?name=" + name + " " + bearer + "\n";
         return sent;
       }(),
       "- - nozone 0 | 動態 DNS 'home' 已停止更新：這個帳號找不到 a.b.c.d.e.f.g.h.i.example.com "
       "所屬的區域，或 API 權杖無權讀取它 (可用 --zone 指定) (服務回答 "
       "nozone)；修改這個目標的設定後才會再更新"},
      {"cloudflare: of two zones of the name the active one; of two A records the stale one "
       "changed",
       RestTarget("cloudflare", {"home.example.com"}, "example.com"),
       "",
       {{"GET " + kZones + "?name=example.com",
         Answer(200, CloudflareOk(R"([{"id":"0000000000000000000000000000pend","name":)"
                                  R"("example.com","status":"pending"},{"id":")" +
                                  std::string(kZoneId) +
                                  R"(","name":"example.com","status":"active"}])"))},
        {"GET " + kRecords + "?type=A&name=home.example.com",
         Answer(200, CloudflareOk("[" + CloudflareRecord("A", "61.2.3.4") + "," +
                                  CloudflareRecord("A", "198.51.100.4", kOtherRecordId) + "]"))},
        {"PATCH " + kRecords + "/" + kOtherRecordId,
         Answer(200, CloudflareOk(CloudflareRecord("A", "61.2.3.4", kOtherRecordId)))}},
       "GET " + kZones + "?name=example.com " + bearer + "\n" + "GET " + kRecords +
           "?type=A&name=home.example.com " + bearer + "\n" + "PATCH " + kRecords + "/" +
           kOtherRecordId + " " + bearer + " " + json + R"({"content":"61.2.3.4"})" + "\n",
       "61.2.3.4 - - 0 | 動態 DNS 'home' 已指向 61.2.3.4 (updated)"},
      {"cloudflare: a 403 page that is not the API's says nothing of the token",
       RestTarget("cloudflare", {"home.example.com"}, "example.com"),
       "",
       {{"*", Answer(403, "<html><body>Blocked by the office firewall</body></html>")}},
       "GET " + kZones + "?name=example.com " + bearer + "\n",
       "- - - 300 | 動態 DNS 'home' 更新失敗：服務回答 <html><body>Blocked by the office "
       "firewall</body></html>，5 分鐘後再試"},
      {"digitalocean: the domain found a name up, the record changed",
       RestTarget("digitalocean", {"home.example.com"}),
       "",
       {{"GET /v2/domains/home.example.com",
         Answer(404, R"({"id":"not_found","message":"The resource you were accessing could )"
                     R"(not be found."})")},
        {"GET /v2/domains/example.com",
         Answer(200, R"({"domain":{"name":"example.com","ttl":1800,"zone_file":""}})")},
        {"GET " + kDoRecords + "?type=A&name=home.example.com", Answer(200, DoRecords(kDoRecord))},
        {"PATCH " + kDoRecords + "/3352896",
         Answer(200, R"({"domain_record":{"id":3352896,"type":"A","name":"home",)"
                     R"("data":"61.2.3.4","ttl":1800}})")}},
       "GET /v2/domains/home.example.com " + bearer + "\n" + "GET /v2/domains/example.com " +
           bearer + "\n" + "GET " + kDoRecords + "?type=A&name=home.example.com " + bearer + "\n" +
           "PATCH " + kDoRecords + "/3352896 " + bearer + " " + json +
           R"({"data":"61.2.3.4","type":"A"})" + "\n",
       "61.2.3.4 - - 0 | 動態 DNS 'home' 已指向 61.2.3.4 (updated)"},
      {"digitalocean: the domain itself, both records created",
       RestTarget("digitalocean", {"example.com"}, "example.com"),
       "2001:db8::5",
       {{"GET " + kDoRecords + "?type=A&name=example.com", Answer(200, DoRecords(""))},
        {"GET " + kDoRecords + "?type=AAAA&name=example.com", Answer(200, DoRecords(""))},
        {"POST " + kDoRecords,
         Answer(201, R"({"domain_record":{"id":28448433,"type":"A","name":"@"}})")}},
       "GET " + kDoRecords + "?type=A&name=example.com " + bearer + "\n" + "POST " + kDoRecords +
           " " + bearer + " " + json + R"({"data":"61.2.3.4","name":"@","ttl":300,"type":"A"})" +
           "\n" + "GET " + kDoRecords + "?type=AAAA&name=example.com " + bearer + "\n" + "POST " +
           kDoRecords + " " + bearer + " " + json +
           R"({"data":"2001:db8::5","name":"@","ttl":300,"type":"AAAA"})" + "\n",
       "61.2.3.4 2001:db8::5 - 0 | 動態 DNS 'home' 已指向 61.2.3.4 與 2001:db8::5 (created)"},
      {"digitalocean: a token refused",
       RestTarget("digitalocean", {"home.example.com"}, "example.com"),
       "",
       {{"*", Answer(401, R"({"id":"unauthorized","message":"Unable to authenticate you"})")}},
       "GET " + kDoRecords + "?type=A&name=home.example.com " + bearer + "\n",
       "- - digitalocean unauthorized 0 | 動態 DNS 'home' 已停止更新：API 權杖無效 (Unable to "
       "authenticate you) (服務回答 digitalocean unauthorized)；修改這個目標的設定後才會再更新"},
      {"digitalocean: a 401 page that is not the API's says nothing of the token",
       RestTarget("digitalocean", {"home.example.com"}, "example.com"),
       "",
       {{"*", Answer(401, "Proxy authentication required")}},
       "GET " + kDoRecords + "?type=A&name=home.example.com " + bearer + "\n",
       "- - - 300 | 動態 DNS 'home' 更新失敗：服務回答 Proxy authentication required，5 "
       "分鐘後再試"},
      {"digitalocean: the rate limit",
       RestTarget("digitalocean", {"home.example.com"}, "example.com"),
       "",
       {{"*", Answer(429, R"({"id":"too_many_requests","message":"API Rate limit exceeded."})")}},
       "GET " + kDoRecords + "?type=A&name=home.example.com " + bearer + "\n",
       "- - - 300 | 動態 DNS 'home' 更新失敗：服務回答 digitalocean too_many_requests，5 "
       "分鐘後再試"},
      {"porkbun: the domain found among the account's, the record changed with its own TTL",
       RestTarget("porkbun", {"home.example.com"}),
       "",
       {{"POST " + kPorkbun + "/domain/listAll",
         Answer(200, R"({"status":"SUCCESS","domains":[{"domain":"example.org","status":)"
                     R"("ACTIVE"},{"domain":"example.com","status":"ACTIVE"}]})")},
        {"POST " + kPorkbun + "/dns/retrieveByNameType/example.com/A/home",
         Answer(200, R"({"status":"SUCCESS","records":[)" + kPorkbunRecord + "]}")},
        {"POST " + kPorkbun + "/dns/editByNameType/example.com/A/home",
         Answer(200, R"({"status":"SUCCESS"})")}},
       "POST " + kPorkbun + "/domain/listAll " + json + "{" + porkbunLogin + "," + porkbunSecret +
           "}\n" + "POST " + kPorkbun + "/dns/retrieveByNameType/example.com/A/home " + json + "{" +
           porkbunLogin + "," + porkbunSecret + "}\n" + "POST " + kPorkbun +
           "/dns/editByNameType/example.com/A/home " + json + "{" + porkbunLogin +
           R"(,"content":"61.2.3.4",)" + porkbunSecret + R"(,"ttl":"3600"})" + "\n",
       "61.2.3.4 - - 0 | 動態 DNS 'home' 已指向 61.2.3.4 (updated)"},
      {"porkbun: the domain given, both records created with the shortest TTL",
       RestTarget("porkbun", {"home.example.com"}, "example.com"),
       "2001:db8::5",
       {{"*", Answer(200, R"({"status":"SUCCESS","records":[]})")},
        {"POST " + kPorkbun + "/dns/create/example.com",
         Answer(200, R"({"status":"SUCCESS","id":106926652})")}},
       "POST " + kPorkbun + "/dns/retrieveByNameType/example.com/A/home " + json + "{" +
           porkbunLogin + "," + porkbunSecret + "}\n" + "POST " + kPorkbun +
           "/dns/create/example.com " + json + "{" + porkbunLogin +
           R"(,"content":"61.2.3.4","name":"home",)" + porkbunSecret +
           R"(,"ttl":"600","type":"A"})" + "\n" + "POST " + kPorkbun +
           "/dns/retrieveByNameType/example.com/AAAA/home " + json + "{" + porkbunLogin + "," +
           porkbunSecret + "}\n" + "POST " + kPorkbun + "/dns/create/example.com " + json + "{" +
           porkbunLogin + R"(,"content":"2001:db8::5","name":"home",)" + porkbunSecret +
           R"(,"ttl":"600","type":"AAAA"})" + "\n",
       "61.2.3.4 2001:db8::5 - 0 | 動態 DNS 'home' 已指向 61.2.3.4 與 2001:db8::5 (created)"},
      {"porkbun: the keys refused",
       RestTarget("porkbun", {"home.example.com"}, "example.com"),
       "",
       {{"*", Answer(400, R"x({"status":"ERROR","message":"Invalid API key. (002)"})x")}},
       "POST " + kPorkbun + "/dns/retrieveByNameType/example.com/A/home " + json + "{" +
           porkbunLogin + "," + porkbunSecret + "}\n",
       "- - porkbun ERROR 0 | 動態 DNS 'home' 已停止更新：Porkbun 拒絕了這個要求 (Invalid API "
       "key. (002)) (服務回答 porkbun ERROR)；修改這個目標的設定後才會再更新"},
      {"porkbun: the service busy",
       RestTarget("porkbun", {"home.example.com"}, "example.com"),
       "",
       {{"*", Answer(503, "<html><body>503 Service Unavailable</body></html>")}},
       "POST " + kPorkbun + "/dns/retrieveByNameType/example.com/A/home " + json + "{" +
           porkbunLogin + "," + porkbunSecret + "}\n",
       "- - - 300 | 動態 DNS 'home' 更新失敗：服務回答 HTTP 503，5 分鐘後再試"},
      {"namecheap: a host and the domain itself, IPv4 alone",
       RestTarget("namecheap", {"home.example.com", "example.com"}, "example.com"),
       "2001:db8::5",
       {{"*", Answer(200, kNamecheapOk)}},
       "GET /update?host=home&domain=example.com&password=T0ken-s3cret_x&ip=61.2.3.4\n"
       "GET /update?host=@&domain=example.com&password=T0ken-s3cret_x&ip=61.2.3.4\n",
       "61.2.3.4 - - 0 | 動態 DNS 'home' 已指向 61.2.3.4 (ErrCount 0)"},
      {"namecheap: the password refused",
       RestTarget("namecheap", {"home.example.com"}, "example.com"),
       "",
       {{"*", Answer(200, NamecheapAnswer(
                              "<ErrCount>1</ErrCount><errors><Err1>Passwords do not match</Err1>"
                              "</errors><ResponseCount>1</ResponseCount><responses><response>"
                              "<Description>Passwords do not match</Description>"
                              "<ResponseNumber>304156</ResponseNumber></response></responses>"))}},
       "GET /update?host=home&domain=example.com&password=T0ken-s3cret_x&ip=61.2.3.4\n",
       "- - ErrCount 1 0 | 動態 DNS 'home' 已停止更新：Namecheap 拒絕了更新：Passwords do not "
       "match (服務回答 ErrCount 1)；修改這個目標的設定後才會再更新"},
      {"namecheap: the service down",
       RestTarget("namecheap", {"home.example.com"}, "example.com"),
       "",
       {{"*", Answer(502, "<html>Bad Gateway</html>")}},
       "GET /update?host=home&domain=example.com&password=T0ken-s3cret_x&ip=61.2.3.4\n",
       "- - - 300 | 動態 DNS 'home' 更新失敗：服務回答 HTTP 502，5 分鐘後再試"},
  };
  std::string out = InNamespace("{}", good_, [&](HttpTestServer& server) {
    std::string report;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      server.SetRoutes(c.routes.dump());
      StoredTarget target(dir_.File("case" + std::to_string(i) + ".reg"), c.target);
      auto& [store, settings, clock, log, pump] = target;
      settings.ipv6 = c.v6.empty() ? 0 : 1;
      std::size_t before = server.Requests().size();
      DdnsUpdater(store, settings, log, pump, clock).UpdateDnsTargets("61.2.3.4", c.v6);
      std::vector<test::RecordedRequest> requests = server.Requests();
      report += c.what + "\n";
      for (std::size_t r = before; r < requests.size(); ++r)
        report += Shown(requests[r]) + "\n";
      std::vector<std::string> lines = test::LogMessages(log);
      report += Held(store) + " | " + (lines.size() == 1 ? lines[0] : "(lines)") + "\n";
    }
    return report;
  });
  std::string expected;
  for (const Case& c : cases)
    expected += c.what + "\n" + c.sent + c.after + "\n";
  EXPECT_EQ(out, expected);
}

// A record that holds the address already is read and left alone: nothing is written.
TEST_F(DdnsRestServicesTest, ARecordHoldingTheAddressIsNotWritten) {
  Json routes = {{"GET " + kZones + "?name=home.example.com", Answer(200, kCloudflareNoZone)},
                 {"GET " + kZones + "?name=example.com", Answer(200, kCloudflareZone)},
                 {"*", Answer(200, CloudflareOk("[" + CloudflareRecord("A", "61.2.3.4") + "]"))}};
  std::string out = InNamespace(routes.dump(), good_, [&](HttpTestServer& server) {
    StoredTarget target(dir_.File("held.reg"), RestTarget("cloudflare", {"home.example.com"}));
    auto& [store, settings, clock, log, pump] = target;
    DdnsUpdater(store, settings, log, pump, clock).UpdateDnsTargets("61.2.3.4", "");
    std::string report;
    for (const test::RecordedRequest& request : server.Requests())
      report += request.requestLine.substr(0, request.requestLine.find(' ')) + " ";
    return report + Held(store);
  });
  EXPECT_EQ(out, "GET GET GET 61.2.3.4 - - 0");
}

}  // namespace
}  // namespace tarvelle
