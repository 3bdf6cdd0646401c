#pragma once
// CEmail: one mail group, the record that is stored in "Email" and mailed by the cycle.
#include <cstdint>
#include <string>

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

}  // namespace tarvelle
