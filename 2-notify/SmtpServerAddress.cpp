#include "2-notify/SmtpServerAddress.h"

#include <algorithm>

namespace tarvelle {
namespace {

// 1 to 65535 written in at most five digits; 0 otherwise.
std::uint16_t PortNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  unsigned value = 0;
  for (char c : digits)
    value = value * 10 + static_cast<unsigned>(c - '0');
  return value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

}  // namespace

SmtpServerAddress ParseSmtpServer(std::string_view text) {
  SmtpServerAddress whole{std::string(text), kSmtpPort};
  if (text.starts_with('[')) {
    std::size_t close = text.find(']');
    if (close == text.npos)
      return whole;
    std::string_view rest = text.substr(close + 1);
    if (rest.empty())
      return {std::string(text.substr(1, close - 1)), kSmtpPort};
    std::uint16_t port = rest.starts_with(':') ? PortNumber(rest.substr(1)) : 0;
    if (port == 0)
      return whole;
    return {std::string(text.substr(1, close - 1)), port};
  }
  std::size_t colon = text.find(':');
  if (colon == text.npos || text.find(':', colon + 1) != text.npos)
    return whole;  // no port, or an IPv6 address without brackets
  std::uint16_t port = PortNumber(text.substr(colon + 1));
  if (port == 0)
    return whole;
  return {std::string(text.substr(0, colon)), port};
}

SmtpSecurity SecurityForPort(std::uint16_t port) {
  if (port == kSmtpPort)
    return SmtpSecurity::Plain;
  return port == kSmtpImplicitTlsPort ? SmtpSecurity::ImplicitTls : SmtpSecurity::StartTls;
}

}  // namespace tarvelle
