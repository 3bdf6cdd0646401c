#pragma once
// The mails that wait for another try, as "MailRetry" keeps them (1-core/MonitoringCycle.h): one
// line a group, tab-separated: when its mail first failed (seconds since the epoch), "P" for a
// passing or "L" for a lasting failure, a fingerprint of what the mail depended on, and the
// group's name last (a name holds no line break, so it may hold anything else).
#include <cstdint>
#include <string>
#include <vector>

#include "1-core/AppSettings.h"
#include "1-core/MailGroup.h"

namespace tarvelle {

// How long a waiting mail is tried again, from its first failure.
inline constexpr std::int64_t kMailRetryFor = 24 * 60 * 60;

struct WaitingMail {
  std::int64_t since = 0;
  bool lasting = false;
  std::uint64_t fingerprint = 0;
  std::string group;
};

// Lines that cannot be read are skipped.
std::vector<WaitingMail> ReadWaiting(const std::string& text);
std::string WriteWaiting(const std::vector<WaitingMail>& waiting);

// FNV-1a over what a lasting failure depends on: the group's fields and the login.
std::uint64_t Fingerprint(const MailGroup& group, const AppSettings& settings);

}  // namespace tarvelle
