#pragma once
// The cycle's GroupMailer over SMTP: each group's mail gets a new SmtpClient (the earlier one is
// destroyed first, closing what it still held), the body template expanded with the address and
// the local date and time, and the dialogue with the group's server, "host" or "host:port",
// whose port chooses plain text or TLS (SmtpServerAddress.h). The login is the one the check's
// settings copy holds when the group's turn comes (the Engine reads the copy again from the file
// at the start of every check). The client stays until the cycle has waited for its connection to
// end and calls DestroyCurrentClient.
//
// Within one round (one check's mailing), a server and login whose login was refused is not tried
// again: providers lock an account after a few failed logins. A server that could not be reached
// or did not answer in time is not tried again either: its other groups wait for the next check
// instead of each waiting out the same time-outs. EndRound names the groups left out, one line per
// server and reason.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "1-core/AppSettings.h"
#include "1-core/Clock.h"
#include "1-core/CycleSteps.h"
#include "1-core/EventPump.h"
#include "2-notify/SmtpClient.h"

namespace tarvelle {

// A group whose login its server refused: the group, the server and user as the log names them
// ("host:port (user)"), and what the refusal depended on (WaitingMail's Fingerprint).
struct RefusedLogin {
  std::string group;
  std::string server;
  std::uint64_t fingerprint = 0;
};

class SmtpGroupMailer final : public GroupMailer {
 public:
  SmtpGroupMailer(EventPump& pump, const AppSettings& settings, const Clock& clock)
      : pump_(pump), settings_(settings), clock_(clock) {}

  void BeginRound() override;
  MailResult SendGroupMail(SmtpSink& sink, const std::string& address, const std::string& address6,
                           const MailGroup& group) override;
  void EndRound(SmtpSink& sink) override;
  void DestroyCurrentClient() override { client_.reset(); }
  // The logins refused in the last round (those of the groups left out for it not again); kept
  // until the next round begins.
  const std::vector<RefusedLogin>& RefusedLogins() const { return refusedLogins_; }

  // For tests and benchmarks only: the server listens on `port` in place of the port the group
  // names, which still chooses the security; shorter waits.
  void SetPortForTesting(std::uint16_t port) { portForTesting_ = port; }
  void SetTimeoutsForTesting(SmtpTimeouts timeouts) { timeouts_ = timeouts; }

 private:
  EventPump& pump_;
  const AppSettings& settings_;
  const Clock& clock_;
  std::unique_ptr<SmtpClient> client_;
  // This round's failures that others would meet again: "host:port" (no answer) and
  // "host:port" LF user (login refused); and the groups left out because of each, in order.
  struct LeftOut {
    std::string key;
    std::string text;  // the server as the line names it
    bool loginRefused;
    std::vector<std::string> groups;
  };
  std::vector<LeftOut> failures_;
  std::vector<RefusedLogin> refusedLogins_;
  std::optional<std::uint16_t> portForTesting_;
  SmtpTimeouts timeouts_;
};

}  // namespace tarvelle
