#include "tests/support/SmtpCaptureServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace tarvelle::test {

SmtpCaptureServer::SmtpCaptureServer(const std::string& login, const std::string& host, int port) {
  const std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0 ||
      !Shell(python + " -c 'import aiosmtpd' >/dev/null 2>&1")) {
    error_ = "python3-aiosmtpd is not installed";
    return;
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  std::vector<std::string> argv = {
      python,   TARVELLE_SOURCE_DIR "/tests/support/smtp_capture_server.py",
      "--host", host,
      "--port", std::to_string(port),
      "--dir",  dir_.Path().string()};
  if (!login.empty()) {
    argv.push_back("--login");
    argv.push_back(login);
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    std::vector<char*> args;
    for (std::string& a : argv)
      args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The first line is the port; the server may take a moment to import its modules.
  std::string line;
  pollfd fd{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && ::poll(&fd, 1, 20000) > 0) {
    char buffer[64];
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0)
      break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int value = std::atoi(line.c_str());
  if (value <= 0 || value > 65535) {
    error_ = "the SMTP server did not start";
    return;
  }
  port_ = static_cast<std::uint16_t>(value);
}

SmtpCaptureServer::~SmtpCaptureServer() {
  if (pid_ <= 0)
    return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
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
      } else {
        mail.recipients.push_back(line);
      }
    }
    mail.bytes = ReadFile(dir_.File(std::to_string(i) + ".eml"));
    mails.push_back(std::move(mail));
  }
}

}  // namespace tarvelle::test
