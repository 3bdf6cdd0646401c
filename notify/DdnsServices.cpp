/*
 * Turns a dynamic-DNS target into an HTTP request, and a server answer into a verdict, driven by
 * the kServices table. Each row chooses the request form, where the login travels and how the
 * answer is read. BuildDdnsRequest relies on DdnsTargetProblem having accepted the target first.
 * ReadDdnsAnswer maps a response to Accepted, Stopped or Retry. Retry is the outcome for anything
 * it does not recognise.
 */
#include "notify/DdnsServices.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/AsciiText.h"
#include "notify/Base64.h"
#include "notify/MessageComposition.h"

namespace tarvelle {
namespace {

// Rows with an empty server take the user's --server instead. needsUser is false only for duckdns
// and custom, whose secret travels in the query or the template.
constexpr std::array kServices{
    DdnsService{"dyndns2", "", DdnsRequestForm::DynDns2Query, DdnsLogin::Basic,
                DdnsAnswerForm::DynDns2Words, true},
    DdnsService{"noip", "https://dynupdate.no-ip.com/nic/update", DdnsRequestForm::DynDns2Query,
                DdnsLogin::Basic, DdnsAnswerForm::DynDns2Words, true},
    DdnsService{"dynu", "https://api.dynu.com/nic/update", DdnsRequestForm::DynDns2Query,
                DdnsLogin::Basic, DdnsAnswerForm::DynDns2Words, true},
    DdnsService{"desec", "https://update.dedyn.io/", DdnsRequestForm::DynDns2Query,
                DdnsLogin::Basic, DdnsAnswerForm::DynDns2Words, true},
    DdnsService{"he", "https://dyn.dns.he.net/nic/update", DdnsRequestForm::DynDns2Query,
                DdnsLogin::Basic, DdnsAnswerForm::DynDns2Words, true},
    DdnsService{"duckdns", "https://www.duckdns.org/update", DdnsRequestForm::DuckDnsQuery,
                DdnsLogin::InQuery, DdnsAnswerForm::OkOrKo, false},
    DdnsService{"custom", "", DdnsRequestForm::Template, DdnsLogin::InTemplate,
                DdnsAnswerForm::AnySuccessStatus, false},
};

// The answers after which trying again with the same settings cannot help.
constexpr std::array<std::string_view, 7> kStoppingWords{
    "badauth", "nohost", "notfqdn", "numhost", "abuse", "badagent", "!donator"};

bool IsHttps(std::string_view url) {
  return StartsWithIgnoreCase(url, "https://") && url.size() > 8;
}

// A host is refused when it is empty or holds a space, a control byte, DEL or a comma, because
// hosts are later joined by commas.
bool ValidHost(std::string_view host) {
  return !host.empty() && std::none_of(host.begin(), host.end(), [](unsigned char c) {
    return c <= 0x20 || c == 0x7f || c == ',';
  });
}

// Each host is escaped on its own and the separating commas are added raw, so {"a.b", "c d"} gives
// "a.b,c%20d".
std::string JoinEscapedHosts(const std::vector<std::string>& hosts) {
  std::string out;
  for (const std::string& host : hosts) {
    if (!out.empty())
      out += ',';
    out += UrlEscape(host);
  }
  return out;
}

std::string WithQuery(std::string_view server, std::string_view query) {
  std::string url(server);
  url += url.find('?') == std::string::npos ? '?' : '&';
  return url.append(query);
}

// The first line of the body, at most 200 bytes; what a person sees of an answer we do not know.
std::string FirstLine(const HttpResponse& response) {
  // The line ends at the first CR or LF. An empty result, as from an empty body, becomes "HTTP
  // <status>", so the text is never empty.
  std::string line = response.body.substr(0, response.body.find_first_of("\r\n"));
  if (line.size() > 200)
    line.resize(200);
  if (line.empty())
    line = "HTTP " + std::to_string(response.status);
  return line;
}

// Waits kDdnsRetryMinutes unless the caller passes a longer wait, as for "911".
DdnsAnswer Retry(std::string answer, int minutes = kDdnsRetryMinutes) {
  return {DdnsVerdict::Retry, std::move(answer), minutes};
}

}  // namespace

std::span<const DdnsService> AllDdnsServices() {
  return kServices;
}

// Linear search by exact, case-sensitive name; nullptr when no row matches.
const DdnsService* FindDdnsService(std::string_view name) {
  for (const DdnsService& service : kServices) {
    if (service.name == name)
      return &service;
  }
  return nullptr;
}

// Checks in a fixed order and returns only the first problem found. An empty result means
// BuildDdnsRequest may be called for this target.
std::string DdnsTargetProblem(const DdnsTarget& target) {
  if (!IsValidDdnsName(target.name))
    return "a target's name is 1 to 64 letters, digits, \"-\", \"_\" or \".\"";
  const DdnsService* service = FindDdnsService(target.service);
  if (service == nullptr) {
    std::string names;
    // Lists every known name, comma-separated, in table order.
    for (const DdnsService& known : kServices)
      names.append(names.empty() ? "" : ", ").append(known.name);
    return "unknown service \"" + target.service + "\" (known: " + names + ")";
  }
  // A service without its own server needs the user's https address without line breaks. A service
  // with its own server refuses a user server.
  if (service->server.empty()) {
    if (target.server.empty())
      return "the service " + target.service + " needs --server";
    if (!IsHttps(target.server) || HasLineBreak(target.server))
      return "the server must be an https:// address";
  } else if (!target.server.empty()) {
    return "the service " + target.service + " has its own server; --server is not taken";
  }
  if (target.hosts.empty())
    return "at least one host name is needed (--host)";
  if (!std::all_of(target.hosts.begin(), target.hosts.end(), ValidHost))
    return "a host name may not hold spaces or control characters";
  if (service->needsUser && target.user.empty())
    return "the service " + target.service + " needs a login (--user)";
  if (target.secret.empty())
    return "the password or token (read from standard input) is empty";
  return {};
}

// Bytes are read unsigned so UTF-8 bytes above 0x7f escape correctly: "é" (C3 A9) becomes
// "%C3%A9", and a space becomes "%20".
std::string UrlEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      // Four bytes hold "%XX" plus the terminating NUL.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

HttpRequest BuildDdnsRequest(const DdnsTarget& target, const std::string& address) {
  // Dereferenced without a check: the target must already have passed DdnsTargetProblem, which
  // proves the service exists.
  const DdnsService& service = *FindDdnsService(target.service);
  std::string server = service.server.empty() ? target.server : std::string(service.server);
  HttpRequest request;
  switch (service.request) {
    case DdnsRequestForm::DynDns2Query:
      request.url = WithQuery(
          server, "hostname=" + JoinEscapedHosts(target.hosts) + "&myip=" + UrlEscape(address));
      break;
    case DdnsRequestForm::DuckDnsQuery:
      request.url = WithQuery(server, "domains=" + JoinEscapedHosts(target.hosts) + "&token=" +
                                          UrlEscape(target.secret) + "&ip=" + UrlEscape(address));
      break;
    case DdnsRequestForm::Template: {
      // Replacement runs host, ip, user, secret, each on the previous result. Escaped values
      // cannot contain braces, so one value never creates a placeholder for a later pass.
      std::string url = ReplaceAll(server, "{host}", JoinEscapedHosts(target.hosts));
      url = ReplaceAll(url, "{ip}", UrlEscape(address));
      url = ReplaceAll(url, "{user}", UrlEscape(target.user));
      request.url = ReplaceAll(url, "{secret}", UrlEscape(target.secret));
      break;
    }
  }
  // Basic login sends base64 of "user:secret". InQuery and InTemplate logins add no header.
  if (service.login == DdnsLogin::Basic) {
    request.headers.push_back("Authorization: Basic " +
                              CBase64::Encode(target.user + ":" + target.secret));
  }
  return request;
}

// An unfinished transfer retries, with the transport error as its text. A recognised word decides
// next. Anything else falls through to the status check, and both 5xx and unknown answers retry
// after kDdnsRetryMinutes.
DdnsAnswer ReadDdnsAnswer(const DdnsService& service, const HttpResponse& response) {
  if (!response.completed)
    return Retry(response.error);
  const std::string& body = response.body;
  switch (service.answer) {
    case DdnsAnswerForm::DynDns2Words: {
      std::string word = body.substr(0, body.find_first_of(" \t\r\n"));
      if (word == "good" || word == "nochg")
        return {DdnsVerdict::Accepted, word, 0};
      if (std::find(kStoppingWords.begin(), kStoppingWords.end(), word) != kStoppingWords.end())
        return {DdnsVerdict::Stopped, word, 0};
      if (word == "911")
        return Retry(word, kDdnsServerTroubleMinutes);
      if (word == "dnserr")
        return Retry(word);
      break;
    }
    case DdnsAnswerForm::OkOrKo: {
      std::string word = body.substr(0, body.find_first_of(" \t\r\n"));
      if (word == "OK")
        return {DdnsVerdict::Accepted, word, 0};
      if (word == "KO")
        return {DdnsVerdict::Stopped, word, 0};
      break;
    }
    case DdnsAnswerForm::AnySuccessStatus:
      if (response.status >= 200 && response.status < 300)
        return {DdnsVerdict::Accepted, "HTTP " + std::to_string(response.status), 0};
      break;
  }
  // A 2xx answer with an unknown word also ends up here and retries, with its first line as the
  // text.
  if (response.status >= 500)
    return Retry("HTTP " + std::to_string(response.status));
  return Retry(FirstLine(response));
}

}  // namespace tarvelle
