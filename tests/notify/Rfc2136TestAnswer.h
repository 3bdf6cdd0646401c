#pragma once
// A server's answer to a signed update, made and signed here as a server signs it (RFC 8945
// §5.3): the header, the zone section, and the TSIG record.
#include <cstdint>
#include <vector>

#include "1-core/CryptoLibrary.h"
#include "2-notify/DnsMessage.h"
#include "2-notify/TsigSigner.h"

namespace tarvelle::test {

struct UpdateAnswer {
  std::uint16_t id = 0x1234;
  int rcode = kDnsNoError;
  int opcode = kDnsOpcodeUpdate;
  bool truncated = false;
  bool tsig = true;  // a TSIG record at all
  bool sign = true;  // with a MAC (none: as for BADKEY, BADSIG)
  std::uint16_t error = 0;
  TsigKey key = {};
  std::uint64_t signedAt = 0;
  bool spoil = false;  // a byte of the signed part changed after signing
};

inline std::vector<std::uint8_t> MakeUpdateAnswer(const UpdateAnswer& a,
                                                  const std::vector<std::uint8_t>& requestMac) {
  std::vector<std::uint8_t> out;
  const int flags = kDnsFlagResponse | a.opcode << kDnsOpcodeShift | a.rcode |
                    (a.truncated ? kDnsFlagTruncated : 0);
  AppendDnsHeader(out,
                  {.id = a.id, .flags = static_cast<std::uint16_t>(flags), .counts = {1, 0, 0, 0}});
  AppendDnsName(out, "example.test");
  AppendU16(out, kDnsTypeSoa);
  AppendU16(out, kDnsClassIn);
  if (!a.tsig)
    return out;
  std::vector<std::uint8_t> mac;
  if (a.sign) {
    std::vector<std::uint8_t> data;
    AppendU16(data, static_cast<std::uint16_t>(requestMac.size()));
    data.insert(data.end(), requestMac.begin(), requestMac.end());
    data.insert(data.end(), out.begin(), out.end());
    AppendDnsName(data, a.key.name);
    AppendU16(data, kDnsClassAny);
    AppendU32(data, 0);
    AppendDnsName(data, a.key.algorithm);
    AppendU48(data, a.signedAt);
    AppendU16(data, kTsigFudge);
    AppendU16(data, a.error);
    AppendU16(data, 0);
    const auto* secret = reinterpret_cast<const std::uint8_t*>(a.key.secret.data());
    mac = ComputeHmac(a.key.algorithm == "hmac-sha512" ? HmacDigest::Sha512 : HmacDigest::Sha256,
                      std::span(secret, a.key.secret.size()), data);
  }
  std::vector<std::uint8_t> rdata;
  AppendDnsName(rdata, a.key.algorithm);
  AppendU48(rdata, a.signedAt);
  AppendU16(rdata, kTsigFudge);
  AppendU16(rdata, static_cast<std::uint16_t>(mac.size()));
  rdata.insert(rdata.end(), mac.begin(), mac.end());
  AppendU16(rdata, a.id);
  AppendU16(rdata, a.error);
  AppendU16(rdata, 0);
  AppendDnsRecord(out, a.key.name, kDnsTypeTsig, kDnsClassAny, 0, rdata);
  out[11] = 1;
  if (a.spoil)
    out[kDnsHeaderSize + 1] ^= 0x20;  // the zone's first letter in upper case
  return out;
}

}  // namespace tarvelle::test
