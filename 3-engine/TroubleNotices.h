#pragma once
// What a check leaves that waits for the user's hand, each said once for the life of the process:
// a dynamic-DNS target that stopped (all its updates, or its IPv6 updates alone, until it is
// edited) and a group whose login its server refused. A target is news when it stopped after the
// program started (one stopped before was told by the program that stopped it), once per target
// and state: its identity, revision and stop answers, so a target edited and stopped again is news
// again. A refused login is news once per group and what the refusal depended on (the group's
// fields and the login: WaitingMail's Fingerprint), so a new password refused again is news again.
#include <set>
#include <string>
#include <vector>

#include "1-core/SettingsFile.h"
#include "2-notify/SmtpGroupMailer.h"

namespace tarvelle {

class TroubleNotices {
 public:
  // The targets stopped in `settings` now are not news.
  explicit TroubleNotices(const SettingsDocument& settings);

  // The lines to say after a check, one a trouble not said before: the targets stopped in
  // `settings`, then the logins `refused`.
  std::vector<std::string> News(const SettingsDocument& settings,
                                const std::vector<RefusedLogin>& refused);

 private:
  std::set<std::string> said_;
};

}  // namespace tarvelle
