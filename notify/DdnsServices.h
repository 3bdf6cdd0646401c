#pragma once
// The dynamic-DNS services as data: one row each says where the update goes, how the request is
// built, how the login travels and how the answer is read. Everything goes over HTTPS with a
// verified certificate; a target whose server is not https is refused before anything is sent.
//
//   dyndns2 (and its presets): GET SERVER?hostname=H1,H2&myip=ADDRESS, HTTP Basic login; the
//     answer's first word: good/nochg accepted, badauth nohost notfqdn numhost abuse badagent
//     !donator stop the target, 911 and dnserr ask for a later try.
//   duckdns: GET ...?domains=H1,H2&token=SECRET&ip=ADDRESS; "OK" accepted, "KO" stops.
//   custom: the user's URL template with {host} {ip} {user} {secret} replaced, URL-escaped (the
//     hosts joined by ","); any 2xx answer is accepted.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/HttpTransfer.h"
#include "notify/DdnsTargets.h"

namespace tarvelle {

enum class DdnsRequestForm { DynDns2Query, DuckDnsQuery, Template };
enum class DdnsLogin { Basic, InQuery, InTemplate };
enum class DdnsAnswerForm { DynDns2Words, OkOrKo, AnySuccessStatus };

struct DdnsService {
  std::string_view name;
  std::string_view server;  // the fixed update URL; empty when the user gives it (--server)
  DdnsRequestForm request;
  DdnsLogin login;
  DdnsAnswerForm answer;
  bool needsUser;
};

std::span<const DdnsService> AllDdnsServices();
const DdnsService* FindDdnsService(std::string_view name);

// Why the target cannot be stored or sent as it is (in English, for the command line), or empty.
std::string DdnsTargetProblem(const DdnsTarget& target);

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string UrlEscape(std::string_view text);

// The request that sends `address` to the target (URL and headers; the User-Agent is the
// request's). Only for a target without a problem.
HttpRequest BuildDdnsRequest(const DdnsTarget& target, const std::string& address);

enum class DdnsVerdict { Accepted, Stopped, Retry };

struct DdnsAnswer {
  DdnsVerdict verdict = DdnsVerdict::Retry;
  std::string answer;    // the word that decided, or the first line of any other answer
  int retryMinutes = 0;  // Retry: the shortest wait before the next try
};

inline constexpr int kDdnsRetryMinutes = 5;
inline constexpr int kDdnsServerTroubleMinutes = 30;  // after dyndns2's "911"

DdnsAnswer ReadDdnsAnswer(const DdnsService& service, const HttpResponse& response);

}  // namespace tarvelle
