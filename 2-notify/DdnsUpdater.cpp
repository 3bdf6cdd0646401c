#include "2-notify/DdnsUpdater.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "1-core/AsciiText.h"
#include "1-core/CurlLibrary.h"
#include "1-core/ProxyRequest.h"
#include "2-notify/DdnsExchange.h"

namespace tarvelle {
namespace {

std::int64_t SecondsNow(const Clock& clock) {
  std::tm utc = clock.UtcTime();
  return static_cast<std::int64_t>(::timegm(&utc));
}

// Why a stopping answer stopped the target, in words a user reads.
std::string StopReason(const DdnsAnswer& stopped) {
  if (!stopped.reason.empty())
    return stopped.reason;
  const std::string& answer = stopped.answer;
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

// The addresses of a request as a log line names them: "V4", "V6" or "V4 與 V6".
std::string Named(const DdnsAddresses& addresses) {
  if (addresses.v4.empty() || addresses.v6.empty())
    return addresses.v4 + addresses.v6;
  return addresses.v4 + " 與 " + addresses.v6;
}

// The service now holds what an accepted request carried. An address it did not carry is kept
// only where the request left its record as it was (DdnsKeepsUnsent) and it was accepted under
// these settings: elsewhere the service set every record from what the request carried.
void Accept(DdnsTarget& target, const DdnsAddresses& sent, bool keepsUnsent, std::int64_t now) {
  bool keepOthers = keepsUnsent && target.accepted == target.revision;
  target.sentAt = now;
  if (!sent.v4.empty() || !keepOthers)
    target.address = sent.v4;
  if (!sent.v6.empty() || !keepOthers)
    target.address6 = sent.v6;
  target.accepted = target.revision;
}

// A request that failed may still have reached the service, which then set what it carried (and,
// where it does not keep the records a request leaves out, those too): what the service holds of
// them is unknown, so the next try sends them even when they equal the last accepted ones.
void Unknown(DdnsTarget& target, const DdnsAddresses& sent, bool keepsUnsent) {
  if (!sent.v4.empty() || !keepsUnsent)
    target.address.clear();
  if (!sent.v6.empty() || !keepsUnsent)
    target.address6.clear();
}

constexpr std::int64_t kLongestWaitSeconds = std::int64_t{kDdnsServerTroubleMinutes} * 60;

// A target whose addresses were last sent this long ago is sent them again, held or not: services
// delete or park names that are never updated.
constexpr std::int64_t kRefreshSeconds = std::int64_t{kDdnsRefreshDays} * 24 * 60 * 60;

// The service has not been told for a month, or when it was last told is not known (a record from
// before the time was kept, or a time ahead of the clock, set by a clock that was wrong).
bool RefreshDue(const DdnsTarget& target, std::int64_t now) {
  return target.sentAt == 0 || target.sentAt > now || now - target.sentAt >= kRefreshSeconds;
}

}  // namespace

std::string DdnsUserAgent() {
  return std::string("Tarvelle/") + TARVELLE_VERSION;
}

void DdnsUpdater::Update(const std::string& address, const std::string& address6, bool force,
                         const std::string& only) {
  const bool ipv6Watched = settings_.ipv6 != 0;
  failed_ = 0;
  std::vector<SentOutcome> outcomes;
  for (const DdnsTarget& target : DdnsTargetsIn(store_.ReadAll())) {
    if (!only.empty() && !EqualsIgnoreCase(target.name, only))
      continue;
    if (!target.stopped.empty())
      continue;
    DdnsAddresses sending = DdnsSendable(target, address, address6, ipv6Watched);
    if (!target.stopped6.empty())
      sending.v6.clear();
    if (sending.Empty())
      continue;
    std::int64_t now = SecondsNow(clock_);
    const bool refresh = RefreshDue(target, now);
    bool due4 = !sending.v4.empty() && (!target.Holds(sending.v4) || refresh);
    bool due6 = !sending.v6.empty() && (!target.Holds6(sending.v6) || refresh);
    bool pending = target.retryAfter != 0;
    if (!force && !due4 && !due6 && !pending)
      continue;
    // A wait longer than any answer asks for was set by a clock that was wrong (or by hand): it
    // is over now.
    bool waiting = now < target.retryAfter && target.retryAfter <= now + kLongestWaitSeconds;
    if (!force && pending && waiting)
      continue;
    if (!force && !due4 && !due6 && ipv6Watched) {
      // A retry whose address is not found now: the service holds every address found, and
      // sending one of them again is no retry. With "IPv6" 0 a retry is what it always was.
      continue;
    }
    if (!force) {
      // Where the service keeps the record a request does not carry, only what it does not hold.
      DdnsAddresses notHeld = sending;
      if (!due4)
        notHeld.v4.clear();
      if (!due6)
        notHeld.v6.clear();
      if (DdnsKeepsUnsent(target, notHeld))
        sending = notHeld;
    }
    if (std::optional<DdnsTarget> outcome = Send(target, sending, now))
      outcomes.push_back({target, std::move(*outcome)});
  }
  Store(outcomes);
  curl_.reset();
}

std::optional<DdnsTarget> DdnsUpdater::Send(const DdnsTarget& target, const DdnsAddresses& sending,
                                            std::int64_t now) {
  const std::string named = "動態 DNS '" + target.name + "' ";
  if (std::string problem = DdnsTargetProblem(target); !problem.empty()) {
    // Only a file edited by hand gets here: the CLI and the window refuse such settings.
    log_.AddLogText(named + "的設定無效，未送出：" + problem);
    ++failed_;
    return std::nullopt;
  }
  const DdnsService& service = *FindDdnsService(target.service);
  // With the IPv4 address alone, the lines are those of a program that knows no IPv6.
  const bool nameAddresses = !sending.v6.empty();
  DdnsTarget outcome = target;
  outcome.retryAfter = 0;
  DdnsAddresses accepted;
  std::string answers;  // of the accepted requests
  std::string failure;  // what the request that was not accepted left
  auto send = [this](HttpRequest request) {
    // One load of libcurl for all the targets of a check, and none when no request goes over
    // HTTPS (no target due, or only DNS servers spoken to directly).
    if (!curl_)
      curl_.emplace();
    request.userAgent = DdnsUserAgent();
    UseProxySettings(settings_, request);
    request.limits = limits_;
    return RunHttpTransfer(pump_, request);
  };
  for (const DdnsAddresses& one : DdnsRequestsFor(target, sending)) {
    DdnsAnswer answer =
        service.exchange != nullptr
            ? service.exchange({.target = target,
                                .addresses = one,
                                .pump = pump_,
                                .limits = limits_,
                                .send = send})
            : ReadDdnsAnswer(service, send(BuildDdnsRequest(target, one)), target.hosts);
    const std::string what = nameAddresses ? " " + Named(one) + " " : std::string();
    const std::string said = answer.host.empty()
                                 ? "服務回答 " + answer.answer
                                 : "服務對 " + answer.host + " 回答 " + answer.answer;
    switch (answer.verdict) {
      case DdnsVerdict::Accepted:
        Accept(outcome, one, DdnsKeepsUnsent(target, one), now);
        accepted.v4 += one.v4;
        accepted.v6 += one.v6;
        answers.append(answers.empty() ? "" : ", ").append(answer.answer);
        continue;
      case DdnsVerdict::Stopped:
        if (one.v4.empty() && DdnsOneAddressPerRequest(target)) {
          // The AAAA record alone was refused (at he, each record has its own key and has to be
          // made dynamic on its own): the IPv4 address keeps going.
          outcome.stopped6 = answer.answer;
          failure = "更新" + what + "被拒，已停止 IPv6 位址的更新：" + StopReason(answer) + " (" +
                    said + ")；IPv4 位址照常更新，修改這個目標的設定後才會再更新 IPv6 位址";
          break;
        }
        outcome.stopped = answer.answer;
        failure = (nameAddresses ? "更新" + what + "被拒，已停止更新：" : "已停止更新：") +
                  StopReason(answer) + " (" + said + ")；修改這個目標的設定後才會再更新";
        break;
      case DdnsVerdict::Retry:
        Unknown(outcome, one, DdnsKeepsUnsent(target, one));
        outcome.retryAfter = now + answer.retryMinutes * 60;
        failure = "更新" + what + "失敗：" +
                  (answer.unreachable ? "無法連線 (" + answer.answer + ")" : said) + "，" +
                  std::to_string(answer.retryMinutes) + " 分鐘後再試";
        break;
    }
    break;  // the next request would meet the same trouble
  }
  std::string line;
  if (!accepted.Empty())
    line = "已指向 " + Named(accepted) + " (" + answers + ")";
  if (!failure.empty()) {
    line.append(line.empty() ? "" : "；").append(failure);
    ++failed_;
  }
  log_.AddLogText(named + line);
  return outcome;
}

void DdnsUpdater::Store(const std::vector<SentOutcome>& outcomes) {
  if (outcomes.empty())
    return;
  store_.Update([&](SettingsDocument& document) {
    bool changed = false;
    const std::vector<DdnsTarget> stored = DdnsTargetsIn(document);  // decoded once for them all
    for (const SentOutcome& item : outcomes) {
      const DdnsTarget& sent = item.first;
      auto now = std::find_if(stored.begin(), stored.end(), [&sent](const DdnsTarget& target) {
        return EqualsIgnoreCase(target.name, sent.name);
      });
      // Deleted (and perhaps added again), edited, or given another outcome by a check that ran
      // meanwhile: this one belongs to a state that is gone, and would overwrite a newer one.
      if (now == stored.end() || EncodeDdnsTarget(*now) != EncodeDdnsTarget(sent))
        continue;
      PutDdnsTarget(document, item.second);
      changed = true;
    }
    return changed;
  });
}

}  // namespace tarvelle
