#include "2-notify/DnsMessage.h"

#include "1-core/AsciiText.h"

namespace tarvelle {

std::string DnsRcodeName(int rcode) {
  switch (rcode) {
    case kDnsNoError:
      return "NOERROR";
    case kDnsFormErr:
      return "FORMERR";
    case kDnsServFail:
      return "SERVFAIL";
    case kDnsNxDomain:
      return "NXDOMAIN";
    case kDnsNotImp:
      return "NOTIMP";
    case kDnsRefused:
      return "REFUSED";
    case kDnsYxDomain:
      return "YXDOMAIN";
    case kDnsYxRrset:
      return "YXRRSET";
    case kDnsNxRrset:
      return "NXRRSET";
    case kDnsNotAuth:
      return "NOTAUTH";
    case kDnsNotZone:
      return "NOTZONE";
    case kDnsBadSig:
      return "BADSIG";
    case kDnsBadKey:
      return "BADKEY";
    case kDnsBadTime:
      return "BADTIME";
    case kDnsBadTrunc:
      return "BADTRUNC";
    default:
      return "RCODE " + std::to_string(rcode);
  }
}

void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  AppendU16(out, static_cast<std::uint16_t>(value >> 16));
  AppendU16(out, static_cast<std::uint16_t>(value));
}

void AppendU48(std::vector<std::uint8_t>& out, std::uint64_t value) {
  AppendU16(out, static_cast<std::uint16_t>(value >> 32));
  AppendU32(out, static_cast<std::uint32_t>(value));
}

void AppendDnsName(std::vector<std::uint8_t>& out, std::string_view name) {
  name = WithoutFinalDot(name);
  while (!name.empty()) {
    std::size_t dot = name.find('.');
    std::string_view label = name.substr(0, dot);
    out.push_back(static_cast<std::uint8_t>(label.size()));
    for (char c : label)
      out.push_back(static_cast<std::uint8_t>(AsciiLower(c)));
    name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  }
  out.push_back(0);
}

void AppendDnsHeader(std::vector<std::uint8_t>& out, const DnsHeader& header) {
  AppendU16(out, header.id);
  AppendU16(out, header.flags);
  for (std::uint16_t count : header.counts)
    AppendU16(out, count);
}

void AppendDnsRecord(std::vector<std::uint8_t>& out, std::string_view owner, std::uint16_t type,
                     std::uint16_t dnsClass, std::uint32_t ttl,
                     std::span<const std::uint8_t> data) {
  AppendDnsName(out, owner);
  AppendU16(out, type);
  AppendU16(out, dnsClass);
  AppendU32(out, ttl);
  AppendU16(out, static_cast<std::uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> BuildDnsQuery(std::uint16_t id, std::string_view name,
                                        std::uint16_t type) {
  std::vector<std::uint8_t> out;
  AppendDnsHeader(out, {.id = id, .flags = 0, .counts = {1, 0, 0, 0}});
  AppendDnsName(out, name);
  AppendU16(out, type);
  AppendU16(out, kDnsClassIn);
  return out;
}

}  // namespace tarvelle
