#pragma once
// The dynamic-DNS services as data: one row each says where the update goes, how the request is
// built, how it carries an IPv6 address, how the login travels and how the answer is read.
// Everything goes over HTTPS with a verified certificate; a target whose server is not https is
// refused before anything is sent.
//
//   dyndns2 (and its presets): GET SERVER?hostname=H1,H2&myip=ADDRESS, HTTP Basic login (so the
//     user holds no ":"); the server may hold a query of its own but none of the parameters the
//     request sets, and no fragment. The answer is a line per host, in the order sent, read by its
//     first word: good/nochg accepted, badauth nohost notfqdn numhost abuse badagent !donator stop
//     the target, 911 and dnserr ask for a later try. A stopping line for any host stops the
//     target, else a retry line retries it; only when every line accepts is the request accepted.
//     An answer of fewer lines than hosts is read for the hosts it has lines for.
//   duckdns: GET ...?domains=H1,H2&token=SECRET&ip=ADDRESS; "OK" accepted, "KO" stops.
//   custom: the user's URL template with {host} {ip} {ip6} {user} {secret} replaced, URL-escaped
//     (the hosts joined by ","); any 2xx answer is accepted.
//   A service that is more than one request answered in words (a REST API that finds the record
//   before it changes it, a DNS server spoken to directly) is a routine of its own
//   (notify/DdnsExchange.h), named by its row; the row still says what it takes (zone, TTL,
//   algorithm, a DNS server) and how it treats the IPv6 address.
//
// A request with the IPv4 address alone is the same whatever the service does with IPv6, except
// desec's while the IPv6 address is watched (below). The IPv6 address travels as each service
// documents it (DdnsIpv6Form). A request never leaves the IPv4 address out where the service would
// then take the address the request comes from (behind carrier-grade NAT, a shared one): a service
// that has no way to say "keep the IPv4 address" is not sent an IPv6 address alone. What a request
// that carries one address does to the other record is the service's too (DdnsUnsentRecord).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "1-core/HttpTransfer.h"
#include "2-notify/DdnsTargets.h"

namespace tarvelle {

// Routine: the row's `exchange` builds the requests, carries the login and reads the answers.
enum class DdnsRequestForm { DynDns2Query, DuckDnsQuery, Template, Routine };
enum class DdnsLogin { Basic, InQuery, InTemplate, InRoutine };
enum class DdnsAnswerForm { DynDns2Words, OkOrKo, AnySuccessStatus, FromRoutine };

// How a request carries the IPv6 address (V6) beside the IPv4 one (V4).
enum class DdnsIpv6Form {
  MyIpList,         // myip=V4,V6; alone: myip=V6 (dyndns2, noip)
  MyIpv6,           // myip=V4&myipv6=V6; never V6 alone (dynu)
  MyIpv4AndMyIpv6,  // myipv4=V4&myipv6=V6; alone: myipv4=preserve&myipv6=V6 (desec)
  OnePerRequest,    // myip=V4 and myip=V6, one request each to the same server (he)
  Ipv6Parameter,    // ip=V4&ipv6=V6; alone: ipv6=V6 (duckdns)
  Placeholder,      // {ip6} in the template; alone only when it holds no {ip} (custom)
  OwnRecord,        // the A and the AAAA record set apart, either alone (the routines)
  None,             // never sent the IPv6 address: the service keeps no AAAA record this way
};

// What a request that carries one of the addresses does to the record of the other.
enum class DdnsUnsentRecord {
  Replaced,  // set from the request all the same: dropped, or the address it comes from
  Kept,      // left as it is (he; duckdns, which clears a record only when told "clear")
  // Kept where the request says "preserve" for it (desec): myipv4=preserve with the IPv6 address
  // alone; myipv6=preserve with the IPv4 address alone while the IPv6 address is watched and the
  // target has one. With "IPv6" 0 the IPv4 address goes alone as it always did (myip=V4), and
  // the service drops the AAAA record.
  KeptWhenPreserved,
};

enum class DdnsVerdict { Accepted, Stopped, Retry };

struct DdnsAnswer {
  DdnsVerdict verdict = DdnsVerdict::Retry;
  std::string answer;     // the word that decided, or the first line of any other answer
  int retryMinutes = 0;   // Retry: the shortest wait before the next try
  std::string host = {};  // of more than one host, the one the deciding line answered for
  // Stopped: why, in words a user reads, where the answer word alone does not say (a routine's).
  std::string reason = {};
  bool unreachable = false;  // Retry: the server was never reached, or gave no answer
};

inline constexpr int kDdnsRetryMinutes = 5;
inline constexpr int kDdnsServerTroubleMinutes = 30;  // after dyndns2's "911"; the longest wait
inline constexpr int kDdnsRefreshDays = 30;  // a target is sent its addresses at least this often

// The verdicts as the answer readers and the routines make them: try again after `minutes`; try
// again, the server never reached or silent; stop, with the reason in words a user reads (empty
// where the answer word says it).
DdnsAnswer DdnsRetry(std::string answer, int minutes = kDdnsRetryMinutes);
DdnsAnswer DdnsUnreachable(std::string why);
DdnsAnswer DdnsStop(std::string answer, std::string reason = {});

// Whether a service takes --zone: never, or found from the host names when absent, or always.
enum class DdnsZoneUse { None, Optional, Required };

struct DdnsExchangeContext;
// One try of a routine service (notify/DdnsExchange.h).
using DdnsExchange = DdnsAnswer (*)(const DdnsExchangeContext&);
// A routine service's own rules for a target, beyond the row's: the reason it is refused, or empty.
using DdnsTargetCheck = std::string (*)(const DdnsTarget&);

struct DdnsService {
  std::string_view name;
  std::string_view server;  // the fixed update URL; empty when the user gives it (--server)
  DdnsRequestForm request;
  DdnsLogin login;
  DdnsAnswerForm answer;
  DdnsIpv6Form ipv6;
  DdnsUnsentRecord unsent;
  bool needsUser;
  DdnsExchange exchange = nullptr;  // Routine: the try
  DdnsTargetCheck check = nullptr;  // Routine: its own rules, beyond the row's
  DdnsZoneUse zone = DdnsZoneUse::None;
  bool dnsServer = false;       // the user gives --server as a DNS server, host[:port], not a URL
  int minTtl = 0;               // the shortest TTL the service takes; 0: it takes no --ttl
  int defaultTtl = 0;           // the TTL of the records it sets when the target names none
  bool takesAlgorithm = false;  // --algorithm (TSIG: hmac-sha256, hmac-sha512)
};

inline constexpr std::int64_t kDdnsMaxTtl = 86400;  // a day: longer defeats a changing address

// The TTL the target's records are given: its own, else the service's default.
std::int64_t DdnsTtl(const DdnsService& service, const DdnsTarget& target);
// The TSIG algorithm the target signs with: its own, else "hmac-sha256".
std::string DdnsAlgorithm(const DdnsTarget& target);
inline constexpr std::string_view kDdnsAlgorithms[] = {"hmac-sha256", "hmac-sha512"};

// What one try sends: the IPv4 address, the IPv6 address, or both; empty for none.
struct DdnsAddresses {
  std::string v4;
  std::string v6;
  bool ipv6Watched = false;  // "IPv6" is not 0, whether or not an IPv6 address was found

  bool Empty() const { return v4.empty() && v6.empty(); }
};

std::span<const DdnsService> AllDdnsServices();
const DdnsService* FindDdnsService(std::string_view name);

// Why the target cannot be stored or sent as it is (in English, for the command line), or empty.
std::string DdnsTargetProblem(const DdnsTarget& target);

// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string UrlEscape(std::string_view text);

// Of the addresses found (either may be empty), what the target's service can be sent: the IPv4
// address unless a custom template has only {ip6}; the IPv6 address where the service takes one,
// and alone only where it has a way to keep the IPv4 address (DdnsIpv6Form).
DdnsAddresses DdnsSendable(const DdnsTarget& target, const std::string& address,
                           const std::string& address6, bool ipv6Watched);

// True where the target can only ever be sent the IPv6 address: a custom template with {ip6} and
// no {ip}. Such a target waits while "IPv6" is 0.
bool DdnsTakesIpv6Only(const DdnsTarget& target);

// True where each address needs a request of its own (he).
bool DdnsOneAddressPerRequest(const DdnsTarget& target);

// True where the service keeps the record of the address `request` does not carry as it holds it
// (DdnsUnsentRecord); `request` is one of DdnsRequestsFor's, for the target as it is now.
bool DdnsKeepsUnsent(const DdnsTarget& target, const DdnsAddresses& request);

// The requests that send `addresses`, in order: one, or the IPv4 and then the IPv6 address apart
// where the service takes one at a time.
std::vector<DdnsAddresses> DdnsRequestsFor(const DdnsTarget& target,
                                           const DdnsAddresses& addresses);

// The request that sends `addresses` (one of DdnsRequestsFor's) to the target: URL and headers;
// the User-Agent is the request's. Only for a target without a problem.
HttpRequest BuildDdnsRequest(const DdnsTarget& target, const DdnsAddresses& addresses);

// `hosts`: the target's, in the order the request named them.
DdnsAnswer ReadDdnsAnswer(const DdnsService& service, const HttpResponse& response,
                          const std::vector<std::string>& hosts);

}  // namespace tarvelle
