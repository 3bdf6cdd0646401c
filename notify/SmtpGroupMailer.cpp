#include "notify/SmtpGroupMailer.h"

#include "notify/MessageComposition.h"

namespace tarvelle {

bool SmtpGroupMailer::SendGroupMail(CSmtpSink& sink, const std::string& address,
                                    const CEmail& group) {
  client_.reset();
  client_ = std::make_unique<CSmtpClient>(pump_, store_, clock_, &sink, timeouts_);
  std::string body = ExpandTemplate(group.m_strBody, address, clock_);
  return client_->SendMail(group.m_strSmtpServer, port_, group.m_strSender, group.m_strRecipients,
                           group.m_strSubject, body);
}

}  // namespace tarvelle
