#pragma once
// The bytes of ICMP echo: building a request and recognising what answers it. An answer counts only
// when it belongs to one probe: an echo reply carrying the probe's identifier and sequence number,
// or an ICMP error quoting that very request. Everything else on the socket (other programs'
// pings, late answers to earlier probes, our own requests seen on loopback) is not an answer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvelle {

inline constexpr std::uint8_t kIcmpEchoReply = 0;
inline constexpr std::uint8_t kIcmpEchoRequest = 8;
// The ICMP errors that can answer an echo request, quoting it: destination unreachable, source
// quench, redirect, time exceeded, parameter problem.
inline constexpr std::array<std::uint8_t, 5> kIcmpEchoErrors = {3, 4, 5, 11, 12};

// Identifies one probe. `destination` is the IPv4 address in network byte order.
struct EchoProbe {
  std::uint32_t destination = 0;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
};

// What came back for a probe. `status` is 0 for an echo reply and otherwise the ICMP type × 256 +
// code of the error (time exceeded in transit is 0x0B00). `dataSize` counts the probe's data bytes
// that the answer carried back: all of them in an echo reply, the quoted part in an error.
struct IcmpAnswer {
  std::uint32_t source = 0;  // network byte order
  std::uint32_t status = 0;
  std::size_t dataSize = 0;
};

// The RFC 1071 checksum over `bytes`.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes);

// An echo request (ICMP header with checksum, then `data`).
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::span<const std::uint8_t> data);

// A packet read from a raw ICMP socket: IPv4 header, then the ICMP message.
std::optional<IcmpAnswer> MatchRawPacket(std::span<const std::uint8_t> packet,
                                         const EchoProbe& probe);

// A message read from a datagram ICMP socket: the ICMP message alone, the kernel having matched
// the identifier already. `source` is where it came from.
std::optional<IcmpAnswer> MatchDatagramReply(std::span<const std::uint8_t> message,
                                             std::uint32_t source, const EchoProbe& probe);

// An entry of a datagram socket's error queue: the kernel hands back the offending request from
// its ICMP header on, with the error's type and code and the router that sent it.
std::optional<IcmpAnswer> MatchQueuedError(std::span<const std::uint8_t> quoted, std::uint8_t type,
                                           std::uint8_t code, std::uint32_t offender,
                                           const EchoProbe& probe);

}  // namespace tarvelle
