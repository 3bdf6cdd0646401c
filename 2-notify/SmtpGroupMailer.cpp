#include "2-notify/SmtpGroupMailer.h"

#include "1-core/AsciiText.h"
#include "1-core/WaitingMail.h"
#include "2-notify/MessageComposition.h"
#include "2-notify/SmtpServerAddress.h"

namespace tarvelle {

void SmtpGroupMailer::BeginRound() {
  failures_.clear();
  refusedLogins_.clear();
}

MailResult SmtpGroupMailer::SendGroupMail(SmtpSink& sink, const std::string& address,
                                          const std::string& address6, const MailGroup& group) {
  client_.reset();
  SmtpLogin login{.enabled = settings_.authLogin != 0,
                  .user = settings_.authUser,
                  .password = settings_.authPassword};
  SmtpServerAddress server = ParseSmtpServer(group.smtpServer);
  const std::uint16_t port = portForTesting_.value_or(server.port);
  const std::string serverText = server.host + ":" + std::to_string(server.port);
  std::string serverKey = server.host;
  for (char& c : serverKey)
    c = AsciiLower(c);
  serverKey += ":" + std::to_string(port);
  const std::string loginKey = serverKey + "\n" + (login.enabled ? login.user : std::string());
  for (LeftOut& failure : failures_) {
    if (failure.key == serverKey || (failure.loginRefused && failure.key == loginKey)) {
      failure.groups.push_back(group.name);
      return failure.loginRefused ? MailResult::LastingFailure : MailResult::PassingFailure;
    }
  }

  const std::string user = login.user;
  client_ = std::make_unique<SmtpClient>(pump_, std::move(login), clock_, &sink, timeouts_);
  std::string body = ExpandTemplate(group.body, address, address6, clock_);
  SmtpOutcome outcome = client_->SendMail(server.host, port, group.sender, group.recipients,
                                          group.subject, body, SecurityForPort(server.port));
  switch (outcome) {
    case SmtpOutcome::Delivered:
      return MailResult::Sent;
    case SmtpOutcome::NoConnection:
    case SmtpOutcome::NoAnswer:
    case SmtpOutcome::HandshakeFailed:
      failures_.push_back({serverKey, serverText, false, {}});
      return MailResult::PassingFailure;
    case SmtpOutcome::TemporaryRefusal:
      return MailResult::PassingFailure;
    case SmtpOutcome::LoginRefused:
      failures_.push_back({loginKey, serverText + " (" + user + ")", true, {}});
      refusedLogins_.push_back({group.name, failures_.back().text, Fingerprint(group, settings_)});
      return MailResult::LastingFailure;
    case SmtpOutcome::Refused:
      break;
  }
  return MailResult::LastingFailure;
}

void SmtpGroupMailer::EndRound(SmtpSink& sink) {
  for (const LeftOut& failure : failures_) {
    if (failure.groups.empty())
      continue;
    std::string names;
    for (const std::string& name : failure.groups)
      names.append(names.empty() ? "'" : "、'").append(name).append("'");
    sink.OnStatus("未寄送 " + names + " 郵件群組：" +
                  (failure.loginRefused
                       ? failure.text + " 已拒絕這個帳號的登入，本次檢查不再以同一帳號登入"
                       : failure.text + " 沒有回應，下次檢查再寄"));
  }
  failures_.clear();
}

}  // namespace tarvelle
