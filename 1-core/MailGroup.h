#pragma once
// MailGroup: one mail group, the record that is stored in "Email" and mailed by the cycle.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelle {

struct MailGroup {
  std::string name;
  std::string body;
  std::string sender;
  std::string smtpServer;
  std::string subject;
  std::string recipients;
  std::int32_t enabled = 1;

  bool operator==(const MailGroup&) const = default;
};

// Stands for the machine's global IPv6 address in a group's body.
inline constexpr std::string_view kAddress6Placeholder = "<!--IP6--!>";

// A group that names the IPv6 address in its subject or body is also mailed when that address
// changes on its own; every other group only when the IPv4 address changes.
inline bool WantsAddress6(const MailGroup& group) {
  return group.subject.find(kAddress6Placeholder) != std::string::npos ||
         group.body.find(kAddress6Placeholder) != std::string::npos;
}

}  // namespace tarvelle
