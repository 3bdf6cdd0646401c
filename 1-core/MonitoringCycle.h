#pragma once
// The monitoring cycle: a one-second countdown that runs a check when it reaches zero, and the
// check itself (CheckAndNotify): detect, compare with "CurrentAddress", store, mail every enabled
// group, publish, update the dynamic-DNS targets, and close after a timer-started check when
// "AutoExit" is set.
//
// With "IPv6" set, every check also finds the global IPv6 address and compares it with
// "CurrentAddress6". A change of it alone is stored and mailed only to the enabled groups that show
// it (WantsAddress6); an IPv4 change mails every enabled group with both addresses, and so does
// notify-now. Publishing stays IPv4 only. A check that finds neither address ends without an
// automatic close; one that finds either may close.
//
// A group whose mail failed for a passing reason (MailResult::PassingFailure) waits in "MailRetry"
// and is mailed again at the following checks that find the IPv4 address, with the address found
// then, until it goes through or 24 hours have passed since it first failed; a mail for a new
// address (or notify-now) takes its place. One that failed for a lasting reason waits there too,
// but is tried again only once the group's fields or the login differ from when it failed. A check
// in which any group or dynamic-DNS target failed says how many before its completion line.
//
// Every address a check finds is recorded in the address history (1-core/AddressHistory.h); a
// history that cannot be written costs one log line, never the check.
//
// Only one check runs per settings file (1-core/CheckLock.h): a timer check skips while another
// program's runs, any other waits for it. A check never starts inside another. A notify-now request
// during a check is refused; a countdown that runs out during a forced check runs its check right
// after that one ends.
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "1-core/ActivityLog.h"
#include "1-core/AddressMethod.h"
#include "1-core/AppSettings.h"
#include "1-core/CycleSteps.h"
#include "1-core/EventPump.h"
#include "1-core/SettingsStore.h"

namespace tarvelle {

struct CycleParts {
  SettingsStore& store;
  AppSettings& settings;
  ActivityLog& log;
  EventPump& pump;
  // The IPv4 methods "Method" picks from (2-detect/AddressMethodTable.h), and who hears of the
  // addresses they pass over.
  std::span<const MethodRow> methods;
  PassedAddressListener& passedOver;
  Address6Finder& address6;
  MailGroupSource& groups;
  GroupMailer& mailer;
  AddressPublisher& publisher;
  DnsUpdater& dns;
  CycleView& view;
};

enum class CheckOutcome {
  Refused,    // another check was running
  NoAddress,  // no address recognised
  Unchanged,  // timer check, same addresses
  Notified,   // an address stored, groups mailed, published
};

class MonitoringCycle final : private SmtpSink {
 public:
  explicit MonitoringCycle(CycleParts parts) : p_(parts) {}
  ~MonitoringCycle() override;

  // Starts the countdown at "Interval" (no automatic checks when it is 0 or negative).
  void StartCountdown();
  // Starts the timer again keeping the current count (after a cancelled settings dialog).
  void ResumeCountdown();
  void StopCountdown();
  bool CountdownRunning() const { return timer_.has_value(); }
  int Countdown() const { return countdown_; }

  // One timer tick: rewrites the label, counts down, runs the check at zero.
  void Tick();

  CheckOutcome CheckAndNotify(bool force);
  // The address by the method "Method" picks (PickAddressMethod: a number of no method, the
  // local one), confirmed by a second source where FindConfirmedAddress says; empty for none.
  std::string Detect();
  bool CheckRunning() const { return running_; }

  // Of the last check: the groups not mailed and the dynamic-DNS targets not updated.
  int FailedGroups() const { return failedGroups_; }
  int FailedTargets() const { return failedTargets_; }

  // The longest wait for a group's connection to end (10 s; tests shorten it).
  void SetMailWait(std::chrono::milliseconds wait) { mailWait_ = wait; }

  // Runs at the start of every check that is not refused, before anything else. tarvelle-cli
  // reloads its settings here so that `config` changes reach a running `run`.
  void SetBeforeCheck(std::function<void()> beforeCheck) { beforeCheck_ = std::move(beforeCheck); }
  // Runs at the end of every check that is not refused, before the view hears of its end. The
  // Engine looks there for what needs the user's hand (CycleView::OnTrouble).
  void SetAfterCheck(std::function<void()> afterCheck) { afterCheck_ = std::move(afterCheck); }

 private:
  void OnStatus(const std::string& text) override;
  void OnConnected() override;
  void OnDisconnected() override;

  // Retry: the groups waiting in "MailRetry" that are due.
  enum class GroupChoice { Enabled, ShowingAddress6, Retry };
  // Finds the IPv6 address and logs what became of it; empty for none.
  std::string CheckAddress6(bool force);
  // Adds the addresses found to the address history (1-core/AddressHistory.h).
  void RecordHistory(const std::string& address, const std::string& address6);
  // Mails the chosen groups and keeps "MailRetry" up to date; false when no group was chosen.
  bool MailGroups(const std::string& address, const std::string& address6, GroupChoice choice);
  void RunTimerCheck();
  void StartTimer();

  CycleParts p_;
  int countdown_ = 0;
  std::optional<EventPump::TimerId> timer_;
  bool running_ = false;
  bool timerCheckPending_ = false;
  bool byTimer_ = false;  // the check running was started by the countdown
  bool address6MissingSaid_ = false;
  bool connectionOpen_ = false;     // between OnConnected and OnDisconnected
  bool connectedThisMail_ = false;  // the current group's mail made a connection
  int failedGroups_ = 0;
  int failedTargets_ = 0;
  PumpSignal endOfExchange_;
  std::chrono::milliseconds mailWait_{10000};
  std::function<void()> beforeCheck_;
  std::function<void()> afterCheck_;
};

}  // namespace tarvelle
