#include "3-engine/Engine.h"

#include <optional>

#include "2-detect/AddressMethodTable.h"
#include "2-detect/GlobalAddress6.h"
#include "2-detect/SharedAddressNotice.h"
#include "2-notify/DdnsUpdater.h"
#include "2-notify/OnlinePublisher.h"
#include "2-notify/SmtpGroupMailer.h"
#include "2-notify/StoredGroupSource.h"

namespace tarvelle {

struct Engine::Steps {
  Steps(SettingsStore& store, const AppSettings& settings, ActivityLog& log, EventPump& pump,
        const Clock& clock)
      : sharedAddressNotice(log, settings),
        address6(log),
        mailer(pump, settings, clock),
        publisher(settings, log, pump),
        dns(store, settings, log, pump, clock) {}
  // Lives as long as the engine: the carrier-grade NAT line is said once per run.
  SharedAddressNotice sharedAddressNotice;
  GlobalAddress6Finder address6;
  // Only where no group source is given: the window mails its own list.
  std::optional<StoredGroupSource> storedGroups;
  SmtpGroupMailer mailer;
  OnlinePublisher publisher;
  DdnsUpdater dns;
};

Engine::Engine(SettingsStore& store, EventPump& pump, const Clock& clock, CycleView& view)
    : Engine(store, pump, clock, view, nullptr) {}

Engine::Engine(SettingsStore& store, EventPump& pump, const Clock& clock, CycleView& view,
               MailGroupSource& groups)
    : Engine(store, pump, clock, view, &groups) {}

Engine::Engine(SettingsStore& store, EventPump& pump, const Clock& clock, CycleView& view,
               MailGroupSource* groups)
    : store_(store), log_(clock), troubles_(store.ReadAll()) {
  settings_.Load(store_);
  steps_ = std::make_unique<Steps>(store_, settings_, log_, pump, clock);
  if (groups == nullptr)
    groups = &steps_->storedGroups.emplace(store_);
  cycle_ = std::make_unique<MonitoringCycle>(
      CycleParts{store_, settings_, log_, pump, AllAddressMethods(), steps_->sharedAddressNotice,
                 steps_->address6, *groups, steps_->mailer, steps_->publisher, steps_->dns, view});
  // Keys are read where the core reads them: from the file, at every check. What `tarvelle-cli
  // config` or the other program changed meanwhile takes effect then; the next countdown starts
  // from the "Interval" read then.
  cycle_->SetBeforeCheck([this] { settings_.Load(store_); });
  cycle_->SetAfterCheck([this, &view] {
    for (const std::string& text : troubles_.News(store_.ReadAll(), steps_->mailer.RefusedLogins()))
      view.OnTrouble(text);
  });
}

std::string Engine::DetectAddress() {
  return cycle_->Detect();
}

std::string Engine::DetectAddress6() {
  return steps_->address6.FindAddress6();
}

DdnsUpdater& Engine::Dns() {
  return steps_->dns;
}

Engine::~Engine() = default;

}  // namespace tarvelle
