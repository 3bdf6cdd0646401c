#include "2-notify/DdnsServices.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "1-core/AsciiText.h"
#include "2-notify/Base64.h"
#include "2-notify/DdnsRestApi.h"
#include "2-notify/DnsName.h"
#include "2-notify/MessageComposition.h"
#include "2-notify/NamecheapUpdate.h"
#include "2-notify/Rfc2136Update.h"

namespace tarvelle {
namespace {

constexpr std::array kServices{
    DdnsService{.name = "dyndns2",
                .server = "",
                .request = DdnsRequestForm::DynDns2Query,
                .login = DdnsLogin::Basic,
                .answer = DdnsAnswerForm::DynDns2Words,
                .ipv6 = DdnsIpv6Form::MyIpList,
                .unsent = DdnsUnsentRecord::Replaced,
                .needsUser = true},
    DdnsService{.name = "noip",
                .server = "https://dynupdate.no-ip.com/nic/update",
                .request = DdnsRequestForm::DynDns2Query,
                .login = DdnsLogin::Basic,
                .answer = DdnsAnswerForm::DynDns2Words,
                .ipv6 = DdnsIpv6Form::MyIpList,
                .unsent = DdnsUnsentRecord::Replaced,
                .needsUser = true},
    DdnsService{.name = "dynu",
                .server = "https://api.dynu.com/nic/update",
                .request = DdnsRequestForm::DynDns2Query,
                .login = DdnsLogin::Basic,
                .answer = DdnsAnswerForm::DynDns2Words,
                .ipv6 = DdnsIpv6Form::MyIpv6,
                .unsent = DdnsUnsentRecord::Replaced,
                .needsUser = true},
    DdnsService{.name = "desec",
                .server = "https://update.dedyn.io/",
                .request = DdnsRequestForm::DynDns2Query,
                .login = DdnsLogin::Basic,
                .answer = DdnsAnswerForm::DynDns2Words,
                .ipv6 = DdnsIpv6Form::MyIpv4AndMyIpv6,
                .unsent = DdnsUnsentRecord::KeptWhenPreserved,
                .needsUser = true},
    DdnsService{.name = "he",
                .server = "https://dyn.dns.he.net/nic/update",
                .request = DdnsRequestForm::DynDns2Query,
                .login = DdnsLogin::Basic,
                .answer = DdnsAnswerForm::DynDns2Words,
                .ipv6 = DdnsIpv6Form::OnePerRequest,
                .unsent = DdnsUnsentRecord::Kept,
                .needsUser = true},
    DdnsService{.name = "duckdns",
                .server = "https://www.duckdns.org/update",
                .request = DdnsRequestForm::DuckDnsQuery,
                .login = DdnsLogin::InQuery,
                .answer = DdnsAnswerForm::OkOrKo,
                .ipv6 = DdnsIpv6Form::Ipv6Parameter,
                .unsent = DdnsUnsentRecord::Kept,
                .needsUser = false},
    DdnsService{.name = "custom",
                .server = "",
                .request = DdnsRequestForm::Template,
                .login = DdnsLogin::InTemplate,
                .answer = DdnsAnswerForm::AnySuccessStatus,
                .ipv6 = DdnsIpv6Form::Placeholder,
                .unsent = DdnsUnsentRecord::Replaced,
                .needsUser = false},
    // The user's own authoritative server, spoken to directly (notify/Rfc2136Update.h); the user
    // is the TSIG key's name.
    DdnsService{.name = "rfc2136",
                .server = "",
                .request = DdnsRequestForm::Routine,
                .login = DdnsLogin::InRoutine,
                .answer = DdnsAnswerForm::FromRoutine,
                .ipv6 = DdnsIpv6Form::OwnRecord,
                .unsent = DdnsUnsentRecord::Kept,
                .needsUser = true,
                .exchange = &SendRfc2136Update,
                .check = &CheckRfc2136Target,
                .zone = DdnsZoneUse::Optional,
                .dnsServer = true,
                .minTtl = 30,
                .defaultTtl = 300,
                .takesAlgorithm = true},
    // The REST services and Namecheap (notify/DdnsRestApi.h, notify/NamecheapUpdate.h, which
    // name the documents each follows). Cloudflare: "Cloudflare API: DNS Records for a Zone",
    // https://developers.cloudflare.com/api/resources/dns/subresources/records/; an API token;
    // a TTL of 60 seconds up, or 1 for Cloudflare's "automatic" (its default).
    DdnsService{.name = "cloudflare",
                .server = "https://api.cloudflare.com/client/v4",
                .request = DdnsRequestForm::Routine,
                .login = DdnsLogin::InRoutine,
                .answer = DdnsAnswerForm::FromRoutine,
                .ipv6 = DdnsIpv6Form::OwnRecord,
                .unsent = DdnsUnsentRecord::Kept,
                .needsUser = false,
                .exchange = &CloudflareExchange,
                .check = &CheckBearerToken,
                .zone = DdnsZoneUse::Optional,
                .minTtl = 60,
                .defaultTtl = 1},
    // Namecheap: "How do I use a browser to dynamically update the host's IP?",
    // https://www.namecheap.com/support/knowledgebase/article.aspx/29/11/; the domain's
    // dynamic-DNS password; the domain (--zone) always; IPv4 alone.
    DdnsService{.name = "namecheap",
                .server = "https://dynamicdns.park-your-domain.com/update",
                .request = DdnsRequestForm::Routine,
                .login = DdnsLogin::InRoutine,
                .answer = DdnsAnswerForm::FromRoutine,
                .ipv6 = DdnsIpv6Form::None,
                .unsent = DdnsUnsentRecord::Kept,
                .needsUser = false,
                .exchange = &NamecheapExchange,
                .zone = DdnsZoneUse::Required},
    // DigitalOcean: "DigitalOcean API: Domain Records",
    // https://docs.digitalocean.com/reference/api/digitalocean/#tag/Domain-Records; a personal
    // access token; a TTL of 30 seconds up.
    DdnsService{.name = "digitalocean",
                .server = "https://api.digitalocean.com/v2",
                .request = DdnsRequestForm::Routine,
                .login = DdnsLogin::InRoutine,
                .answer = DdnsAnswerForm::FromRoutine,
                .ipv6 = DdnsIpv6Form::OwnRecord,
                .unsent = DdnsUnsentRecord::Kept,
                .needsUser = false,
                .exchange = &DigitalOceanExchange,
                .check = &CheckBearerToken,
                .zone = DdnsZoneUse::Optional,
                .minTtl = 30,
                .defaultTtl = 300},
    // Porkbun: "Porkbun API v3 — DNS", https://porkbun.com/llms/dns; the API key (--user) and
    // the secret API key; a TTL of 600 seconds up (its shortest, and its default).
    DdnsService{.name = "porkbun",
                .server = "https://api.porkbun.com/api/json/v3",
                .request = DdnsRequestForm::Routine,
                .login = DdnsLogin::InRoutine,
                .answer = DdnsAnswerForm::FromRoutine,
                .ipv6 = DdnsIpv6Form::OwnRecord,
                .unsent = DdnsUnsentRecord::Kept,
                .needsUser = true,
                .exchange = &PorkbunExchange,
                .zone = DdnsZoneUse::Optional,
                .minTtl = 600,
                .defaultTtl = 600},
};

constexpr std::string_view kIpPlaceholder = "{ip}";
constexpr std::string_view kIp6Placeholder = "{ip6}";

// The answers after which trying again with the same settings cannot help.
constexpr std::array<std::string_view, 7> kStoppingWords{
    "badauth", "nohost", "notfqdn", "numhost", "abuse", "badagent", "!donator"};

// The parameters a request of each form sets itself: a server that held one would send it first.
constexpr std::array<std::string_view, 4> kDynDns2Parameters{"hostname", "myip", "myipv4",
                                                             "myipv6"};

// The first parameter of the server's query that the request sets itself, or empty.
std::string_view ClashingParameter(std::string_view server) {
  std::size_t question = server.find('?');
  if (question == std::string_view::npos)
    return {};
  std::string_view query = server.substr(question + 1);
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    std::string_view name = pair.substr(0, pair.find('='));
    for (std::string_view own : kDynDns2Parameters) {
      if (EqualsIgnoreCase(name, own))
        return own;
    }
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
  }
  return {};
}

bool IsHttps(std::string_view url) {
  return StartsWithIgnoreCase(url, "https://") && url.size() > 8;
}

bool ValidHost(std::string_view host) {
  return !host.empty() && std::none_of(host.begin(), host.end(), [](unsigned char c) {
    return c <= 0x20 || c == 0x7f || c == ',';
  });
}

std::string JoinEscapedHosts(const std::vector<std::string>& hosts) {
  std::string out;
  for (const std::string& host : hosts) {
    if (!out.empty())
      out += ',';
    out += UrlEscape(host);
  }
  return out;
}

// An address as a query value. The colons of an IPv6 address stay as they are: a query may hold
// them, and the services' own examples write them so.
std::string EscapeAddress(std::string_view address) {
  std::string out;
  for (std::size_t start = 0;;) {
    std::size_t colon = address.find(':', start);
    out += UrlEscape(address.substr(start, colon - start));
    if (colon == std::string_view::npos)
      return out;
    out += ':';
    start = colon + 1;
  }
}

// The IPv4 and the IPv6 address as one list, "V4,V6", either alone when the other is empty.
std::string AddressList(const DdnsAddresses& addresses) {
  std::string out = EscapeAddress(addresses.v4);
  if (!addresses.v6.empty())
    out.append(out.empty() ? "" : ",").append(EscapeAddress(addresses.v6));
  return out;
}

// With the IPv4 address alone, whether the request asks desec to keep the IPv6 record: only while
// the IPv6 address is watched and the target has one, which "myip=V4" alone would drop.
bool PreservesIpv6(const DdnsTarget& target, const DdnsAddresses& addresses) {
  return !addresses.v4.empty() && addresses.v6.empty() && addresses.ipv6Watched &&
         !target.address6.empty();
}

// The address part of a dyndns2 query. The IPv4 address alone is "myip=V4" but where the request
// asks to keep the IPv6 record.
std::string DynDns2Addresses(DdnsIpv6Form form, const DdnsAddresses& addresses, bool preserve6) {
  if (preserve6)
    return "&myipv4=" + EscapeAddress(addresses.v4) + "&myipv6=preserve";
  if (addresses.v6.empty())
    return "&myip=" + EscapeAddress(addresses.v4);
  switch (form) {
    case DdnsIpv6Form::MyIpv6:
      return "&myip=" + EscapeAddress(addresses.v4) + "&myipv6=" + EscapeAddress(addresses.v6);
    case DdnsIpv6Form::MyIpv4AndMyIpv6:
      // Left out, the IPv4 address would be the one the request comes from, or none.
      return "&myipv4=" +
             (addresses.v4.empty() ? std::string("preserve") : EscapeAddress(addresses.v4)) +
             "&myipv6=" + EscapeAddress(addresses.v6);
    default:
      return "&myip=" + AddressList(addresses);
  }
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string WithQuery(std::string_view server, std::string_view query) {
  std::string url(server);
  url += url.find('?') == std::string::npos ? '?' : '&';
  return url.append(query);
}

// The first line of the body, at most 200 bytes; what a person sees of an answer we do not know.
std::string FirstLine(const HttpResponse& response) {
  std::string line = response.body.substr(0, response.body.find_first_of("\r\n"));
  if (line.size() > 200)
    line.resize(200);
  if (line.empty())
    line = "HTTP " + std::to_string(response.status);
  return line;
}

// One dyndns2 line's verdict by its first word; nothing for a word that is no answer.
std::optional<DdnsAnswer> ReadDynDns2Word(std::string_view line) {
  std::string word(line.substr(0, line.find_first_of(" \t")));
  if (word == "good" || word == "nochg")
    return DdnsAnswer{.verdict = DdnsVerdict::Accepted, .answer = word};
  if (std::find(kStoppingWords.begin(), kStoppingWords.end(), word) != kStoppingWords.end())
    return DdnsAnswer{.verdict = DdnsVerdict::Stopped, .answer = word};
  if (word == "911")
    return DdnsRetry(word, kDdnsServerTroubleMinutes);
  if (word == "dnserr")
    return DdnsRetry(word);
  return std::nullopt;
}

// A line per host, in the order sent (at most one a host; blank lines skipped; a line alone answers
// for them all, as some services answer): a stopping line
// decides over a retry, a retry over success, and the longest retry wait counts; a later line that
// is no answer asks for a retry. Nothing when the first line is no answer.
std::optional<DdnsAnswer> ReadDynDns2Lines(std::string_view body,
                                           const std::vector<std::string>& hosts) {
  std::optional<DdnsAnswer> decided;
  auto rank = [](DdnsVerdict verdict) {
    return verdict == DdnsVerdict::Stopped ? 2 : verdict == DdnsVerdict::Retry ? 1 : 0;
  };
  const std::size_t lines = std::max<std::size_t>(hosts.size(), 1);
  std::size_t host = 0;
  while (host < lines && !body.empty()) {
    std::size_t end = body.find_first_of("\r\n");
    std::string_view line = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    if (line.empty())
      continue;
    std::optional<DdnsAnswer> answer = ReadDynDns2Word(line);
    if (!answer && !decided)
      return std::nullopt;  // read as any other answer
    if (!answer)
      answer = DdnsRetry(std::string(line.substr(0, 200)));
    if (hosts.size() > 1)
      answer->host = hosts[host];
    if (!decided || rank(answer->verdict) > rank(decided->verdict) ||
        (answer->verdict == DdnsVerdict::Retry && decided->verdict == DdnsVerdict::Retry &&
         answer->retryMinutes > decided->retryMinutes)) {
      decided = std::move(answer);
    }
    ++host;
  }
  // One line answers for every host: it names none of them.
  if (decided && (decided->verdict == DdnsVerdict::Accepted || host < 2))
    decided->host.clear();
  return decided;
}

}  // namespace

std::span<const DdnsService> AllDdnsServices() {
  return kServices;
}

const DdnsService* FindDdnsService(std::string_view name) {
  for (const DdnsService& service : kServices) {
    if (service.name == name)
      return &service;
  }
  return nullptr;
}

std::string DdnsTargetProblem(const DdnsTarget& target) {
  if (!IsValidDdnsName(target.name))
    return "a target's name is 1 to 64 letters, digits, \"-\", \"_\" or \".\"";
  const DdnsService* service = FindDdnsService(target.service);
  if (service == nullptr) {
    std::string names;
    for (const DdnsService& known : kServices)
      names.append(names.empty() ? "" : ", ").append(known.name);
    return "unknown service \"" + target.service + "\" (known: " + names + ")";
  }
  if (service->dnsServer) {
    if (target.server.empty())
      return "the service " + target.service + " needs --server (the DNS server, host[:port])";
    if (!ReadDnsServer(target.server))
      return "the server must be a DNS server's name or address, with a port after \":\" if any "
             "(an IPv6 address in [ ])";
  } else if (service->server.empty()) {
    if (target.server.empty())
      return "the service " + target.service + " needs --server";
    if (!IsHttps(target.server) || HasLineBreak(target.server))
      return "the server must be an https:// address";
    if (target.server.find('#') != std::string::npos)
      return "the server may not hold a fragment (\"#\"): it would never be sent";
    if (service->request == DdnsRequestForm::DynDns2Query) {
      if (std::string_view own = ClashingParameter(target.server); !own.empty()) {
        return "the server may not hold \"" + std::string(own) + "=\": the request sets it itself";
      }
    }
  } else if (!target.server.empty()) {
    return "the service " + target.service + " has its own server; --server is not taken";
  }
  if (target.hosts.empty())
    return "at least one host name is needed (--host)";
  if (!std::all_of(target.hosts.begin(), target.hosts.end(), ValidHost))
    return "a host name may not hold spaces or control characters";
  if (service->zone == DdnsZoneUse::None && !target.zone.empty())
    return "the service " + target.service + " takes no --zone";
  if (service->zone == DdnsZoneUse::Required && target.zone.empty())
    return "the service " + target.service + " needs --zone (the domain the hosts belong to)";
  if (!target.zone.empty()) {
    if (!IsValidDnsName(target.zone))
      return "the zone (--zone) must be a domain name, such as example.com";
    for (const std::string& host : target.hosts) {
      if (!IsDnsNameUnder(host, target.zone))
        return "the host " + host + " is not in the zone " + target.zone;
    }
  }
  if (target.ttl != 0) {
    if (service->minTtl == 0)
      return "the service " + target.service + " takes no --ttl";
    if (target.ttl < service->minTtl || target.ttl > kDdnsMaxTtl)
      return "the TTL (--ttl) of " + target.service + " is " + std::to_string(service->minTtl) +
             " to " + std::to_string(kDdnsMaxTtl) + " seconds";
  }
  if (!target.algorithm.empty()) {
    if (!service->takesAlgorithm)
      return "the service " + target.service + " takes no --algorithm";
    if (std::find(std::begin(kDdnsAlgorithms), std::end(kDdnsAlgorithms), target.algorithm) ==
        std::end(kDdnsAlgorithms))
      return "the algorithm (--algorithm) is hmac-sha256 or hmac-sha512";
  }
  if (service->needsUser && target.user.empty())
    return "the service " + target.service + " needs a login (--user)";
  if (service->login == DdnsLogin::Basic && target.user.find(':') != std::string::npos)
    return "the login (--user) may not hold \":\": Basic authentication cannot carry it";
  if (target.secret.empty())
    return "the password or token (read from standard input) is empty";
  if (service->check != nullptr)
    return service->check(target);
  return {};
}

DdnsAnswer DdnsRetry(std::string answer, int minutes) {
  return {.verdict = DdnsVerdict::Retry, .answer = std::move(answer), .retryMinutes = minutes};
}

DdnsAnswer DdnsUnreachable(std::string why) {
  DdnsAnswer answer = DdnsRetry(std::move(why));
  answer.unreachable = true;
  return answer;
}

DdnsAnswer DdnsStop(std::string answer, std::string reason) {
  return {.verdict = DdnsVerdict::Stopped,
          .answer = std::move(answer),
          .retryMinutes = 0,
          .host = {},
          .reason = std::move(reason)};
}

std::int64_t DdnsTtl(const DdnsService& service, const DdnsTarget& target) {
  return target.ttl != 0 ? target.ttl : service.defaultTtl;
}

std::string DdnsAlgorithm(const DdnsTarget& target) {
  return target.algorithm.empty() ? std::string(kDdnsAlgorithms[0]) : target.algorithm;
}

std::string UrlEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

DdnsAddresses DdnsSendable(const DdnsTarget& target, const std::string& address,
                           const std::string& address6, bool ipv6Watched) {
  const DdnsService* service = FindDdnsService(target.service);
  if (service == nullptr)  // refused with its reason when sent
    return {.v4 = address, .v6 = {}, .ipv6Watched = ipv6Watched};
  bool takes4 = true, takes6 = true, takes6Alone = true;
  if (service->ipv6 == DdnsIpv6Form::MyIpv6) {
    takes6Alone = false;
  } else if (service->ipv6 == DdnsIpv6Form::None) {
    takes6 = false;
  } else if (service->ipv6 == DdnsIpv6Form::Placeholder) {
    // A template without either placeholder is sent as it is for the IPv4 address, as always.
    bool has4 = Contains(target.server, kIpPlaceholder);
    bool has6 = Contains(target.server, kIp6Placeholder);
    takes4 = has4 || !has6;
    takes6 = has6;
    takes6Alone = !has4;  // an empty {ip} is no way to keep the IPv4 address
  }
  DdnsAddresses sendable;
  sendable.ipv6Watched = ipv6Watched;
  if (takes4)
    sendable.v4 = address;
  if (takes6 && !address6.empty() && (!sendable.v4.empty() || takes6Alone))
    sendable.v6 = address6;
  return sendable;
}

bool DdnsTakesIpv6Only(const DdnsTarget& target) {
  const DdnsService* service = FindDdnsService(target.service);
  return service != nullptr && service->ipv6 == DdnsIpv6Form::Placeholder &&
         Contains(target.server, kIp6Placeholder) && !Contains(target.server, kIpPlaceholder);
}

bool DdnsOneAddressPerRequest(const DdnsTarget& target) {
  const DdnsService* service = FindDdnsService(target.service);
  return service != nullptr && service->ipv6 == DdnsIpv6Form::OnePerRequest;
}

bool DdnsKeepsUnsent(const DdnsTarget& target, const DdnsAddresses& request) {
  const DdnsService* service = FindDdnsService(target.service);
  if (service == nullptr)
    return false;
  switch (service->unsent) {
    case DdnsUnsentRecord::Replaced:
      return false;
    case DdnsUnsentRecord::Kept:
      return true;
    case DdnsUnsentRecord::KeptWhenPreserved:
      return request.v4.empty() || PreservesIpv6(target, request);
  }
  return false;
}

std::vector<DdnsAddresses> DdnsRequestsFor(const DdnsTarget& target,
                                           const DdnsAddresses& addresses) {
  if (DdnsOneAddressPerRequest(target) && !addresses.v4.empty() && !addresses.v6.empty()) {
    return {{.v4 = addresses.v4, .v6 = {}, .ipv6Watched = addresses.ipv6Watched},
            {.v4 = {}, .v6 = addresses.v6, .ipv6Watched = addresses.ipv6Watched}};
  }
  return {addresses};
}

HttpRequest BuildDdnsRequest(const DdnsTarget& target, const DdnsAddresses& addresses) {
  const DdnsService& service = *FindDdnsService(target.service);
  std::string server = service.server.empty() ? target.server : std::string(service.server);
  const bool preserve6 =
      service.unsent == DdnsUnsentRecord::KeptWhenPreserved && PreservesIpv6(target, addresses);
  HttpRequest request;
  switch (service.request) {
    case DdnsRequestForm::DynDns2Query:
      request.url = WithQuery(server, "hostname=" + JoinEscapedHosts(target.hosts) +
                                          DynDns2Addresses(service.ipv6, addresses, preserve6));
      break;
    case DdnsRequestForm::DuckDnsQuery: {
      std::string query =
          "domains=" + JoinEscapedHosts(target.hosts) + "&token=" + UrlEscape(target.secret);
      if (!addresses.v4.empty())
        query += "&ip=" + EscapeAddress(addresses.v4);
      if (!addresses.v6.empty())
        query += "&ipv6=" + EscapeAddress(addresses.v6);
      request.url = WithQuery(server, query);
      break;
    }
    case DdnsRequestForm::Template: {
      std::string url = ReplaceAll(server, "{host}", JoinEscapedHosts(target.hosts));
      url = ReplaceAll(url, kIpPlaceholder, EscapeAddress(addresses.v4));
      url = ReplaceAll(url, kIp6Placeholder, EscapeAddress(addresses.v6));
      url = ReplaceAll(url, "{user}", UrlEscape(target.user));
      request.url = ReplaceAll(url, "{secret}", UrlEscape(target.secret));
      break;
    }
    case DdnsRequestForm::Routine:
      break;  // the routine's own
  }
  if (service.login == DdnsLogin::Basic) {
    request.headers.push_back("Authorization: Basic " +
                              Base64::Encode(target.user + ":" + target.secret));
  }
  return request;
}

DdnsAnswer ReadDdnsAnswer(const DdnsService& service, const HttpResponse& response,
                          const std::vector<std::string>& hosts) {
  if (!response.completed) {
    return DdnsUnreachable(response.error);
  }
  const std::string& body = response.body;
  switch (service.answer) {
    case DdnsAnswerForm::DynDns2Words: {
      std::optional<DdnsAnswer> decided = ReadDynDns2Lines(body, hosts);
      if (decided)
        return *decided;
      break;
    }
    case DdnsAnswerForm::OkOrKo: {
      std::string word = body.substr(0, body.find_first_of(" \t\r\n"));
      if (word == "OK")
        return {.verdict = DdnsVerdict::Accepted, .answer = word};
      if (word == "KO")
        return {.verdict = DdnsVerdict::Stopped, .answer = word};
      break;
    }
    case DdnsAnswerForm::AnySuccessStatus:
      if (response.status >= 200 && response.status < 300)
        return {.verdict = DdnsVerdict::Accepted,
                .answer = "HTTP " + std::to_string(response.status)};
      break;
    case DdnsAnswerForm::FromRoutine:
      break;  // the routine reads its own answers
  }
  if (response.status >= 500)
    return DdnsRetry("HTTP " + std::to_string(response.status));
  return DdnsRetry(FirstLine(response));
}

}  // namespace tarvelle
