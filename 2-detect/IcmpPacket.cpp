/*
 * Builds ICMP echo requests and matches incoming bytes against one probe, for the three ways a
 * socket delivers answers: raw packets with their IPv4 header, datagram replies without it, and
 * entries of the error queue. Header fields are read big-endian, but addresses stay in network
 * order so they compare directly with in_addr values. An error counts only when the request it
 * quotes carries the probe's sequence and, where the code checks it, the probe's identifier and
 * destination.
 */
#include "2-detect/IcmpPacket.h"

#include <algorithm>

namespace tarvelle {
namespace {

constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::size_t kIpHeaderMinSize = 20;
constexpr std::uint8_t kProtocolIcmp = 1;

// Big-endian: bytes 0x12, 0x34 give 0x1234.
std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// Keeps the address in network byte order, as in_addr holds it.
std::uint32_t ReadAddress(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t address = 0;
  auto* out = reinterpret_cast<std::uint8_t*>(&address);
  for (std::size_t i = 0; i < 4; ++i)
    out[i] = bytes[at + i];
  return address;
}

// Length of the IPv4 header at the start of `packet`, or 0 when there is no sound one.
std::size_t IpHeaderSize(std::span<const std::uint8_t> packet) {
  // The top four bits of the first byte are the IP version; the low four bits are the header
  // length in 32-bit words.
  if (packet.size() < kIpHeaderMinSize || (packet[0] >> 4) != 4)
    return 0;
  // Example: 0x45 gives 5 × 4 = 20 bytes; 0x46 gives 24, with options.
  std::size_t size = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
  // A result of at least 20 also lets callers read the protocol at offset 9 and the addresses at
  // 12 and 16 without a bounds check.
  if (size < kIpHeaderMinSize || size > packet.size())
    return 0;
  return size;
}

bool IsEchoError(std::uint8_t type) {
  return std::find(kIcmpEchoErrors.begin(), kIcmpEchoErrors.end(), type) != kIcmpEchoErrors.end();
}

// `message` starts with the request's ICMP header; true when it is the probe's request.
bool IsProbeRequest(std::span<const std::uint8_t> message, const EchoProbe& probe,
                    bool checkIdentifier) {
  // Queued errors pass false, since the kernel sets the identifier of datagram requests itself.
  if (message.size() < kIcmpHeaderSize || message[0] != kIcmpEchoRequest)
    return false;
  if (checkIdentifier && Read16(message, 4) != probe.identifier)
    return false;
  return Read16(message, 6) == probe.sequence;
}

}  // namespace

std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  // Sums 16-bit big-endian words; an odd last byte counts as the high byte of a word whose low
  // byte is zero.
  for (; i + 1 < bytes.size(); i += 2)
    sum += Read16(bytes, i);
  if (i < bytes.size())
    sum += static_cast<std::uint32_t>(bytes[i]) << 8;
  // Folds carries back in: 0x2FFFF becomes 0xFFFF + 2 = 0x10001, then 0x0002, whose complement is
  // 0xFFFD.
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::span<const std::uint8_t> data) {
  // Zero-filled, so the code byte and the checksum field are zero while the checksum is computed.
  std::vector<std::uint8_t> request(kIcmpHeaderSize + data.size());
  request[0] = kIcmpEchoRequest;
  request[4] = static_cast<std::uint8_t>(identifier >> 8);
  request[5] = static_cast<std::uint8_t>(identifier);
  request[6] = static_cast<std::uint8_t>(sequence >> 8);
  request[7] = static_cast<std::uint8_t>(sequence);
  std::copy(data.begin(), data.end(), request.begin() + kIcmpHeaderSize);
  std::uint16_t checksum = InternetChecksum(request);
  request[2] = static_cast<std::uint8_t>(checksum >> 8);
  request[3] = static_cast<std::uint8_t>(checksum);
  return request;
}

std::optional<IcmpAnswer> MatchRawPacket(std::span<const std::uint8_t> packet,
                                         const EchoProbe& probe) {
  std::size_t ipSize = IpHeaderSize(packet);
  // Offset 9 is the protocol; only ICMP (1) can be an answer.
  if (ipSize == 0 || packet[9] != kProtocolIcmp)
    return std::nullopt;
  // The sender of this packet: the destination for an echo reply, a router for an error.
  std::uint32_t source = ReadAddress(packet, 12);
  std::span<const std::uint8_t> icmp = packet.subspan(ipSize);
  if (icmp.size() < kIcmpHeaderSize)
    return std::nullopt;

  std::uint8_t type = icmp[0];
  if (type == kIcmpEchoReply) {
    // A raw socket sees every ping on the host, so both the identifier and the sequence must
    // match.
    if (Read16(icmp, 4) != probe.identifier || Read16(icmp, 6) != probe.sequence) {
      return std::nullopt;
    }
    return IcmpAnswer{source, 0, icmp.size() - kIcmpHeaderSize};
  }
  if (!IsEchoError(type))
    return std::nullopt;

  // The error quotes our request: its IPv4 header, then at least its ICMP header.
  std::span<const std::uint8_t> quoted = icmp.subspan(kIcmpHeaderSize);
  std::size_t quotedIpSize = IpHeaderSize(quoted);
  if (quotedIpSize == 0 || quoted[9] != kProtocolIcmp)
    return std::nullopt;
  if (ReadAddress(quoted, 16) != probe.destination)
    return std::nullopt;
  std::span<const std::uint8_t> request = quoted.subspan(quotedIpSize);
  if (!IsProbeRequest(request, probe, true))
    return std::nullopt;
  // Example: time exceeded (11) code 0 gives 2816, 0x0B00; unreachable (3) code 3 gives 771.
  std::uint32_t status = static_cast<std::uint32_t>(type) * 256 + icmp[1];
  // Counts only the part of the request's data that the router quoted, which may be less than was
  // sent.
  return IcmpAnswer{source, status, request.size() - kIcmpHeaderSize};
}

std::optional<IcmpAnswer> MatchDatagramReply(std::span<const std::uint8_t> message,
                                             std::uint32_t source, const EchoProbe& probe) {
  if (message.size() < kIcmpHeaderSize || message[0] != kIcmpEchoReply)
    return std::nullopt;
  // Only the sequence is compared, because the kernel has already matched the identifier.
  if (Read16(message, 6) != probe.sequence)
    return std::nullopt;
  return IcmpAnswer{source, 0, message.size() - kIcmpHeaderSize};
}

std::optional<IcmpAnswer> MatchQueuedError(std::span<const std::uint8_t> quoted, std::uint8_t type,
                                           std::uint8_t code, std::uint32_t offender,
                                           const EchoProbe& probe) {
  // `quoted` starts at the request's ICMP header, with no IPv4 header before it.
  if (!IsEchoError(type) || !IsProbeRequest(quoted, probe, false))
    return std::nullopt;
  std::uint32_t status = static_cast<std::uint32_t>(type) * 256 + code;
  return IcmpAnswer{offender, status, quoted.size() - kIcmpHeaderSize};
}

}  // namespace tarvelle
