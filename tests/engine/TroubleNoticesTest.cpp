// What waits for the user's hand is said once: a target stopped (but not one stopped before the
// program started), again after an edit stops it anew; a refused login once per group and login.
#include "3-engine/TroubleNotices.h"

#include <gtest/gtest.h>

#include "2-notify/DdnsTargets.h"

namespace tarvelle {
namespace {

DdnsTarget Target(const std::string& name, const std::string& stopped, std::int64_t revision = 0) {
  DdnsTarget target;
  target.name = name;
  target.service = "noip";
  target.hosts = {"a.example.org"};
  target.id = "00000000000000" + std::to_string(10 + revision);
  target.revision = revision;
  target.stopped = stopped;
  return target;
}

SettingsDocument With(const std::vector<DdnsTarget>& targets) {
  SettingsDocument document;
  for (const DdnsTarget& target : targets)
    PutDdnsTarget(document, target);
  return document;
}

TEST(TroubleNotices, EachTroubleIsSaidOnce) {
  TroubleNotices notices(With({Target("old", "badauth")}));
  struct Step {
    std::vector<DdnsTarget> targets;
    std::vector<RefusedLogin> refused;
    std::vector<std::string> news;
  };
  const std::string stopped = "，修改這個目標的設定後才會再更新";
  const std::vector<Step> steps = {
      // Stopped before the program started: its program said so.
      {{Target("old", "badauth")}, {}, {}},
      {{Target("old", "badauth"), Target("home", "nohost")},
       {{.group = "辦公室", .server = "smtp.example.org", .fingerprint = 1}},
       {"動態 DNS 'home' 已停止更新 (服務回答 nohost)" + stopped,
        "'辦公室' 郵件群組：smtp.example.org 拒絕了這個帳號的登入"}},
      // The same again: nothing new.
      {{Target("old", "badauth"), Target("home", "nohost")},
       {{.group = "辦公室", .server = "smtp.example.org", .fingerprint = 1}},
       {}},
      // Edited, and stopped again; a new password refused again.
      {{Target("old", "badauth"), Target("home", "nohost", 1)},
       {{.group = "辦公室", .server = "smtp.example.org", .fingerprint = 2}},
       {"動態 DNS 'home' 已停止更新 (服務回答 nohost)" + stopped,
        "'辦公室' 郵件群組：smtp.example.org 拒絕了這個帳號的登入"}},
      // A hand-edited value's control characters are shown as the log shows them.
      {{Target("h\x1b[2Jome", "bad\x07")},
       {},
       {"動態 DNS 'h\\x1b[2Jome' 已停止更新 (服務回答 bad\\x07)" + stopped}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(notices.News(With(steps[i].targets), steps[i].refused), steps[i].news) << i;
}

}  // namespace
}  // namespace tarvelle
