#pragma once
// A real SMTP server for tests: Debian's aiosmtpd (python3-aiosmtpd, run with /usr/bin/python3),
// started on HOST:PORT (port 0: the system picks) and stopped by its process id. It keeps every
// message it accepts with its envelope; with a login it offers AUTH LOGIN without TLS.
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
  std::string login;  // the user name it authenticated as; empty without AUTH
  std::string bytes;  // the message as the recipient gets it (dot transparency undone)
};

class SmtpCaptureServer {
 public:
  // `login` is "user:password", or empty for no authentication.
  explicit SmtpCaptureServer(const std::string& login = "", const std::string& host = "127.0.0.1",
                             int port = 0);

  // Empty when running; otherwise why it did not start.
  const std::string& Error() const { return error_; }
  std::uint16_t Port() const { return port_; }
  std::vector<CapturedMail> Mails() const;

 private:
  TempDir dir_;
  std::unique_ptr<ServerProcess> process_;
  std::uint16_t port_ = 0;
  std::string error_;
};

}  // namespace tarvelle::test
