/*
 * Builds STUN messages byte by byte for the tests: StunTestMessage assembles a header with the
 * cookie and a transaction id around a list of type–value attributes, and XorMapped makes an
 * XOR-MAPPED-ADDRESS value to put in one. kStunTestId is the default id for both the messages and
 * the reader.
 */
#pragma once
// STUN answers for the tests, built byte by byte (2-detect/StunMessage.h reads them).
#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "2-detect/StunMessage.h"

namespace tarvelle::test {

// The same twelve bytes the binding request test expects after the cookie.
inline constexpr StunTransactionId kStunTestId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

using StunAttribute = std::pair<std::uint16_t, std::vector<std::uint8_t>>;

// A message of `type` with the header's length, the cookie, `id` and the attributes, padded.
inline std::vector<std::uint8_t> StunTestMessage(std::uint16_t type,
                                                 const std::vector<StunAttribute>& attributes,
                                                 const StunTransactionId& id = kStunTestId) {
  // Each attribute is written as a big-endian 16-bit type, a big-endian 16-bit value length, and
  // the value itself.
  std::vector<std::uint8_t> body;
  for (const auto& [attribute, value] : attributes) {
    body.insert(body.end(), {static_cast<std::uint8_t>(attribute >> 8),
                             static_cast<std::uint8_t>(attribute & 0xFF),
                             static_cast<std::uint8_t>(value.size() >> 8),
                             static_cast<std::uint8_t>(value.size() & 0xFF)});
    body.insert(body.end(), value.begin(), value.end());
    // Pads the value with zero bytes to a multiple of four. For a 3-byte value, 4 + 3 = 7 bytes
    // become (7 + 3) / 4 * 4 = 8, while the attribute's length field still says 3.
    body.resize((body.size() + 3) / 4 * 4);
  }
  // The header's length field counts the padded body without the 20-byte header; bytes 4 to 7 are
  // the fixed cookie.
  std::vector<std::uint8_t> message = {static_cast<std::uint8_t>(type >> 8),
                                       static_cast<std::uint8_t>(type & 0xFF),
                                       static_cast<std::uint8_t>(body.size() >> 8),
                                       static_cast<std::uint8_t>(body.size() & 0xFF),
                                       0x21,
                                       0x12,
                                       0xA4,
                                       0x42};
  message.insert(message.end(), id.begin(), id.end());
  message.insert(message.end(), body.begin(), body.end());
  return message;
}

// An XOR-MAPPED-ADDRESS value for `address`, port 40000.
inline std::vector<std::uint8_t> XorMapped(const std::string& address) {
  in_addr parsed{};
  ::inet_pton(AF_INET, address.c_str(), &parsed);
  // The address is XORed in host order with the whole cookie and the port with the cookie's top 16
  // bits, then both are written big-endian.
  const std::uint32_t x = ntohl(parsed.s_addr) ^ kStunMagicCookie;
  const std::uint16_t port = 40000 ^ (kStunMagicCookie >> 16);
  // A zero byte, then family 1 (IPv4), then the XORed port and address.
  return {0,
          1,
          static_cast<std::uint8_t>(port >> 8),
          static_cast<std::uint8_t>(port & 0xFF),
          static_cast<std::uint8_t>(x >> 24),
          static_cast<std::uint8_t>(x >> 16),
          static_cast<std::uint8_t>(x >> 8),
          static_cast<std::uint8_t>(x)};
}

}  // namespace tarvelle::test
