#include "2-notify/DdnsRestApi.h"

#include <algorithm>
#include <array>
#include <utility>

#include "1-core/AsciiText.h"
#include "2-notify/DnsName.h"

namespace tarvelle {
namespace {

// The zones a host may belong to, longest first: the host itself and each name above it down to
// two labels (a zone is never a top-level domain alone), of a long name only the shortest ones,
// so that it costs a bounded number of requests.
constexpr std::size_t kMostZoneCandidates = 8;

std::vector<std::string> ZoneCandidates(std::string_view host) {
  host = WithoutFinalDot(host);
  std::vector<std::string> out;
  while (host.find('.') != std::string_view::npos) {
    out.emplace_back(host);
    host.remove_prefix(host.find('.') + 1);
  }
  if (out.size() > kMostZoneCandidates)
    out.erase(out.begin(), out.end() - kMostZoneCandidates);
  return out;
}

std::string Status(const HttpResponse& response) {
  return "HTTP " + std::to_string(response.status);
}

bool Success(const HttpResponse& response) {
  return response.status >= 200 && response.status < 300;
}

// Busy, or down for a while: a later try may well succeed.
bool Busy(const HttpResponse& response) {
  return response.status == 429 || response.status == 408 || response.status >= 500;
}

// The service's message, shown after the words of the reason.
std::string WithMessage(std::string words, const std::string& message) {
  if (message.empty())
    return words;
  return words + " (" + ShownServerText(message) + ")";
}

// Cloudflare: {"success": bool, "errors": [{"code": N, "message": "..."}], "result": ...}.
std::optional<DdnsAnswer> ReadCloudflare(const HttpResponse& response, const Json& document) {
  const Json* success = JsonMember(document, "success");
  if (Success(response) && success != nullptr && success->is_boolean() && success->get<bool>())
    return std::nullopt;
  std::string code, message;
  if (const Json* errors = JsonMember(document, "errors");
      errors != nullptr && errors->is_array() && !errors->empty()) {
    code = JsonText(errors->front(), "code");
    message = JsonText(errors->front(), "message");
  }
  const std::string answer =
      code.empty() ? Status(response) : "cloudflare " + ShownServerText(code, 40);
  // 971: "please wait and consider throttling your request speed".
  if (Busy(response) || code == "971")
    return DdnsRetry(answer);
  // Not the API's own answer (a firewall's or a proxy's page between): it says nothing of the
  // token, and passes.
  if (success == nullptr)
    return DdnsRetry(ShownFirstLine(response));
  // 10000: authentication error; 9109: invalid access token; 9103, 6003, 6111: a login header
  // the service cannot read.
  constexpr std::array<std::string_view, 5> kLoginCodes{"10000", "9109", "9103", "6003", "6111"};
  if (response.status == 401 || response.status == 403 ||
      std::find(kLoginCodes.begin(), kLoginCodes.end(), code) != kLoginCodes.end()) {
    return DdnsStop(answer, WithMessage("API 權杖無效，或沒有這個區域的 DNS 權限", message));
  }
  if (response.status >= 400 && success != nullptr)
    return DdnsStop(answer, WithMessage("Cloudflare 拒絕了這個要求", message));
  return DdnsRetry(code.empty() ? ShownFirstLine(response) : answer);
}

// DigitalOcean: a success status with the document; else {"id": "...", "message": "..."}.
std::optional<DdnsAnswer> ReadDigitalOcean(const HttpResponse& response, const Json& document) {
  if (Success(response) && !document.is_discarded())
    return std::nullopt;
  const std::string id = JsonText(document, "id");
  const std::string message = JsonText(document, "message");
  const std::string answer =
      id.empty() ? Status(response) : "digitalocean " + ShownServerText(id, 40);
  if (Busy(response))
    return DdnsRetry(answer);
  // Not the API's own answer (its errors carry an "id"): a firewall's or a proxy's page between
  // says nothing of the token or the domain, and passes.
  if (id.empty())
    return DdnsRetry(ShownFirstLine(response));
  switch (response.status) {
    case 401:
      return DdnsStop(answer, WithMessage("API 權杖無效", message));
    case 403:
      return DdnsStop(answer, WithMessage("API 權杖沒有修改網域紀錄的權限", message));
    case 404:
      return DdnsStop(answer, WithMessage("網域不在這個帳號中", message));
    default:
      break;
  }
  if (response.status >= 400)
    return DdnsStop(answer, WithMessage("DigitalOcean 拒絕了這個要求", message));
  return DdnsRetry(answer);
}

// Porkbun: {"status": "SUCCESS", ...} or {"status": "ERROR", "message": "..."}.
std::optional<DdnsAnswer> ReadPorkbun(const HttpResponse& response, const Json& document) {
  const std::string status = JsonText(document, "status");
  if (Success(response) && status == "SUCCESS")
    return std::nullopt;
  if (Busy(response))
    return DdnsRetry(Status(response));
  if (status == "ERROR") {
    return DdnsStop("porkbun ERROR",
                    WithMessage("Porkbun 拒絕了這個要求", JsonText(document, "message")));
  }
  return DdnsRetry(ShownFirstLine(response));
}

// One REST service: its API's address, its login, how its answers are read, and its requests.
struct Call;
struct RestApi {
  std::string_view name;
  std::string_view base;  // the API's address; each request's path follows it
  std::optional<DdnsAnswer> (*read)(const HttpResponse&, const Json&);
  bool bodyLogin;  // the login is two members of a JSON body (Porkbun), not a bearer token
  // The host's zone as the service's other requests name it (an id, or the domain), or an answer
  // that ends the try.
  std::string (*zone)(Call&, std::string_view host);
  // The host's records of `type` (A, AAAA).
  std::optional<std::vector<RestRecord>> (*find)(Call&, const std::string& zone,
                                                 std::string_view host, std::string_view type);
  // Changes the record to hold `address`; false when the try ends.
  bool (*change)(Call&, const std::string& zone, std::string_view host, std::string_view type,
                 const RestRecord& record, std::string_view address);
  // One change sets every record of the host and type (Porkbun's editByNameType); elsewhere each
  // record is changed by its id.
  bool changesAll;
  // Creates the host's record of `type` holding `address`, with `ttl`.
  bool (*create)(Call&, const std::string& zone, std::string_view host, std::string_view type,
                 std::string_view address, std::int64_t ttl);
};

// The answer read as `api` writes it: nothing for success (its document in `document`), else the
// answer that ends the try.
std::optional<DdnsAnswer> ReadWith(const RestApi& api, const HttpResponse& response,
                                   Json& document) {
  document = response.body.empty() ? Json(Json::value_t::discarded) : ReadJson(response.body);
  if (!response.completed) {
    return DdnsUnreachable(response.error);
  }
  return api.read(response, document);
}

// One try's requests to one service: each is sent with the login, its answer read, and the
// first that fails kept as the try's answer.
struct Call {
  const DdnsExchangeContext& context;
  const RestApi& api;
  std::optional<DdnsAnswer> failure;

  // The request to `path` (after the API's address): a GET without a body, else `method` with
  // the JSON body. The raw answer, for the requests that read a status themselves.
  HttpResponse Send(std::string_view method, const std::string& path, Json body = nullptr) {
    HttpRequest request;
    request.url = std::string(api.base) + path;
    if (api.bodyLogin) {
      body["apikey"] = context.target.user;
      body["secretapikey"] = context.target.secret;
    } else {
      request.headers.push_back("Authorization: Bearer " + context.target.secret);
    }
    if (!body.is_null()) {
      request.headers.emplace_back("Content-Type: application/json");
      request.body = JsonBody(body);
      if (method == "POST")
        request.post = true;
      else
        request.method = std::string(method);
    }
    return context.send(std::move(request));
  }

  // The answer read as the service writes it: its document, or nothing once the try has ended.
  std::optional<Json> Read(const HttpResponse& response) {
    Json document;
    if (std::optional<DdnsAnswer> refused = ReadWith(api, response, document)) {
      failure = std::move(refused);
      return std::nullopt;
    }
    return document;
  }

  std::optional<Json> Exchange(std::string_view method, const std::string& path,
                               Json body = nullptr) {
    return Read(Send(method, path, std::move(body)));
  }
};

std::string Escaped(std::string_view text) {
  return UrlEscape(text);
}

// The zone the target names, or the first of the host's candidates that `probe` finds.
std::string FindZone(Call& call, std::string_view host,
                     std::string (*probe)(Call&, const std::string& candidate)) {
  if (!call.context.target.zone.empty()) {
    std::string zone = probe(call, std::string(WithoutFinalDot(call.context.target.zone)));
    if (zone.empty() && !call.failure) {
      call.failure = DdnsStop(
          "nozone", "這個帳號找不到區域 " + call.context.target.zone + "，或 API 權杖無權讀取它");
    }
    return zone;
  }
  for (const std::string& candidate : ZoneCandidates(host)) {
    std::string zone = probe(call, candidate);
    if (!zone.empty() || call.failure)
      return zone;
  }
  call.failure = DdnsStop("nozone", "這個帳號找不到 " + std::string(host) +
                                        " 所屬的區域，或 API 權杖無權讀取它 (可用 --zone 指定)");
  return {};
}

// --- Cloudflare ---------------------------------------------------------------------------------
// Follows "Cloudflare API: DNS Records for a Zone" (https://developers.cloudflare.com/api/
// resources/dns/subresources/records/) and "Zones: List Zones" (https://developers.cloudflare.com/
// api/resources/zones/methods/list/), v4 at https://api.cloudflare.com/client/v4 with an API
// token (Authorization: Bearer). A record is changed with PATCH and its content alone, so its TTL
// and "proxied" flag stay as they are; one created is not proxied, with the target's TTL (1 is
// Cloudflare's "automatic").

std::string CloudflareZoneProbe(Call& call, const std::string& candidate) {
  std::optional<Json> answer = call.Exchange("GET", "/zones?name=" + Escaped(candidate));
  return answer ? ReadRestZone("cloudflare", *answer, candidate) : std::string();
}

std::string CloudflareZone(Call& call, std::string_view host) {
  return FindZone(call, host, CloudflareZoneProbe);
}

std::optional<std::vector<RestRecord>> CloudflareFind(Call& call, const std::string& zone,
                                                      std::string_view host,
                                                      std::string_view type) {
  std::optional<Json> answer =
      call.Exchange("GET", "/zones/" + Escaped(zone) + "/dns_records?type=" + std::string(type) +
                               "&name=" + Escaped(WithoutFinalDot(host)));
  if (!answer)
    return std::nullopt;
  return ReadRestRecords("cloudflare", *answer);
}

bool CloudflareChange(Call& call, const std::string& zone, std::string_view, std::string_view,
                      const RestRecord& record, std::string_view address) {
  return call
      .Exchange("PATCH", "/zones/" + Escaped(zone) + "/dns_records/" + Escaped(record.id),
                Json{{"content", address}})
      .has_value();
}

bool CloudflareCreate(Call& call, const std::string& zone, std::string_view host,
                      std::string_view type, std::string_view address, std::int64_t ttl) {
  Json body = {{"type", type},
               {"name", WithoutFinalDot(host)},
               {"content", address},
               {"ttl", ttl},
               {"proxied", false}};
  return call.Exchange("POST", "/zones/" + Escaped(zone) + "/dns_records", std::move(body))
      .has_value();
}

// --- DigitalOcean -------------------------------------------------------------------------------
// Follows "DigitalOcean API: Domain Records" (https://docs.digitalocean.com/reference/api/
// digitalocean/#tag/Domain-Records) and "Domains: Retrieve an Existing Domain", at
// https://api.digitalocean.com/v2 with a personal access token (Authorization: Bearer). The
// listing is filtered by type and the full name; a record is named within its domain ("@" for the
// domain itself); a change is a PATCH of its type and data, which keeps its TTL.

std::string DigitalOceanZoneProbe(Call& call, const std::string& candidate) {
  HttpResponse response = call.Send("GET", "/domains/" + Escaped(candidate));
  if (response.completed && response.status == 404)
    return {};  // not a domain of this account: the next name up may be
  return call.Read(response) ? candidate : std::string();
}

std::string DigitalOceanZone(Call& call, std::string_view host) {
  if (!call.context.target.zone.empty())
    return std::string(WithoutFinalDot(call.context.target.zone));  // a 404 later says it is not
  return FindZone(call, host, DigitalOceanZoneProbe);
}

std::optional<std::vector<RestRecord>> DigitalOceanFind(Call& call, const std::string& zone,
                                                        std::string_view host,
                                                        std::string_view type) {
  std::optional<Json> answer =
      call.Exchange("GET", "/domains/" + Escaped(zone) + "/records?type=" + std::string(type) +
                               "&name=" + Escaped(WithoutFinalDot(host)));
  if (!answer)
    return std::nullopt;
  return ReadRestRecords("digitalocean", *answer);
}

bool DigitalOceanChange(Call& call, const std::string& zone, std::string_view,
                        std::string_view type, const RestRecord& record, std::string_view address) {
  return call
      .Exchange("PATCH", "/domains/" + Escaped(zone) + "/records/" + Escaped(record.id),
                Json{{"type", type}, {"data", address}})
      .has_value();
}

bool DigitalOceanCreate(Call& call, const std::string& zone, std::string_view host,
                        std::string_view type, std::string_view address, std::int64_t ttl) {
  std::string name = RelativeDnsName(host, zone);
  Json body = {{"type", type},
               {"name", name.empty() ? std::string("@") : name},
               {"data", address},
               {"ttl", ttl}};
  return call.Exchange("POST", "/domains/" + Escaped(zone) + "/records", std::move(body))
      .has_value();
}

// --- Porkbun ------------------------------------------------------------------------------------
// Follows "Porkbun API v3 — DNS" (https://porkbun.com/llms/dns; https://porkbun.com/api/json/v3/
// documentation), at https://api.porkbun.com/api/json/v3: every request a POST whose JSON body
// carries "apikey" (the target's --user) and "secretapikey" (its secret). The domain is --zone,
// else the longest of the account's domains (/domain/listAll, its first page: 1000 domains) that
// holds the host; records are named within it (empty for the domain itself). A change sends the
// record's own TTL back, so it stays as it is; Porkbun's shortest TTL is 600 seconds, and TTLs
// are written as text, as its examples write them.

std::string PorkbunZone(Call& call, std::string_view host) {
  if (!call.context.target.zone.empty())
    return std::string(WithoutFinalDot(call.context.target.zone));
  std::optional<Json> answer = call.Exchange("POST", "/domain/listAll", Json::object());
  if (!answer)
    return {};
  std::string zone = ReadRestZone("porkbun", *answer, host);
  if (zone.empty()) {
    call.failure = DdnsStop(
        "nozone", "這個帳號找不到 " + std::string(host) + " 所屬的網域 (可用 --zone 指定)");
  }
  return zone;
}

std::string PorkbunPath(std::string_view action, const std::string& zone, std::string_view host,
                        std::string_view type) {
  std::string path = "/dns/" + std::string(action) + "/" + Escaped(zone) + "/" + std::string(type);
  if (std::string name = RelativeDnsName(host, zone); !name.empty())
    path += "/" + Escaped(name);
  return path;
}

std::optional<std::vector<RestRecord>> PorkbunFind(Call& call, const std::string& zone,
                                                   std::string_view host, std::string_view type) {
  std::optional<Json> answer =
      call.Exchange("POST", PorkbunPath("retrieveByNameType", zone, host, type), Json::object());
  if (!answer)
    return std::nullopt;
  return ReadRestRecords("porkbun", *answer);
}

bool PorkbunChange(Call& call, const std::string& zone, std::string_view host,
                   std::string_view type, const RestRecord& record, std::string_view address) {
  Json body = {{"content", address}};
  if (!record.ttl.empty())
    body["ttl"] = record.ttl;
  return call.Exchange("POST", PorkbunPath("editByNameType", zone, host, type), std::move(body))
      .has_value();
}

bool PorkbunCreate(Call& call, const std::string& zone, std::string_view host,
                   std::string_view type, std::string_view address, std::int64_t ttl) {
  Json body = {{"name", RelativeDnsName(host, zone)},
               {"type", type},
               {"content", address},
               {"ttl", std::to_string(ttl)}};
  return call.Exchange("POST", "/dns/create/" + Escaped(zone), std::move(body)).has_value();
}

constexpr RestApi kCloudflare{.name = "cloudflare",
                              .base = "https://api.cloudflare.com/client/v4",
                              .read = ReadCloudflare,
                              .bodyLogin = false,
                              .zone = CloudflareZone,
                              .find = CloudflareFind,
                              .change = CloudflareChange,
                              .changesAll = false,
                              .create = CloudflareCreate};
constexpr RestApi kDigitalOcean{.name = "digitalocean",
                                .base = "https://api.digitalocean.com/v2",
                                .read = ReadDigitalOcean,
                                .bodyLogin = false,
                                .zone = DigitalOceanZone,
                                .find = DigitalOceanFind,
                                .change = DigitalOceanChange,
                                .changesAll = false,
                                .create = DigitalOceanCreate};
constexpr RestApi kPorkbun{.name = "porkbun",
                           .base = "https://api.porkbun.com/api/json/v3",
                           .read = ReadPorkbun,
                           .bodyLogin = true,
                           .zone = PorkbunZone,
                           .find = PorkbunFind,
                           .change = PorkbunChange,
                           .changesAll = true,
                           .create = PorkbunCreate};

const RestApi* FindApi(std::string_view service) {
  for (const RestApi* api : {&kCloudflare, &kDigitalOcean, &kPorkbun}) {
    if (api->name == service)
      return api;
  }
  return nullptr;
}

// The host's record of `type` made to hold `address`: "unchanged", "updated" or "created", or
// nothing once the try has ended.
std::optional<std::string_view> SetRecord(Call& call, const std::string& zone,
                                          std::string_view host, std::string_view type,
                                          std::string_view address, std::int64_t ttl) {
  std::optional<std::vector<RestRecord>> records = call.api.find(call, zone, host, type);
  if (!records)
    return std::nullopt;
  if (records->empty()) {
    if (!call.api.create(call, zone, host, type, address, ttl))
      return std::nullopt;
    return "created";
  }
  // A host may have several records of a type: every one must hold the address, or the name
  // answers with the old one too.
  auto holds = [address](const RestRecord& record) { return record.content == address; };
  if (std::all_of(records->begin(), records->end(), holds))
    return "unchanged";
  for (const RestRecord& record : *records) {
    if (holds(record) && !call.api.changesAll)
      continue;
    if (!call.api.change(call, zone, host, type, record, address))
      return std::nullopt;
    if (call.api.changesAll)
      break;
  }
  return "updated";
}

DdnsAnswer RunRestExchange(const RestApi& api, const DdnsExchangeContext& context) {
  const DdnsTarget& target = context.target;
  const DdnsService* service = FindDdnsService(target.service);
  const std::int64_t ttl = service != nullptr ? DdnsTtl(*service, target) : 0;
  Call call{.context = context, .api = api, .failure = std::nullopt};
  std::string_view done = "unchanged";
  for (const std::string& host : target.hosts) {
    std::string zone = api.zone(call, host);
    for (auto [type, address] :
         {std::pair<std::string_view, std::string_view>{"A", context.addresses.v4},
          {"AAAA", context.addresses.v6}}) {
      if (zone.empty() || address.empty())
        continue;
      std::optional<std::string_view> outcome = SetRecord(call, zone, host, type, address, ttl);
      if (!outcome)
        break;
      if (*outcome == "created" || (*outcome == "updated" && done == "unchanged"))
        done = *outcome;
    }
    if (call.failure) {
      if (target.hosts.size() > 1)
        call.failure->host = host;
      return *call.failure;
    }
  }
  return {.verdict = DdnsVerdict::Accepted, .answer = std::string(done)};
}

}  // namespace

DdnsAnswer CloudflareExchange(const DdnsExchangeContext& context) {
  return RunRestExchange(kCloudflare, context);
}

DdnsAnswer DigitalOceanExchange(const DdnsExchangeContext& context) {
  return RunRestExchange(kDigitalOcean, context);
}

DdnsAnswer PorkbunExchange(const DdnsExchangeContext& context) {
  return RunRestExchange(kPorkbun, context);
}

std::string CheckBearerToken(const DdnsTarget& target) {
  bool plain = std::all_of(target.secret.begin(), target.secret.end(),
                           [](unsigned char c) { return c > 0x20 && c < 0x7f; });
  return plain ? std::string()
               : "the API token (read from standard input) may hold no spaces, control "
                 "characters or non-ASCII letters";
}

std::optional<DdnsAnswer> ReadRestAnswer(std::string_view service, const HttpResponse& response,
                                         Json& document) {
  const RestApi* api = FindApi(service);
  if (api == nullptr)
    return DdnsRetry("unknown service");
  return ReadWith(*api, response, document);
}

std::vector<RestRecord> ReadRestRecords(std::string_view service, const Json& document) {
  std::string_view list = service == "cloudflare"     ? "result"
                          : service == "digitalocean" ? "domain_records"
                                                      : "records";
  std::string_view content = service == "digitalocean" ? "data" : "content";
  std::vector<RestRecord> out;
  const Json* records = JsonMember(document, list);
  if (records == nullptr || !records->is_array())
    return out;
  for (const Json& record : *records) {
    RestRecord one{.id = JsonText(record, "id"),
                   .content = JsonText(record, content),
                   .ttl = JsonText(record, "ttl")};
    if (!one.id.empty())
      out.push_back(std::move(one));
  }
  return out;
}

std::string ReadRestZone(std::string_view service, const Json& document, std::string_view host) {
  if (service == "cloudflare") {
    // The zones named as asked: the active one's id, else the first's. A token that sees two
    // accounts may see a zone pending or moved beside the one the name servers serve.
    const Json* zones = JsonMember(document, "result");
    if (zones == nullptr || !zones->is_array())
      return {};
    std::string first;
    for (const Json& zone : *zones) {
      if (!EqualsIgnoreCase(JsonText(zone, "name"), WithoutFinalDot(host)))
        continue;
      if (JsonText(zone, "status") == "active")
        return JsonText(zone, "id");
      if (first.empty())
        first = JsonText(zone, "id");
    }
    return first;
  }
  const Json* domains = JsonMember(document, "domains");
  if (domains == nullptr || !domains->is_array())
    return {};
  std::string best;
  for (const Json& domain : *domains) {
    std::string name = JsonText(domain, "domain");
    if (!name.empty() && IsDnsNameUnder(host, name) && WithoutFinalDot(name).size() > best.size())
      best = WithoutFinalDot(name);
  }
  return best;
}

}  // namespace tarvelle
