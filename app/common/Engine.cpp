/*
 * Builds the steps of one monitoring cycle from the settings read once from the store, and wires
 * them into a MonitoringCycle that reports to the caller's view. The steps are address detectors,
 * stored mail groups, the SMTP mailer, the online publisher and the dynamic-DNS updater. Both
 * constructors build all of them; the second gives the cycle the caller's group source in place of
 * the stored one. DetectAddress runs the cycle's detection, DetectAddress6 asks the detectors
 * directly, and Dns exposes the updater so a caller can drive it alone.
 */
#include "app/common/Engine.h"

#include "detect/AddressDetectors.h"
#include "notify/DdnsUpdater.h"
#include "notify/OnlinePublisher.h"
#include "notify/SmtpGroupMailer.h"
#include "notify/StoredGroupSource.h"

namespace tarvelle {

struct Engine::Steps {
  Steps(SettingsStore& store, const AppSettings& settings, ActivityLog& log, EventPump& pump,
        const Clock& clock)
      : detectors(settings, log, pump),
        groups(store),
        mailer(pump, store, clock),
        publisher(settings, log, pump),
        dns(store, settings, log, pump, clock) {}
  AddressDetectors detectors;
  StoredGroupSource groups;
  SmtpGroupMailer mailer;
  OnlinePublisher publisher;
  DdnsUpdater dns;
};

Engine::Engine(SettingsStore& store, EventPump& pump, const Clock& clock, CycleView& view)
    : store_(store), log_(clock) {
  // The steps are built from settings_, so it must be loaded before steps_ is made.
  settings_.Load(store_);
  steps_ = std::make_unique<Steps>(store_, settings_, log_, pump, clock);
  // The cycle takes references to the steps, so steps_ must exist before this call.
  BuildCycle(pump, view, steps_->groups);
}

Engine::Engine(SettingsStore& store, EventPump& pump, const Clock& clock, CycleView& view,
               MailGroupSource& groups)
    : store_(store), log_(clock) {
  settings_.Load(store_);
  steps_ = std::make_unique<Steps>(store_, settings_, log_, pump, clock);
  BuildCycle(pump, view, groups);
}

void Engine::BuildCycle(EventPump& pump, CycleView& view, MailGroupSource& groups) {
  cycle_ = std::make_unique<MonitoringCycle>(CycleParts{store_, settings_, log_, pump,
                                                        steps_->detectors, groups, steps_->mailer,
                                                        steps_->publisher, steps_->dns, view});
}

std::string Engine::DetectAddress() {
  return cycle_->Detect();
}

std::string Engine::DetectAddress6() {
  return steps_->detectors.DetectGlobalAddress6();
}

DdnsUpdater& Engine::Dns() {
  return steps_->dns;
}

// Defined here, where Steps is a complete type, so the unique_ptr holding it can destroy it.
Engine::~Engine() = default;

}  // namespace tarvelle
