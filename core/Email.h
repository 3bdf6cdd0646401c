#pragma once
// CEmail: one mail group, the record that is stored in "Email" and mailed by the cycle.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelle {

struct CEmail {
  std::string m_strName;
  std::string m_strBody;
  std::string m_strSender;
  std::string m_strSmtpServer;
  std::string m_strSubject;
  std::string m_strRecipients;
  std::int32_t m_bEnabled = 1;

  bool operator==(const CEmail&) const = default;
};

// Stands for the machine's global IPv6 address in a group's body.
inline constexpr std::string_view kAddress6Placeholder = "<!--IP6--!>";

// A group that names the IPv6 address in its subject or body is also mailed when that address
// changes on its own; every other group only when the IPv4 address changes.
inline bool WantsAddress6(const CEmail& group) {
  return group.m_strSubject.find(kAddress6Placeholder) != std::string::npos ||
         group.m_strBody.find(kAddress6Placeholder) != std::string::npos;
}

}  // namespace tarvelle
