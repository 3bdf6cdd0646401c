#include "1-core/MonitoringCycle.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "1-core/AddressHistory.h"
#include "1-core/WaitingMail.h"

#include "1-core/CheckLock.h"

namespace tarvelle {

MonitoringCycle::~MonitoringCycle() {
  StopCountdown();
}

void MonitoringCycle::StartTimer() {
  if (!timer_)
    timer_ = p_.pump.StartTimer(std::chrono::milliseconds(1000), [this] { Tick(); });
}

void MonitoringCycle::StartCountdown() {
  StopCountdown();
  countdown_ = p_.settings.interval;
  // A negative interval is treated like 0: nothing counts below zero, no automatic checks.
  if (p_.settings.interval > 0)
    StartTimer();
}

void MonitoringCycle::ResumeCountdown() {
  if (p_.settings.interval > 0)
    StartTimer();
}

void MonitoringCycle::StopCountdown() {
  if (timer_)
    p_.pump.StopTimer(*timer_);
  timer_.reset();
}

void MonitoringCycle::Tick() {
  if (countdown_ != 0) {
    char label[64];
    std::snprintf(label, sizeof label, "距離下次更新還有 %d 秒...", countdown_);
    p_.view.SetCountdownLabel(label);
    --countdown_;
    return;
  }
  p_.view.SetCountdownLabel("正在更新 IP 資料...");
  StopCountdown();
  if (running_) {
    // A forced check is running; this one follows as soon as it ends.
    timerCheckPending_ = true;
    return;
  }
  RunTimerCheck();
}

void MonitoringCycle::RunTimerCheck() {
  byTimer_ = true;
  CheckAndNotify(false);
  byTimer_ = false;
  countdown_ = p_.settings.interval;
  if (p_.settings.interval > 0)
    StartTimer();
}

std::string MonitoringCycle::Detect() {
  return FindConfirmedAddress(p_.methods,
                              MethodContext{p_.settings, p_.log, p_.pump, p_.passedOver});
}

CheckOutcome MonitoringCycle::CheckAndNotify(bool force) {
  if (running_)
    return CheckOutcome::Refused;
  // One check per settings file, whichever program runs it; what the other stored is read below.
  // Also while waiting for the other program's check, no second check of ours starts.
  running_ = true;
  CheckLock checkLock = CheckLock::Take(p_.store, p_.pump, false);
  if (checkLock.Taken() == CheckLock::State::Busy && !byTimer_) {
    p_.log.AddLogLine("另一個程式正在檢查 IP 位址，等它結束...");
    checkLock = CheckLock::Take(p_.store, p_.pump, true);
  }
  if (checkLock.Taken() == CheckLock::State::Busy) {
    p_.log.AddLogLine("另一個程式正在檢查 IP 位址，略過這次檢查");
    running_ = false;
    return CheckOutcome::Refused;
  }
  p_.view.OnCheckStarted();
  CheckOutcome outcome = CheckOutcome::Notified;
  failedGroups_ = failedTargets_ = 0;
  bool retried = false;
  if (beforeCheck_)
    beforeCheck_();

  p_.groups.RebuildGroups();
  p_.log.AddLogLine("正在檢查 IP 位址...");
  const std::string address = Detect();
  const bool changed = !address.empty() && address != p_.settings.currentAddress;
  if (address.empty())
    p_.log.AddLogLine("無法辨識網際網路的 IP 位址！");
  else if (!changed && !force)
    p_.log.AddLogLine("IP 位址沒有改變");
  else if (changed)
    p_.log.AddLogLine("IP 已改變 (原IP： %s, 新IP： %s)", p_.settings.currentAddress.c_str(),
                      address.c_str());
  const std::string address6 = p_.settings.ipv6 != 0 ? CheckAddress6(force) : std::string();
  const bool changed6 = !address6.empty() && address6 != p_.settings.currentAddress6;

  // What is sent: an address that changed, or, on notify-now, every address found.
  const bool send = !address.empty() && (changed || force);
  const bool send6 = !address6.empty() && (changed6 || force);
  if (send) {
    const std::string before = p_.settings.currentAddress;
    p_.store.WriteText(keys::kCurrentAddress, address);
    p_.settings.currentAddress = address;
    p_.view.ShowCurrentAddress(address);
    if (changed)
      p_.view.OnAddressChanged(before, address);
  }
  if (send6) {
    const std::string before = p_.settings.currentAddress6;
    p_.store.WriteText(keys::kCurrentAddress6, address6);
    p_.settings.currentAddress6 = address6;
    p_.view.ShowCurrentAddress6(address6);
    if (changed6)
      p_.view.OnAddress6Changed(before, address6);
  }
  RecordHistory(address, address6);
  if (send || send6) {
    // A new IPv6 address alone concerns only the groups that show it; notify-now, every group.
    MailGroups(address, address6,
               send || force ? GroupChoice::Enabled : GroupChoice::ShowingAddress6);
    if (send && p_.settings.updateOnline != 0)
      p_.publisher.PublishAddressOnline(address);
  } else {
    outcome =
        address.empty() && address6.empty() ? CheckOutcome::NoAddress : CheckOutcome::Unchanged;
    if (!address.empty() && !p_.settings.mailRetry.empty())
      retried = MailGroups(address, address6, GroupChoice::Retry);
  }
  if (!address.empty() || !address6.empty()) {
    // Also on unchanged addresses: a target whose earlier try failed, or whose settings were
    // edited, still wants them. A target that holds them is left alone, also on notify-now.
    p_.dns.UpdateDnsTargets(address, address6);
    failedTargets_ = p_.dns.FailedTargets();
  }
  if (failedGroups_ > 0 && failedTargets_ > 0) {
    p_.log.AddLogLine("%d 個郵件群組未能寄出，%d 個動態 DNS 目標未能更新", failedGroups_,
                      failedTargets_);
  } else if (failedGroups_ > 0) {
    p_.log.AddLogLine("%d 個郵件群組未能寄出", failedGroups_);
  } else if (failedTargets_ > 0) {
    p_.log.AddLogLine("%d 個動態 DNS 目標未能更新", failedTargets_);
  }
  if (outcome == CheckOutcome::Notified || retried)
    p_.log.AddLogLine("IP更新完成");
  running_ = false;
  checkLock.Release();
  if (afterCheck_)
    afterCheck_();
  p_.view.OnCheckEnded();

  if (outcome != CheckOutcome::NoAddress && p_.settings.autoExit != 0 && !force) {
    p_.view.RequestClose();
  }
  if (timerCheckPending_) {
    timerCheckPending_ = false;
    RunTimerCheck();
  }
  return outcome;
}

void MonitoringCycle::RecordHistory(const std::string& address, const std::string& address6) {
  if (address.empty() && address6.empty())
    return;
  std::tm utc = p_.log.LineClock().UtcTime();
  std::optional<std::filesystem::path> path = AddressHistoryPath();
  // The history is a convenience: a check goes on without it.
  if (!path || !RecordAddresses(*path, ::timegm(&utc), address, address6))
    p_.log.AddLogLine("無法寫入 IP 位址紀錄");
}

std::string MonitoringCycle::CheckAddress6(bool force) {
  std::string address6 = p_.address6.FindAddress6();
  if (address6.empty()) {
    // Once, not at every check of a line that has none.
    if (!address6MissingSaid_)
      p_.log.AddLogLine("找不到本機的全域 IPv6 位址");
    address6MissingSaid_ = true;
    return address6;
  }
  address6MissingSaid_ = false;
  if (address6 != p_.settings.currentAddress6) {
    p_.log.AddLogLine("IPv6 位址已改變 (原IPv6： %s, 新IPv6： %s)",
                      p_.settings.currentAddress6.c_str(), address6.c_str());
  } else if (!force) {
    p_.log.AddLogLine("IPv6 位址沒有改變");
  }
  return address6;
}

bool MonitoringCycle::MailGroups(const std::string& address, const std::string& address6,
                                 GroupChoice choice) {
  std::tm utc = p_.log.LineClock().UtcTime();
  const std::int64_t now = ::timegm(&utc);
  // A copy: the collection may be rebuilt by the window while a mail waits.
  const std::vector<MailGroup> groups = p_.groups.Groups();
  std::vector<WaitingMail> waiting;
  for (WaitingMail& mail : ReadWaiting(p_.settings.mailRetry)) {
    bool known = false;
    for (const MailGroup& group : groups)
      known = known || group.name == mail.group;
    if (known && now - mail.since < kMailRetryFor && now >= mail.since)
      waiting.push_back(std::move(mail));
  }
  bool chose = false;
  p_.mailer.BeginRound();
  try {
    for (const MailGroup& group : groups) {
      if (group.enabled == 0)
        continue;
      if (choice == GroupChoice::ShowingAddress6 && !WantsAddress6(group))
        continue;
      auto entry = std::find_if(waiting.begin(), waiting.end(),
                                [&](const WaitingMail& mail) { return mail.group == group.name; });
      const std::uint64_t fingerprint = Fingerprint(group, p_.settings);
      if (choice == GroupChoice::Retry) {
        if (entry == waiting.end() || (entry->lasting && entry->fingerprint == fingerprint))
          continue;
        p_.log.AddLogLine("重新寄送 '%s' 郵件群組先前未能寄出的通知 (IP： %s)", group.name.c_str(),
                          address.c_str());
      }
      chose = true;
      p_.log.AddLogLine("處理 '%s' 郵件群組...", group.name.c_str());
      // Cleared before the mail starts, so a dialogue that ends normally releases the wait at once.
      endOfExchange_.Reset();
      connectionOpen_ = connectedThisMail_ = false;
      MailResult result = p_.mailer.SendGroupMail(*this, address, address6, group);
      if (connectionOpen_)
        p_.pump.WaitPumpingMessages(endOfExchange_, static_cast<int>(mailWait_.count()));
      if (connectedThisMail_)
        p_.mailer.DestroyCurrentClient();
      // A new address starts the wait afresh; a retry keeps the time of the first failure.
      if (entry != waiting.end() && (result == MailResult::Sent || choice != GroupChoice::Retry)) {
        waiting.erase(entry);
        entry = waiting.end();
      }
      if (result == MailResult::Sent)
        continue;
      ++failedGroups_;
      if (entry == waiting.end())
        entry = waiting.insert(waiting.end(), WaitingMail{.since = now, .group = group.name});
      entry->lasting = result == MailResult::LastingFailure;
      entry->fingerprint = fingerprint;
    }
  } catch (...) {
    p_.log.AddLogLine("錯誤：郵件傳遞失敗！");
  }
  p_.mailer.EndRound(*this);
  std::string text = WriteWaiting(waiting);
  if (text != p_.settings.mailRetry) {
    p_.store.WriteText(keys::kMailRetry, text);
    p_.settings.mailRetry = text;
  }
  return chose;
}

void MonitoringCycle::OnStatus(const std::string& text) {
  p_.log.AddLogText(text);
}

void MonitoringCycle::OnConnected() {
  connectionOpen_ = connectedThisMail_ = true;
  p_.log.AddLogLine("連線到 SMTP 伺服器");
}

void MonitoringCycle::OnDisconnected() {
  p_.log.AddLogLine("中斷與 SMTP 伺服器連線");
  connectionOpen_ = false;
  endOfExchange_.Set();
}

}  // namespace tarvelle
