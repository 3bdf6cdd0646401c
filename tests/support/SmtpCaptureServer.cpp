#include "tests/support/SmtpCaptureServer.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace tarvelle::test {

SmtpCaptureServer::SmtpCaptureServer(const std::string& login, const std::string& host, int port)
    : SmtpCaptureServer(SmtpCaptureOptions{login, host, port, "", "", "", {}}) {}

SmtpCaptureServer::SmtpCaptureServer(const SmtpCaptureOptions& options) {
  const std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0 ||
      !Shell(python + " -c 'import aiosmtpd' >/dev/null 2>&1")) {
    error_ = "python3-aiosmtpd is not installed";
    return;
  }
  std::vector<std::string> argv = {
      python,   TARVELLE_SOURCE_DIR "/tests/support/smtp_capture_server.py",
      "--host", options.host,
      "--port", std::to_string(options.port),
      "--dir",  dir_.Path().string()};
  if (!options.login.empty())
    argv.insert(argv.end(), {"--login", options.login});
  if (!options.tls.empty()) {
    argv.insert(argv.end(),
                {"--tls", options.tls, "--certificate", options.certificate, "--key", options.key});
  }
  for (const std::string& mechanism : options.excludeAuth)
    argv.insert(argv.end(), {"--exclude-auth", mechanism});
  // The first line is the port; the server may take a moment to import its modules.
  process_ = std::make_unique<ServerProcess>(argv);
  int value = 0;
  if (process_->Started() && process_->WaitForOutput("\n", std::chrono::seconds(20)))
    value = std::atoi(process_->Output().c_str());
  if (value <= 0 || value > 65535) {
    error_ = "the SMTP server did not start: " + process_->Output();
    return;
  }
  port_ = static_cast<std::uint16_t>(value);
}

std::vector<CapturedMail> SmtpCaptureServer::Mails() const {
  std::vector<CapturedMail> mails;
  for (int i = 1;; ++i) {
    std::filesystem::path envelope = dir_.File(std::to_string(i) + ".env");
    if (!std::filesystem::exists(envelope))
      return mails;
    CapturedMail mail;
    std::istringstream lines(ReadFile(envelope));
    std::string line;
    std::getline(lines, mail.sender);
    while (std::getline(lines, line)) {
      if (line.rfind("auth:", 0) == 0) {
        mail.login = line.substr(5);
      } else if (line.rfind("options:", 0) == 0) {
        mail.options = line.substr(8);
      } else {
        mail.recipients.push_back(line);
      }
    }
    mail.bytes = ReadFile(dir_.File(std::to_string(i) + ".eml"));
    mails.push_back(std::move(mail));
  }
}

std::vector<std::string> SmtpCaptureServer::AuthAttempts() const {
  std::vector<std::string> attempts;
  std::istringstream lines(ReadFile(dir_.File("auth.log")));
  std::string line;
  while (std::getline(lines, line))
    attempts.push_back(line);
  return attempts;
}

}  // namespace tarvelle::test
