/*
 * Builds the STUN Binding request and reads Binding responses byte by byte in network order.
 * StunBindingRequest writes a bare 20-byte header. ReadStunAnswer checks the header against the
 * request's transaction id, then walks the attributes and keeps the first IPv4 address of each
 * kind. It reports success with the XOR-mapped or the plain mapped address, or an error with its
 * code.
 */
#include "2-detect/StunMessage.h"

#include <arpa/inet.h>

#include <algorithm>

namespace tarvelle {
namespace {

constexpr std::uint16_t kBindingRequest = 0x0001;
constexpr std::uint16_t kBindingSuccess = 0x0101;
constexpr std::uint16_t kBindingError = 0x0111;
constexpr std::uint16_t kMappedAddress = 0x0001;
constexpr std::uint16_t kErrorCode = 0x0009;
constexpr std::uint16_t kXorMappedAddress = 0x0020;
constexpr std::uint8_t kFamilyIpv4 = 0x01;

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Big-endian reads; every caller first checks that `at` plus the width lies inside `bytes`.
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The IPv4 address of a (XOR-)MAPPED-ADDRESS value: reserved byte, family, port, address.
std::optional<in_addr> MappedIpv4(std::span<const std::uint8_t> value, bool xored) {
  // An IPv4 value is 8 bytes long; the port in bytes 2 and 3 is not read.
  if (value.size() != 8 || value[1] != kFamilyIpv4)
    return std::nullopt;
  in_addr address{};
  // XOR-MAPPED-ADDRESS stores the address XORed with the magic cookie, so the same XOR undoes it.
  address.s_addr = htonl(Read32(value, 4) ^ (xored ? kStunMagicCookie : 0u));
  return address;
}

}  // namespace

std::array<std::uint8_t, kStunHeaderSize> StunBindingRequest(const StunTransactionId& id) {
  std::array<std::uint8_t, kStunHeaderSize> message{};
  message[0] = kBindingRequest >> 8;
  message[1] = kBindingRequest & 0xFF;
  // Bytes 2 and 3: no attributes.
  message[4] = kStunMagicCookie >> 24;
  message[5] = (kStunMagicCookie >> 16) & 0xFF;
  message[6] = (kStunMagicCookie >> 8) & 0xFF;
  message[7] = kStunMagicCookie & 0xFF;
  std::copy(id.begin(), id.end(), message.begin() + 8);
  return message;
}

StunAnswer ReadStunAnswer(std::span<const std::uint8_t> datagram, const StunTransactionId& id) {
  StunAnswer answer;
  if (datagram.size() < kStunHeaderSize)
    return answer;
  const std::uint16_t type = Read16(datagram, 0);
  const std::size_t length = Read16(datagram, 2);
  // The header's length counts only the attribute bytes, so it must equal the datagram size less
  // the 20-byte header, and a multiple of 4.
  if ((type != kBindingSuccess && type != kBindingError) || length % 4 != 0 ||
      length != datagram.size() - kStunHeaderSize || Read32(datagram, 4) != kStunMagicCookie ||
      !std::equal(id.begin(), id.end(), datagram.begin() + 8)) {
    return answer;
  }

  std::optional<in_addr> xorMapped;
  std::optional<in_addr> mapped;
  int errorCode = 0;
  std::size_t at = kStunHeaderSize;
  while (at < datagram.size()) {
    if (datagram.size() - at < 4)
      return answer;
    const std::uint16_t attribute = Read16(datagram, at);
    const std::size_t size = Read16(datagram, at + 2);
    // Values are padded to a multiple of 4: a size of 5 takes 8 bytes, so the next attribute
    // starts 12 bytes on.
    const std::size_t padded = (size + 3) / 4 * 4;
    if (datagram.size() - at - 4 < padded)
      return answer;  // an attribute runs past the end
    const std::span<const std::uint8_t> value = datagram.subspan(at + 4, size);
    // A later copy is read only while no IPv4 address has come from an earlier one.
    if (attribute == kXorMappedAddress && !xorMapped)
      xorMapped = MappedIpv4(value, true);
    else if (attribute == kMappedAddress && !mapped)
      mapped = MappedIpv4(value, false);
    else if (attribute == kErrorCode && size >= 4 && errorCode == 0)
      errorCode = (value[2] & 0x07) * 100 + value[3] % 100;
    at += 4 + padded;
  }
  if (type == kBindingError) {
    answer.kind = StunAnswerKind::Error;
    answer.errorCode = errorCode;
    return answer;
  }
  answer.kind = StunAnswerKind::Success;
  // XOR-MAPPED-ADDRESS wins when both came.
  answer.mapped = xorMapped ? xorMapped : mapped;
  return answer;
}

}  // namespace tarvelle
