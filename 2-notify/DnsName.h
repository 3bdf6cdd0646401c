#pragma once
// DNS names as users write them and services send them back: a final "." and letter case aside,
// and the place of a DNS server as "--server" gives it. One home for the rules every dynamic-DNS
// service shares: a zone is a valid name, a host belongs to its zone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelle {

inline constexpr std::uint16_t kDnsDefaultPort = 53;

// The name without a final ".".
std::string_view WithoutFinalDot(std::string_view name);

// A name of labels of 1 to 63 letters, digits, "-" or "_" joined by ".", at most 253 characters
// (255 bytes in wire form), a final "." allowed.
bool IsValidDnsName(std::string_view name);

// The name in lower case without a final ".": the form names are compared in.
std::string CanonicalDnsName(std::string_view name);

// `name` is `zone` or a name under it (both canonical or not: letter case and a final "." aside).
// Every name is under the root, the empty zone.
bool IsDnsNameUnder(std::string_view name, std::string_view zone);

// The name within the zone it is under: "home" for home.example.com in example.com, empty for
// the zone itself.
std::string RelativeDnsName(std::string_view name, std::string_view zone);

struct DnsServerPlace {
  std::string host;  // a name or an address, an IPv6 one without its brackets
  std::uint16_t port = kDnsDefaultPort;
};

// host, host:port, [IPv6] or [IPv6]:port: the host of letters, digits, "-", "." and "_" (an IPv4
// address too), the IPv6 address of hex digits, ":" and ".", the port 1 to 65535. Nothing for
// anything else.
std::optional<DnsServerPlace> ReadDnsServer(std::string_view text);

}  // namespace tarvelle
