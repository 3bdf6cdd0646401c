#pragma once
// A private Postfix instance for mail tests, as strict as a provider's submission port: its own
// configuration folder, queue, log and maildir in a temporary folder; submission on 127.0.0.1:587
// with STARTTLS required (a certificate from `authority` for "IP:127.0.0.1"), SASL logins from a
// sasldb holding one user, strict RFC 5321 envelopes and reject_invalid_helo_hostname; every
// recipient's mail lands in one maildir. Start it inside a network namespace of the test's own
// (RunInNewNetns): it listens on that namespace's loopback. Stopped (if running) when destroyed.
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"

namespace tarvelle::test {

class PostfixServer {
 public:
  PostfixServer(TestAuthority& authority, const std::string& user, const std::string& password);
  ~PostfixServer();
  PostfixServer(const PostfixServer&) = delete;
  PostfixServer& operator=(const PostfixServer&) = delete;

  // Empty when the configuration was written; otherwise why not (Postfix not installed, ...).
  const std::string& Error() const { return error_; }

  // `postfix start` / `postfix stop` with this configuration; false (Error() says why) on failure.
  bool Start();
  bool Stop();

  // Waits (inotify on the maildir, no polling) until at least `count` messages were delivered;
  // then hands them all back, oldest first.
  std::vector<std::string> WaitForMails(std::size_t count, std::chrono::milliseconds limit);
  std::vector<std::string> Mails() const;
  // Postfix's log so far.
  std::string Log() const;

 private:
  bool Postfix(const std::string& action);

  TempDir dir_;
  std::string error_;
  bool running_ = false;
};

// True when Postfix's programs are installed here.
bool PostfixInstalled();

}  // namespace tarvelle::test
