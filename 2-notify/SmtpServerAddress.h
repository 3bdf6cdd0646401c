#pragma once
// The SMTP server of a group as stored: "host" or "host:port" ("[address]:port" for an IPv6
// address; a bare IPv6 address is a host without a port). No port means 25. A port that is not a
// number from 1 to 65535 leaves the whole text as the host, which then cannot be reached.
//
// The port alone chooses the connection's security, with no fall-back: 25 is the plain dialogue,
// 465 is TLS from the first byte, any other port must be upgraded with STARTTLS before the login
// and the message.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelle {

enum class SmtpSecurity { Plain, StartTls, ImplicitTls };

inline constexpr std::uint16_t kSmtpPort = 25;
inline constexpr std::uint16_t kSmtpImplicitTlsPort = 465;

struct SmtpServerAddress {
  std::string host;
  std::uint16_t port = kSmtpPort;
};

SmtpServerAddress ParseSmtpServer(std::string_view text);
SmtpSecurity SecurityForPort(std::uint16_t port);

}  // namespace tarvelle
