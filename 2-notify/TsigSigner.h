#pragma once
// TSIG (RFC 8945) with HMAC-SHA256 or HMAC-SHA512: signs a request and checks the server's
// signature on its answer.
//
// A request's MAC covers the message as it stands before the TSIG record (ARCOUNT not counting
// it) followed by the TSIG variables (§4.3.3): the key name and the algorithm name in canonical
// wire form, class ANY, TTL 0, the time signed (48 bits, seconds since 1970), the fudge, the error
// and the other data (length first). The answer's MAC (§5.3) covers the request's MAC (its
// length first), the answer without its TSIG record (ARCOUNT one less, the original id in place
// of the id), and the answer's own TSIG variables. The MACs are HMACs from libcrypto
// (1-core/CryptoLibrary.h).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "2-notify/DnsUpdateAnswer.h"

namespace tarvelle {

inline constexpr std::uint16_t kTsigFudge = 300;  // seconds either way the clocks may differ

struct TsigKey {
  std::string name;       // the key's name, as the server's configuration names it
  std::string algorithm;  // "hmac-sha256" or "hmac-sha512"
  std::string secret;     // the key's bytes (decoded from base64)
};

// Appends the TSIG record to `message`, a whole message whose additional count does not count it
// yet, and counts it. Returns the MAC, which the answer's is checked with; empty when it could not
// be made (libcrypto missing), and then `message` is left as it was.
std::vector<std::uint8_t> SignTsig(std::vector<std::uint8_t>& message, const TsigKey& key,
                                   std::uint64_t timeSigned);

enum class TsigCheck {
  Verified,  // signed with the key over this answer to this request, at a time within the fudge
  Unsigned,  // no TSIG record, or one without a MAC (the server could not sign: BADKEY, BADSIG)
  Mismatch,  // signed, but not with this key, not over this answer, or at another time
};

// `read` is `answer` as ReadDnsUpdateAnswer read it; `now` in seconds since 1970.
TsigCheck CheckTsigAnswer(std::span<const std::uint8_t> answer, const DnsUpdateAnswer& read,
                          const TsigKey& key, std::span<const std::uint8_t> requestMac,
                          std::uint64_t now);

}  // namespace tarvelle
