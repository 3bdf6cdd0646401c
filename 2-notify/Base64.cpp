#include "2-notify/Base64.h"

#include <cstdint>

namespace tarvelle {

std::string Base64::Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                          static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                          static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  std::size_t left = bytes.size() - i;
  if (left == 0)
    return out;
  std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
  if (left == 2)
    group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
  out += kAlphabet[group >> 18];
  out += kAlphabet[(group >> 12) & 63];
  out += left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
  out += '=';
  return out;
}

std::optional<std::string> Base64::Decode(std::string_view text) {
  std::string out;
  std::uint32_t group = 0;
  int held = 0;     // characters in `group`
  int padding = 0;  // "=" seen
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
      continue;
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else if (c == '=' && held >= 2)
      value = -1;
    else
      return std::nullopt;
    if (value < 0) {
      ++padding;
      value = 0;
    } else if (padding > 0) {
      return std::nullopt;  // a character after "="
    }
    group = group << 6 | static_cast<std::uint32_t>(value);
    if (++held < 4)
      continue;
    const int bytes = 3 - padding;
    if (bytes < 1 || (padding > 0 && (group & ((1u << (8 * padding)) - 1)) != 0))
      return std::nullopt;
    for (int i = 0; i < bytes; ++i)
      out += static_cast<char>((group >> (16 - 8 * i)) & 0xFF);
    group = 0;
    held = 0;
    if (padding > 0)
      padding = 3;  // nothing may follow the group that ends with "="
  }
  if (held != 0)
    return std::nullopt;
  return out;
}

}  // namespace tarvelle
