#pragma once
// A real SMTP server for tests: Debian's aiosmtpd (python3-aiosmtpd, run with /usr/bin/python3),
// started on HOST:PORT (port 0: the system picks) and stopped by its process id. It keeps every
// message it accepts with its envelope; with a login it offers AUTH LOGIN and PLAIN, without TLS,
// or with STARTTLS required first, or over TLS from the first byte.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvelle::test {

struct CapturedMail {
  std::string sender;
  std::vector<std::string> recipients;
  std::string login;    // the user name it authenticated as; empty without AUTH
  std::string options;  // the MAIL FROM parameters ("BODY=8BITMIME"), blank-separated
  std::string bytes;    // the message as the recipient gets it (dot transparency undone)
};

struct SmtpCaptureOptions {
  std::string login;  // "user:password", or empty for no authentication
  std::string host = "127.0.0.1";
  int port = 0;
  std::string tls;  // empty, "starttls" or "implicit"
  std::string certificate, key;
  std::vector<std::string> excludeAuth;  // mechanisms not offered: "LOGIN"
};

class SmtpCaptureServer {
 public:
  // `login` is "user:password", or empty for no authentication.
  explicit SmtpCaptureServer(const std::string& login = "", const std::string& host = "127.0.0.1",
                             int port = 0);
  explicit SmtpCaptureServer(const SmtpCaptureOptions& options);

  // Empty when running; otherwise why it did not start.
  const std::string& Error() const { return error_; }
  std::uint16_t Port() const { return port_; }
  std::vector<CapturedMail> Mails() const;
  // Every login attempt, "MECHANISM LOGIN ok" or "... refused", in order.
  std::vector<std::string> AuthAttempts() const;

 private:
  TempDir dir_;
  std::unique_ptr<ServerProcess> process_;
  std::uint16_t port_ = 0;
  std::string error_;
};

}  // namespace tarvelle::test
