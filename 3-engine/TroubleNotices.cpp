#include "3-engine/TroubleNotices.h"

#include "1-core/ActivityLog.h"
#include "1-core/AsciiText.h"
#include "2-notify/DdnsTargets.h"

namespace tarvelle {
namespace {

// What makes a stopped target's state; empty when the target is not stopped.
std::string StopState(const DdnsTarget& target) {
  if (target.stopped.empty() && target.stopped6.empty())
    return {};
  std::string name = target.name;
  for (char& c : name)
    c = AsciiLower(c);
  return "ddns\n" + name + "\n" + target.id + "\n" + std::to_string(target.revision) + "\n" +
         target.stopped + "\n" + target.stopped6;
}

}  // namespace

TroubleNotices::TroubleNotices(const SettingsDocument& settings) {
  for (const DdnsTarget& target : DdnsTargetsIn(settings)) {
    if (std::string state = StopState(target); !state.empty())
      said_.insert(std::move(state));
  }
}

std::vector<std::string> TroubleNotices::News(const SettingsDocument& settings,
                                              const std::vector<RefusedLogin>& refused) {
  std::vector<std::string> news;
  for (const DdnsTarget& target : DdnsTargetsIn(settings)) {
    std::string state = StopState(target);
    if (state.empty() || !said_.insert(std::move(state)).second)
      continue;
    // A value edited by hand may hold control characters: shown as the log shows them.
    const std::string name = LogVisible(target.name);
    if (!target.stopped.empty()) {
      news.push_back("動態 DNS '" + name + "' 已停止更新 (服務回答 " + LogVisible(target.stopped) +
                     ")，修改這個目標的設定後才會再更新");
    } else {
      news.push_back("動態 DNS '" + name + "' 已停止 IPv6 位址的更新 (服務回答 " +
                     LogVisible(target.stopped6) + ")，修改這個目標的設定後才會再更新");
    }
  }
  for (const RefusedLogin& login : refused) {
    if (!said_.insert("login\n" + login.group + "\n" + std::to_string(login.fingerprint)).second)
      continue;
    news.push_back("'" + LogVisible(login.group) + "' 郵件群組：" + LogVisible(login.server) +
                   " 拒絕了這個帳號的登入");
  }
  return news;
}

}  // namespace tarvelle
