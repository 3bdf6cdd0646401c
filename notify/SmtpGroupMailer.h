#pragma once
// The cycle's GroupMailer over SMTP: each group's mail gets a new CSmtpClient (the earlier one is
// destroyed first, closing what it still held), the body template expanded with the address and
// the local date and time, and the dialogue on port 25. The client stays until the cycle has
// waited for its connection to end and calls DestroyCurrentClient.
#include <cstdint>
#include <memory>

#include "core/Clock.h"
#include "core/CycleSteps.h"
#include "core/EventPump.h"
#include "core/SettingsStore.h"
#include "notify/SmtpClient.h"

namespace tarvelle {

class SmtpGroupMailer final : public GroupMailer {
 public:
  SmtpGroupMailer(EventPump& pump, const SettingsStore& store, const Clock& clock)
      : pump_(pump), store_(store), clock_(clock) {}

  bool SendGroupMail(CSmtpSink& sink, const std::string& address, const CEmail& group) override;
  void DestroyCurrentClient() override { client_.reset(); }

  // For tests and benchmarks only: a server on another port, shorter waits.
  void SetPortForTesting(std::uint16_t port) { port_ = port; }
  void SetTimeoutsForTesting(SmtpTimeouts timeouts) { timeouts_ = timeouts; }

 private:
  EventPump& pump_;
  const SettingsStore& store_;
  const Clock& clock_;
  std::unique_ptr<CSmtpClient> client_;
  std::uint16_t port_ = 25;
  SmtpTimeouts timeouts_;
};

}  // namespace tarvelle
