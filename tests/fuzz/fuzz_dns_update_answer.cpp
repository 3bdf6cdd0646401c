// The DNS answer reader: any datagram or TCP message must be read without harm, and so must the
// signature check over what it read. What it reports stays within the message: a TSIG record
// starts after the header and before the end, names are at most 253 characters.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "2-notify/DnsMessage.h"
#include "2-notify/DnsUpdateAnswer.h"
#include "2-notify/TsigSigner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> message(data, size);
  const tarvelle::DnsUpdateAnswer read = tarvelle::ReadDnsUpdateAnswer(message);
  if (read.complete && (!read.header || read.truncated))
    std::abort();
  for (const std::string& owner : read.soaOwners) {
    if (owner.size() > 253)
      std::abort();
  }
  if (read.tsig) {
    if (read.tsig->start < tarvelle::kDnsHeaderSize || read.tsig->start >= size ||
        read.tsig->keyName.size() > 253 || read.tsig->algorithm.size() > 253)
      std::abort();
    static const tarvelle::TsigKey key{.name = "tarvelle-key",
                                       .algorithm = "hmac-sha256",
                                       .secret = "0123456789abcdef0123456789abcdef"};
    static const std::uint8_t requestMac[32] = {};
    (void)tarvelle::CheckTsigAnswer(message, read, key, requestMac, 1765600000);
  }
  return 0;
}
