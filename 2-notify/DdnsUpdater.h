#pragma once
// The cycle's DnsUpdater: sends the addresses to the dynamic-DNS targets stored in the settings
// file (notify/DdnsTargets.h) over HTTPS (notify/DdnsServices.h), through "Proxy" when it is set,
// as the web-page method does, with the same time limits. A target is contacted when an address
// it can be sent (DdnsSendable) differs from the one it last accepted, when its settings were
// edited since, when an earlier failure has waited its time (5 minutes, 30 after "911"), or when
// the service was last sent the addresses 30 days ago or more (or when is not known): services
// delete or park names that are never updated. A stopped target never is, and an address not found
// is never a reason. A routine service (DdnsExchange.h) is given each try to run as it must. A try
// sends every address the target can be sent where the service sets every record from the request;
// where it keeps the record a request does not carry (DdnsKeepsUnsent), only the ones it does not
// hold. While "IPv6" is 1, a retry with every address found held sends nothing. Where each address
// is a request of its own (he), a refused IPv6 request stops the target's IPv6 updates alone. Each
// outcome is one log line naming the target (and the addresses, when an IPv6 one was sent). A
// request that failed leaves the records it could set unknown, so the next try sends them whatever
// was accepted before. A wait further ahead than the longest an answer asks for (30 minutes) is
// over. The outcomes of one update are stored together, in one write under the settings lock, each
// only over the stored state its request was sent from: a target edited, deleted and added again,
// or updated by another check while its request ran keeps what it has and the outcome is forgotten.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "1-core/ActivityLog.h"
#include "1-core/AppSettings.h"
#include "1-core/Clock.h"
#include "1-core/CurlLibrary.h"
#include "1-core/CycleSteps.h"
#include "1-core/EventPump.h"
#include "1-core/HttpTransfer.h"
#include "1-core/SettingsStore.h"
#include "2-notify/DdnsServices.h"
#include "2-notify/DdnsTargets.h"

namespace tarvelle {

// "Tarvelle/" and the program's version.
std::string DdnsUserAgent();

class DdnsUpdater final : public DnsUpdater {
 public:
  DdnsUpdater(SettingsStore& store, const AppSettings& settings, ActivityLog& log, EventPump& pump,
              const Clock& clock, HttpLimits limits = {})
      : store_(store),
        settings_(settings),
        log_(log),
        pump_(pump),
        clock_(clock),
        limits_(limits) {}

  void UpdateDnsTargets(const std::string& address, const std::string& address6) override {
    Update(address, address6, /*force=*/false, /*only=*/{});
  }
  int FailedTargets() const override { return failed_; }
  // The same for the target named `only` alone when it is not empty; `force` also resends to a
  // target that holds the addresses and skips the wait (a stopped target is still left alone).
  void Update(const std::string& address, const std::string& address6, bool force,
              const std::string& only);

 private:
  // The target as read before its request, and as the answer leaves it.
  using SentOutcome = std::pair<DdnsTarget, DdnsTarget>;

  // The outcome to store, or nothing when nothing was sent.
  std::optional<DdnsTarget> Send(const DdnsTarget& target, const DdnsAddresses& sending,
                                 std::int64_t now);
  void Store(const std::vector<SentOutcome>& outcomes);

  SettingsStore& store_;
  const AppSettings& settings_;
  ActivityLog& log_;
  EventPump& pump_;
  const Clock& clock_;
  HttpLimits limits_;
  std::optional<CurlHold> curl_;  // during an Update, from its first HTTPS request on
  int failed_ = 0;                // of the last Update
};

}  // namespace tarvelle
