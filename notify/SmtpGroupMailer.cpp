#include "notify/SmtpGroupMailer.h"

#include "notify/MessageComposition.h"
#include "notify/SmtpServerAddress.h"

namespace tarvelle {

bool SmtpGroupMailer::SendGroupMail(CSmtpSink& sink, const std::string& address,
                                    const std::string& address6, const CEmail& group) {
  client_.reset();
  client_ = std::make_unique<CSmtpClient>(pump_, store_, clock_, &sink, timeouts_);
  std::string body = ExpandTemplate(group.m_strBody, address, address6, clock_);
  SmtpServerAddress server = ParseSmtpServer(group.m_strSmtpServer);
  return client_->SendMail(server.host, portForTesting_.value_or(server.port), group.m_strSender,
                           group.m_strRecipients, group.m_strSubject, body,
                           SecurityForPort(server.port));
}

}  // namespace tarvelle
