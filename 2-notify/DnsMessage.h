#pragma once
// DNS messages in wire form (RFC 1035 §4), as a dynamic update and its zone lookup write them:
// names (never compressed, in lower case, so that the same text always gives the same bytes, as
// a TSIG signature needs), the header, records, and the codes the answers carry. Numbers are in
// network order.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "2-notify/DnsName.h"

namespace tarvelle {

inline constexpr std::uint16_t kDnsTypeA = 1;
inline constexpr std::uint16_t kDnsTypeSoa = 6;
inline constexpr std::uint16_t kDnsTypeAaaa = 28;
inline constexpr std::uint16_t kDnsTypeTsig = 250;
inline constexpr std::uint16_t kDnsClassIn = 1;
inline constexpr std::uint16_t kDnsClassAny = 255;

inline constexpr int kDnsOpcodeQuery = 0;
inline constexpr int kDnsOpcodeUpdate = 5;

inline constexpr std::size_t kDnsHeaderSize = 12;
// The header's flag bits and fields.
inline constexpr std::uint16_t kDnsFlagResponse = 0x8000;
inline constexpr std::uint16_t kDnsFlagTruncated = 0x0200;
inline constexpr int kDnsOpcodeShift = 11;

// Response codes, with the TSIG errors that travel in the TSIG record's error field (RFC 8945).
enum DnsRcode : int {
  kDnsNoError = 0,
  kDnsFormErr = 1,
  kDnsServFail = 2,
  kDnsNxDomain = 3,
  kDnsNotImp = 4,
  kDnsRefused = 5,
  kDnsYxDomain = 6,
  kDnsYxRrset = 7,
  kDnsNxRrset = 8,
  kDnsNotAuth = 9,
  kDnsNotZone = 10,
  kDnsBadSig = 16,
  kDnsBadKey = 17,
  kDnsBadTime = 18,
  kDnsBadTrunc = 22,
};

// "NOERROR", "REFUSED", "BADKEY"...; "RCODE n" for a code without a name here.
std::string DnsRcodeName(int rcode);

void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value);
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendU48(std::vector<std::uint8_t>& out, std::uint64_t value);

// The name's wire form in lower case, uncompressed; only for a valid name (IsValidDnsName).
void AppendDnsName(std::vector<std::uint8_t>& out, std::string_view name);

struct DnsHeader {
  std::uint16_t id = 0;
  std::uint16_t flags = 0;                 // QR, opcode, AA, TC, RD, RA, Z, rcode
  std::uint16_t counts[4] = {0, 0, 0, 0};  // question/zone, answer/prerequisite, authority/update,
                                           // additional
};

void AppendDnsHeader(std::vector<std::uint8_t>& out, const DnsHeader& header);

// One record: owner, type, class, TTL, the data's length and the data.
void AppendDnsRecord(std::vector<std::uint8_t>& out, std::string_view owner, std::uint16_t type,
                     std::uint16_t dnsClass, std::uint32_t ttl, std::span<const std::uint8_t> data);

// A plain query (no recursion asked) for `name`'s records of `type` in class IN.
std::vector<std::uint8_t> BuildDnsQuery(std::uint16_t id, std::string_view name,
                                        std::uint16_t type);

}  // namespace tarvelle
