#pragma once
// IsInternetAddress: the one judgement of whether an IPv4 address can be this machine's address on
// the Internet. Every method (local, route trace, web page, STUN) asks it of each address it meets.
//
// Only a complete dotted-decimal address (four parts, 0 to 255, no leading zeros) can be one, and
// never one of these blocks:
//   0.0.0.0/8 (this network)          10.0.0.0/8 (private)
//   100.64.0.0/10 (carrier-grade NAT) 127.0.0.0/8 (loopback)
//   169.254.0.0/16 (link-local)       172.16.0.0/12 (private)
//   192.0.0.0/24 (protocol use)       192.168.0.0/16 (private)
//   198.18.0.0/15 (benchmarking)      224.0.0.0/4 (multicast)
//   240.0.0.0/4 (reserved, with 255.255.255.255)
// The documentation blocks 192.0.2.0/24, 198.51.100.0/24 and 203.0.113.0/24 stay usable: they never
// occur on a real line, and the tests use them as public addresses.
#include <netinet/in.h>

#include <optional>
#include <string_view>

namespace tarvelle {

bool IsInternetAddress(std::string_view text);

// The address of a complete dotted-decimal text as above, or nothing.
std::optional<in_addr> ParseDottedAddress(std::string_view text);

// A whole dotted-decimal address in 100.64.0.0/10: the provider's side of carrier-grade NAT, never
// reachable from the Internet.
bool IsSharedAddress(std::string_view text);

}  // namespace tarvelle
