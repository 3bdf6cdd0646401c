#include "2-notify/SmtpGroupMailer.h"

#include "2-notify/MessageComposition.h"
#include "2-notify/SmtpServerAddress.h"

namespace tarvelle {

bool SmtpGroupMailer::SendGroupMail(SmtpSink& sink, const std::string& address,
                                    const std::string& address6, const MailGroup& group) {
  client_.reset();
  SmtpLogin login{.enabled = settings_.authLogin != 0,
                  .user = settings_.authUser,
                  .password = settings_.authPassword};
  client_ = std::make_unique<SmtpClient>(pump_, std::move(login), clock_, &sink, timeouts_);
  std::string body = ExpandTemplate(group.body, address, address6, clock_);
  SmtpServerAddress server = ParseSmtpServer(group.smtpServer);
  return client_->SendMail(server.host, portForTesting_.value_or(server.port), group.sender,
                           group.recipients, group.subject, body, SecurityForPort(server.port));
}

}  // namespace tarvelle
