#pragma once
// Everything a front end needs to watch the address: the settings copy (read again from the file
// at the start of every check), the activity log, the monitoring cycle and the real steps behind
// it (the address methods of 2-detect/AddressMethodTable.h among them). The engine owns those; the
// settings store, the event pump, the clock, the CycleView and the window's group list are the
// front end's and must outlive it.
//
// The main window makes one Engine for its life. tarvelle-cli makes one for the command that
// needs it (`run`, `check`, `notify`, `ddns update`), so at most one per process; with no group
// list given, its cycle mails the groups stored in the file. Both programs may run at once, each
// with its own Engine: what they share is the settings file, read again at every check.
//
// At the end of every check the Engine tells its CycleView (OnTrouble) of what newly waits for the
// user's hand: a dynamic-DNS target stopped since the Engine was made, a group's refused login;
// each once (3-engine/TroubleNotices.h).
#include <memory>

#include "1-core/ActivityLog.h"
#include "1-core/AppSettings.h"
#include "1-core/Clock.h"
#include "1-core/EventPump.h"
#include "1-core/MonitoringCycle.h"
#include "1-core/SettingsStore.h"
#include "2-notify/DdnsUpdater.h"
#include "3-engine/TroubleNotices.h"

namespace tarvelle {

class Engine {
 public:
  // The cycle mails the groups stored in the settings file, read again at every check.
  Engine(SettingsStore& store, EventPump& pump, const Clock& clock, CycleView& view);
  // The cycle mails `groups` (the window's list) instead.
  Engine(SettingsStore& store, EventPump& pump, const Clock& clock, CycleView& view,
         MailGroupSource& groups);
  ~Engine();

  SettingsStore& Store() { return store_; }
  AppSettings& Settings() { return settings_; }
  ActivityLog& Log() { return log_; }
  MonitoringCycle& Cycle() { return *cycle_; }
  // The address by "Method", as a check finds it (its lines go to the log); empty when none.
  std::string DetectAddress();
  // The global IPv6 address from the machine's interfaces, as a check with "IPv6" set finds it
  // (its line goes to the log); empty when none.
  std::string DetectAddress6();
  // The dynamic-DNS step the cycle runs, for `tarvelle-cli ddns update`.
  DdnsUpdater& Dns();

 private:
  struct Steps;
  // `groups` null: the stored groups.
  Engine(SettingsStore& store, EventPump& pump, const Clock& clock, CycleView& view,
         MailGroupSource* groups);

  SettingsStore& store_;
  AppSettings settings_;
  ActivityLog log_;
  std::unique_ptr<Steps> steps_;
  std::unique_ptr<MonitoringCycle> cycle_;
  TroubleNotices troubles_;
};

}  // namespace tarvelle
