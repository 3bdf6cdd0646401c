#pragma once
// The rfc2136 service: a dynamic update (RFC 2136) signed with TSIG (notify/TsigSigner.h) sent to
// the user's own authoritative server, "--server host[:port]" (port 53 when none); a name with
// both IPv6 and IPv4 addresses is tried at the first, then at the first of the other family when
// the first cannot be reached, each with its share of the time. The key's name
// is the target's user, its secret the target's secret in base64, its algorithm the target's
// (hmac-sha256 unless hmac-sha512).
//
// The zone is the target's; without one, each host's zone is asked of the same server: a plain
// query for the host's SOA record, whose answer names the zone as the owner of the SOA record in
// its answer section (the host is the zone's own name) or its authority section. Hosts of one
// zone go in one update message: for each host, the A record set is deleted and the new A record
// added with the target's TTL (DdnsTtl), and likewise the AAAA record set when the try sends the
// IPv6 address; a record set the try does not send is left alone. Hosts of several zones are one
// message per zone, in the hosts' order; the first that is not accepted decides.
//
// The answer (notify/DnsUpdateAnswer.h) must answer the message (its id, a response, opcode
// UPDATE). NOERROR signed by the server with the key over this answer is Accepted; NOERROR
// unsigned or with a signature that does not verify is Retry, as is any answer signed but not
// verifying: only the key's holder can say an update was made. An error answer unsigned is taken
// as it says, since a server cannot sign an answer to a key it does not know or a signature it
// refused (BADKEY, BADSIG): a TSIG error (in the TSIG record, with NOTAUTH), NOTAUTH, REFUSED,
// NOTZONE, NXDOMAIN, YXDOMAIN, FORMERR and NOTIMP stop the target with a reason a user reads;
// SERVFAIL, other codes, no answer in time and a server that cannot be reached are Retry, and so
// is BADTIME: this machine's clock is off (often early after boot) and a later try succeeds.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "2-notify/DdnsExchange.h"
#include "2-notify/DdnsServices.h"
#include "2-notify/TsigSigner.h"

namespace tarvelle {

inline constexpr std::size_t kTsigMinSecretBytes = 16;

// One try (DdnsExchange).
DdnsAnswer SendRfc2136Update(const DdnsExchangeContext& context);

// The rules of an rfc2136 target beyond the row's (DdnsTargetCheck): the key's name a DNS name,
// the secret base64 of at least 16 bytes, every host a DNS name.
std::string CheckRfc2136Target(const DdnsTarget& target);

// The unsigned update of `hosts` in `zone` to `addresses` (either may be empty).
std::vector<std::uint8_t> BuildRfc2136Update(std::uint16_t id, std::string_view zone,
                                             const std::vector<std::string>& hosts,
                                             const DdnsAddresses& addresses, std::uint32_t ttl);

// The verdict on `answer`, the server's answer to the update signed with `key` whose MAC was
// `requestMac`; `now` in seconds since 1970.
DdnsAnswer JudgeRfc2136Answer(std::span<const std::uint8_t> answer, const TsigKey& key,
                              std::span<const std::uint8_t> requestMac, std::uint64_t now);

}  // namespace tarvelle
