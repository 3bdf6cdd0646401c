/*
 * Parses dotted-decimal IPv4 text into an address and judges it against a fixed table of blocks
 * that hold no Internet address. IsSharedAddress tests only the carrier-grade NAT block. Both
 * judgements start from ParseDottedAddress, so text it refuses is neither.
 */
#include "2-detect/PrivateAddress.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>

namespace tarvelle {
namespace {

struct Block {
  std::uint32_t network;
  int prefix;

  bool Holds(std::uint32_t address) const {
    // A prefix of 0 is handled apart because shifting a 32-bit value by 32 is undefined. For /10
    // the mask is ~0 << 22 = 0xFFC00000, and `network` must have its host bits zero, or no address
    // matches.
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return (address & mask) == network;
  }
};

// The blocks that never hold a machine's Internet address; PrivateAddress.h names each.
constexpr std::array<Block, 11> kNotInternet = {{
    {0x00000000u, 8},   // 0.0.0.0/8
    {0x0A000000u, 8},   // 10.0.0.0/8
    {0x64400000u, 10},  // 100.64.0.0/10
    {0x7F000000u, 8},   // 127.0.0.0/8
    {0xA9FE0000u, 16},  // 169.254.0.0/16
    {0xAC100000u, 12},  // 172.16.0.0/12
    {0xC0000000u, 24},  // 192.0.0.0/24
    {0xC0A80000u, 16},  // 192.168.0.0/16
    {0xC6120000u, 15},  // 198.18.0.0/15
    {0xE0000000u, 4},   // 224.0.0.0/4
    {0xF0000000u, 4},   // 240.0.0.0/4
}};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<in_addr> ParseDottedAddress(std::string_view text) {
  std::uint32_t address = 0;
  int parts = 0;
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = i;
    std::uint32_t value = 0;
    while (i < text.size() && IsDigit(text[i]) && i - start < 3) {
      value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
      ++i;
    }
    const std::size_t length = i - start;
    if (length == 0 || value > 255 || (length > 1 && text[start] == '0'))
      return std::nullopt;
    address = address << 8 | value;
    ++parts;
    if (i == text.size()) {
      if (parts != 4)
        return std::nullopt;
      in_addr result{};
      result.s_addr = htonl(address);
      return result;
    }
    if (text[i] != '.' || parts == 4)
      return std::nullopt;
    ++i;
  }
}

bool IsSharedAddress(std::string_view text) {
  const std::optional<in_addr> address = ParseDottedAddress(text);
  // The mask keeps the top 10 bits, the /10 prefix.
  return address && (ntohl(address->s_addr) & 0xFFC00000u) == 0x64400000u;  // 100.64.0.0/10
}

bool IsInternetAddress(std::string_view text) {
  const std::optional<in_addr> address = ParseDottedAddress(text);
  if (!address)
    return false;
  const std::uint32_t host = ntohl(address->s_addr);
  for (const Block& block : kNotInternet) {
    if (block.Holds(host))
      return false;
  }
  return true;
}

}  // namespace tarvelle
