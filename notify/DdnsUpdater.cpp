/*
 * Sends the current address to each stored dynamic-DNS target that is due, and writes the outcome
 * back. Update decides per target whether to send. Send builds, runs and reads one request. Store
 * merges the result into the settings only if the target's revision is still the one that was
 * sent. libcurl is held from the first due target until the loop ends.
 */
#include "notify/DdnsUpdater.h"

#include <ctime>
#include <optional>

#include "core/AsciiText.h"
#include "core/CurlLibrary.h"
#include "core/ProxyRequest.h"
#include "notify/DdnsServices.h"

namespace tarvelle {
namespace {

// timegm reads the broken-down time as UTC, giving epoch seconds comparable with retryAfter.
std::int64_t SecondsNow(const Clock& clock) {
  std::tm utc = clock.UtcTime();
  return static_cast<std::int64_t>(::timegm(&utc));
}

// Why a stopping answer stopped the target, in words a user reads.
const char* StopReason(const std::string& answer) {
  if (answer == "badauth")
    return "帳號或密碼錯誤";
  if (answer == "nohost")
    return "主機名稱不存在，或不屬於這個帳號";
  if (answer == "notfqdn")
    return "主機名稱不是完整的網域名稱";
  if (answer == "numhost")
    return "一次更新的主機名稱太多";
  if (answer == "abuse")
    return "帳號因濫用而被封鎖";
  if (answer == "badagent")
    return "服務拒絕了這個程式的要求";
  if (answer == "!donator")
    return "這項功能需要付費帳號";
  return "權杖或子網域錯誤";  // DuckDNS's KO
}

}  // namespace

std::string DdnsUserAgent() {
  return std::string("Tarvelle/") + TARVELLE_VERSION;
}

// A stopped target is skipped even when forced. force only overrides "already holds this address"
// and a pending retry wait. A non-empty only limits the run to the target of that name, compared
// without case.
void DdnsUpdater::Update(const std::string& address, bool force, const std::string& only) {
  // One load of libcurl for all the targets of a check, and none when no target is due.
  std::optional<CurlHold> curl;
  for (const DdnsTarget& target : DdnsTargetsIn(store_.ReadAll())) {
    if (!only.empty() && !EqualsIgnoreCase(target.name, only))
      continue;
    if (!target.stopped.empty())
      continue;
    std::int64_t now = SecondsNow(clock_);
    bool pending = target.retryAfter != 0;
    // Skipped when the address is already held and no retry is pending. A pending retry is sent
    // even for the same address once its wait is over.
    if (!force && target.Holds(address) && !pending)
      continue;
    if (!force && pending && now < target.retryAfter)
      continue;
    if (!curl)
      curl.emplace();
    Send(target, address, now);
  }
}

void DdnsUpdater::Send(const DdnsTarget& target, const std::string& address, std::int64_t now) {
  const char* name = target.name.c_str();
  if (std::string problem = DdnsTargetProblem(target); !problem.empty()) {
    // Only a file edited by hand gets here: the CLI and the window refuse such settings.
    log_.AddLogLine("動態 DNS '%s' 的設定無效，未送出：%s", name, problem.c_str());
    return;
  }
  HttpRequest request = BuildDdnsRequest(target, address);
  request.userAgent = DdnsUserAgent();
  UseProxySettings(settings_, request);
  request.limits = limits_;
  HttpResponse response = RunHttpTransfer(pump_, request);
  // The service lookup cannot fail here: DdnsTargetProblem found it above.
  DdnsAnswer answer = ReadDdnsAnswer(*FindDdnsService(target.service), response);

  // A copy of the sent target; Store takes only address, accepted, stopped and retryAfter from it.
  DdnsTarget outcome = target;
  switch (answer.verdict) {
    case DdnsVerdict::Accepted:
      outcome.address = address;
      // accepted records the revision that the service confirmed.
      outcome.accepted = target.revision;
      outcome.retryAfter = 0;
      log_.AddLogLine("動態 DNS '%s' 已指向 %s (%s)", name, address.c_str(), answer.answer.c_str());
      break;
    case DdnsVerdict::Stopped:
      outcome.stopped = answer.answer;
      outcome.retryAfter = 0;
      log_.AddLogLine("動態 DNS '%s' 已停止更新：%s (服務回答 %s)；修改這個目標的設定後才會再更新",
                      name, StopReason(answer.answer), answer.answer.c_str());
      break;
    case DdnsVerdict::Retry:
      // With retryMinutes 5 and now 1000, the next try is allowed from 1300.
      outcome.retryAfter = now + answer.retryMinutes * 60;
      if (!response.completed) {
        log_.AddLogLine("動態 DNS '%s' 更新失敗：無法連線 (%s)，%d 分鐘後再試", name,
                        answer.answer.c_str(), answer.retryMinutes);
      } else {
        log_.AddLogLine("動態 DNS '%s' 更新失敗：服務回答 %s，%d 分鐘後再試", name,
                        answer.answer.c_str(), answer.retryMinutes);
      }
      break;
  }
  Store(target, outcome);
}

void DdnsUpdater::Store(const DdnsTarget& sent, const DdnsTarget& outcome) {
  // The lambda returns false, putting nothing into the document, when the target is gone or
  // changed.
  store_.Update([&](SettingsDocument& document) {
    std::optional<DdnsTarget> now = FindDdnsTarget(document, sent.name);
    // Deleted or edited while the request ran: the outcome belongs to settings that are gone.
    if (!now || now->revision != sent.revision)
      return false;
    // Starts from the stored copy so other fields edited meanwhile survive; only the four outcome
    // fields are overwritten.
    DdnsTarget updated = *now;
    updated.address = outcome.address;
    updated.accepted = outcome.accepted;
    updated.stopped = outcome.stopped;
    updated.retryAfter = outcome.retryAfter;
    PutDdnsTarget(document, updated);
    return true;
  });
}

}  // namespace tarvelle
