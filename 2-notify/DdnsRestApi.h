#pragma once
// The REST services (cloudflare, digitalocean, porkbun) as rows of one kind: each is a small
// description of its API (where it is, how a request carries the login, how an answer says it
// failed, and the requests that find a zone, find a record, change it and create it) under one
// routine. For each host in turn and each address the try sends, the routine finds the host's zone
// (the target's --zone, else the longest of the host's names that the account holds), finds the
// host's record of the address's type (A for IPv4, AAAA for IPv6), and changes the record's
// address where it holds another, or creates it where there is none. A record that holds the
// address already is left as it is. A record changed keeps its TTL (and at Cloudflare its
// "proxied" flag); a record created gets the target's TTL (DdnsTtl). The first answer that is not
// success decides the try, naming its host where there are several: it stops the target where
// the service refused the login or the request (the service's own message is shown), and asks
// for a retry where the service was busy (rate limits, 5xx) or the answer could not be read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "1-core/HttpTransfer.h"
#include "2-notify/DdnsExchange.h"
#include "2-notify/DdnsServices.h"
#include "2-notify/JsonAnswer.h"

namespace tarvelle {

DdnsAnswer CloudflareExchange(const DdnsExchangeContext& context);
DdnsAnswer DigitalOceanExchange(const DdnsExchangeContext& context);
DdnsAnswer PorkbunExchange(const DdnsExchangeContext& context);

// A bearer token goes into a header as it is: it may hold no space, control character or
// non-ASCII byte. The reason a target's token is refused, or empty.
std::string CheckBearerToken(const DdnsTarget& target);

// One of the records a service listed for a host and type.
struct RestRecord {
  std::string id;
  std::string content;  // the address it holds
  std::string ttl;      // as the service wrote it, where the change has to send it back
};

// How `service`'s answer is read: nothing when the request did what it asked (its document, or a
// discarded value for an empty body, in `document`); else the answer that ends the try.
std::optional<DdnsAnswer> ReadRestAnswer(std::string_view service, const HttpResponse& response,
                                         Json& document);

// The records a listing answer of `service` holds, in its order; those without an id are left
// out.
std::vector<RestRecord> ReadRestRecords(std::string_view service, const Json& document);

// The host's zone among the names a listing answer of `service` holds (Porkbun's domains; a
// Cloudflare zone id): the longest one the host is in, or empty.
std::string ReadRestZone(std::string_view service, const Json& document, std::string_view host);

}  // namespace tarvelle
