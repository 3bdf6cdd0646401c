#include "2-notify/SmtpClient.h"

#include <unistd.h>

#include <utility>

#include "1-core/AsciiText.h"
#include "2-notify/Base64.h"
#include "2-notify/MailMessage.h"

namespace tarvelle {

enum class SmtpClient::Command {
  Helo,          // "EHLO %s" when logging in or on TLS ports, else "HELO %s", with the host name
  HeloAgain,     // "HELO %s": the server did not know EHLO
  StartTls,      // "STARTTLS"; when the EHLO reply did not offer it, a report and "QUIT" instead
  Handshake,     // the TLS handshake, then "EHLO %s" again
  AuthLogin,     // "AUTH LOGIN"
  AuthEquals,    // "AUTH=LOGIN"
  AuthPlain,     // "AUTH PLAIN " and base64 of NUL user NUL password, echoed with stars
  User,          // base64 of the login's user
  Password,      // base64 of the login's password, echoed as stars
  MailFrom,      // "MAIL FROM:<%s>" with the sender; "MAIL FROM:<%s> BODY=8BITMIME" for 8-bit
                 // text when the EHLO reply offered 8BITMIME
  RcptTo,        // "RCPT TO:<%s>" with the next queued recipient
  Data,          // "DATA"
  Message,       // the message, byte for byte
  Quit,          // "QUIT", its reply waited for a moment at most
  CloseSession,  // no command: the session ends (the client closes it)
  None,          // no command: the dialogue ends
};

// Which row of a state applies; the first matching row is taken. MustStartTls: on a STARTTLS port
// before the handshake. EhloUnknown: EHLO (not yet followed by HELO) was answered with 5xx.
// LoggingInPlain: logging in over TLS to a server that offers PLAIN and not LOGIN.
enum class SmtpClient::When {
  Always,
  MustStartTls,
  EhloUnknown,
  LoggingInPlain,
  LoggingIn,
  NotLoggingIn,
  QueueLeft,
  QueueEmpty,
};

// A row whose condition has already judged the reply expects any code.
constexpr int kAnyCode = -1;

// One row of the dialogue: in `state`, where `when` holds, the `expected` reply code sends
// `command` and waits in `next`. Any other code gives the report (none when empty), then
// `otherCommand` waiting in `otherNext`, or the end of the dialogue when that is None.
struct SmtpClient::Step {
  State state;
  When when = When::Always;
  int expected;  // a reply code, or kAnyCode
  Command command;
  State next;
  const char* report = "";
  Command otherCommand = Command::None;
  State otherNext = State::Quit;  // read only after an otherCommand
};

const SmtpClient::Step SmtpClient::kDialogue[] = {
    {.state = State::Greeting,
     .expected = 220,
     .command = Command::Helo,
     .next = State::Helo,
     .report = "無效的回應(伺服器名稱無法解析),期望的回應為220",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::Helo,
     .when = When::MustStartTls,
     .expected = 250,
     .command = Command::StartTls,
     .next = State::StartTls,
     .report = "無效的回應(伺服器拒絕問候),期望的回應為250",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    // A server that does not know EHLO gets HELO once, and the dialogue goes on from there; not
    // before STARTTLS (the row above), which a server without EHLO cannot offer.
    {.state = State::Helo,
     .when = When::EhloUnknown,
     .expected = kAnyCode,
     .command = Command::HeloAgain,
     .next = State::Helo},
    {.state = State::StartTls,
     .expected = 220,
     .command = Command::Handshake,
     .next = State::Helo,
     .report = "無效的回應(伺服器拒絕 STARTTLS 加密),期望的回應為220",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::Helo,
     .when = When::LoggingInPlain,
     .expected = 250,
     .command = Command::AuthPlain,
     .next = State::AuthPlain,
     .report = "無效的回應(伺服器拒絕問候),期望的回應為250",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::AuthPlain,
     .expected = 235,
     .command = Command::MailFrom,
     .next = State::MailFrom,
     .report = "無效的回應(帳號或密碼錯誤),期望的回應為235",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::Helo,
     .when = When::LoggingIn,
     .expected = 250,
     .command = Command::AuthLogin,
     .next = State::AuthLogin,
     .report = "無效的回應(伺服器拒絕問候),期望的回應為250",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::Helo,
     .when = When::NotLoggingIn,
     .expected = 250,
     .command = Command::MailFrom,
     .next = State::MailFrom,
     .report = "無效的回應(伺服器拒絕問候),期望的回應為250",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    // A server that does not take "AUTH LOGIN" gets the older "AUTH=LOGIN", without a report.
    {.state = State::AuthLogin,
     .expected = 334,
     .command = Command::User,
     .next = State::User,
     .otherCommand = Command::AuthEquals,
     .otherNext = State::AuthEqualsLogin},
    {.state = State::AuthEqualsLogin,
     .expected = 334,
     .command = Command::User,
     .next = State::User,
     .report = "無效的回應(驗證模式錯誤或不需驗證),期望的回應為334",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::User,
     .expected = 334,
     .command = Command::Password,
     .next = State::Password,
     .report = "無效的回應(帳號錯誤),期望的回應為334",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::Password,
     .expected = 235,
     .command = Command::MailFrom,
     .next = State::MailFrom,
     .report = "無效的回應(密碼錯誤),期望的回應為235",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::MailFrom,
     .expected = 250,
     .command = Command::RcptTo,
     .next = State::RcptTo,
     .report = "無效的回應(寄件人帳號不正確),期望的回應為250",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::RcptTo,
     .when = When::QueueLeft,
     .expected = 250,
     .command = Command::RcptTo,
     .next = State::RcptTo,
     .report = "無效的回應(收件人帳號不正確),期望的回應為250",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::RcptTo,
     .when = When::QueueEmpty,
     .expected = 250,
     .command = Command::Data,
     .next = State::Data,
     .report = "無效的回應(收件人帳號不正確),期望的回應為250",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::Data,
     .expected = 354,
     .command = Command::Message,
     .next = State::Message,
     .report = "無效的回應,期望的回應為354",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    {.state = State::Message,
     .expected = 250,
     .command = Command::Quit,
     .next = State::Quit,
     .report = "無效的回應,期望的回應為250",
     .otherCommand = Command::Quit,
     .otherNext = State::Quit},
    // QUIT answered otherwise, or not in time, ends the session all the same, without a report.
    {.state = State::Quit,
     .expected = 221,
     .command = Command::CloseSession,
     .next = State::Quit,
     .otherCommand = Command::CloseSession},
};

namespace {

std::string LocalHostName() {
  char name[257] = {};
  if (::gethostname(name, 256) != 0)
    return {};
  return name;
}

}  // namespace

std::string HeloName(std::string_view hostName, const std::string& addressLiteral) {
  // A bare name ("vm") is neither a domain nor an address literal; a name holding anything but
  // letters, digits, hyphens and dots (a line break would smuggle a second command) is not sent.
  if (hostName.find('.') != hostName.npos && IsPlainDomain(hostName))
    return std::string(hostName);
  return addressLiteral;
}

SmtpClient::SmtpClient(EventPump& pump, SmtpLogin login, const Clock& clock, SmtpSink* sink,
                       SmtpTimeouts timeouts)
    : connection_(pump, sink, timeouts),
      login_(std::move(login)),
      clock_(clock),
      sink_(sink),
      quitWait_(timeouts.quit) {}

void SmtpClient::Report(std::string_view text) {
  if (sink_ != nullptr)
    sink_->OnStatus(std::string(text));
}

std::deque<std::string> SmtpClient::SplitRecipients(std::string_view recipients) {
  std::deque<std::string> pieces;
  for (;;) {
    std::size_t comma = recipients.find(',');
    std::string_view piece = recipients.substr(0, comma);
    std::size_t start = piece.find_first_not_of(" \t\r\n\v\f");
    pieces.emplace_back(start == piece.npos ? std::string_view() : piece.substr(start));
    if (comma == recipients.npos)
      return pieces;
    recipients.remove_prefix(comma + 1);
  }
}

SmtpOutcome SmtpClient::SendMail(const std::string& host, std::uint16_t port,
                                 const std::string& sender, const std::string& recipients,
                                 const std::string& subject, const std::string& body,
                                 SmtpSecurity security) {
  state_ = State::Greeting;
  ehloSent_ = heloRetried_ = tlsStarted_ = false;
  offers_ = EhloOffers();
  security_ = security;
  outcome_ = SmtpOutcome::Refused;
  if (!connection_.Open(host, port, security_ != SmtpSecurity::Plain))
    return SmtpOutcome::NoConnection;

  recipients_ = SplitRecipients(recipients);
  sender_ = sender;
  recipientsText_ = recipients;
  subject_ = subject;
  const std::string hostName = LocalHostName();
  heloName_ = HeloName(hostName, connection_.LocalAddressLiteral());
  message_ =
      BuildMailMessage({sender, recipients, subject, body, MakeMessageId(sender, hostName, clock_)},
                       FormatDateHeader(clock_));

  if (security_ != SmtpSecurity::ImplicitTls || StartTls()) {
    while (OnReply(connection_.ReadReply(state_ == State::Quit
                                             ? std::optional<std::chrono::milliseconds>(quitWait_)
                                             : std::nullopt))) {
    }
  }
  connection_.Close();
  return outcome_;
}

bool SmtpClient::StartTls() {
  offers_ = EhloOffers();
  tlsStarted_ = connection_.StartTls();
  if (!tlsStarted_) {
    outcome_ =
        connection_.CertificateRefused() ? SmtpOutcome::Refused : SmtpOutcome::HandshakeFailed;
  }
  return tlsStarted_;
}

SmtpOutcome SmtpClient::Judge(int code) const {
  if (code == 0)
    return SmtpOutcome::NoAnswer;
  if (code >= 400 && code <= 499)
    return SmtpOutcome::TemporaryRefusal;
  switch (state_) {
    case State::AuthPlain:
    case State::AuthEqualsLogin:
    case State::User:
    case State::Password:
      return SmtpOutcome::LoginRefused;
    default:
      return SmtpOutcome::Refused;
  }
}

bool SmtpClient::OnReply(const SmtpReply& reply) {
  if (state_ == State::Helo)
    offers_ = ehloSent_ && !heloRetried_ ? ParseEhloOffers(reply.text) : EhloOffers();

  for (const Step& step : kDialogue) {
    if (step.state != state_ || !Applies(step.when, reply.code))
      continue;
    if (reply.code == step.expected || step.expected == kAnyCode) {
      if (state_ == State::Message)
        outcome_ = SmtpOutcome::Delivered;
      return RunCommand(step.command, step.next);
    }
    if (step.report[0] != '\0')
      Report(step.report);
    if (step.otherCommand == Command::Quit)
      outcome_ = Judge(reply.code);
    return RunCommand(step.otherCommand, step.otherNext);
  }
  return false;
}

bool SmtpClient::Applies(When when, int code) const {
  switch (when) {
    case When::Always:
      return true;
    case When::MustStartTls:
      return security_ == SmtpSecurity::StartTls && !tlsStarted_;
    case When::EhloUnknown:
      return ehloSent_ && !heloRetried_ && code >= 500 && code <= 599;
    case When::LoggingInPlain:
      return login_.enabled && tlsStarted_ && offers_.authPlain && !offers_.authLogin;
    case When::LoggingIn:
      return login_.enabled;
    case When::NotLoggingIn:
      return !login_.enabled;
    case When::QueueLeft:
      return !recipients_.empty();
    case When::QueueEmpty:
      return recipients_.empty();
  }
  return false;
}

bool SmtpClient::Refuse(std::string_view what) {
  Report(std::string(what) + "含有換行字元，不予傳送");
  outcome_ = SmtpOutcome::Refused;
  return RunCommand(Command::Quit, State::Quit);
}

bool SmtpClient::RunCommand(Command command, State next) {
  switch (command) {
    case Command::Helo:
      ehloSent_ = login_.enabled || security_ != SmtpSecurity::Plain;
      connection_.SendLine((ehloSent_ ? "EHLO " : "HELO ") + heloName_);
      break;
    case Command::HeloAgain:
      heloRetried_ = true;
      offers_ = EhloOffers();
      connection_.SendLine("HELO " + heloName_);
      break;
    case Command::StartTls:
      if (!offers_.startTls) {
        Report("伺服器未提供 STARTTLS 加密，不以明文傳送帳號與郵件");
        outcome_ = SmtpOutcome::Refused;
        return RunCommand(Command::Quit, State::Quit);
      }
      connection_.SendLine("STARTTLS");
      break;
    case Command::Handshake:
      if (!StartTls())
        return false;
      return RunCommand(Command::Helo, next);
    case Command::AuthPlain: {
      std::string credentials = std::string(1, '\0') + login_.user + '\0' + login_.password;
      connection_.SendLine("AUTH PLAIN " + Base64::Encode(credentials), "AUTH PLAIN ********");
      break;
    }
    case Command::AuthLogin:
      connection_.SendLine("AUTH LOGIN");
      break;
    case Command::AuthEquals:
      connection_.SendLine("AUTH=LOGIN");
      break;
    case Command::User:
      connection_.SendLine(Base64::Encode(login_.user));
      break;
    case Command::Password:
      // The log is kept and shared; base64 hides nothing.
      connection_.SendLine(Base64::Encode(login_.password), "********");
      break;
    case Command::MailFrom:
      // Checked before the transaction opens, so a server never holds half a mail that will not
      // come. The whole recipients text goes into the To header, so a line break anywhere in it
      // counts.
      if (HasLineBreak(sender_))
        return Refuse("寄件人帳號");
      if (HasLineBreak(recipientsText_))
        return Refuse("收件人帳號");
      if (HasLineBreak(subject_))
        return Refuse("主旨");
      if (offers_.eightBitMime && !IsAscii(message_)) {
        connection_.SendLine("MAIL FROM:<" + sender_ + "> BODY=8BITMIME");
      } else {
        connection_.SendLine("MAIL FROM:<" + sender_ + ">");
      }
      break;
    case Command::RcptTo: {
      std::string recipient = std::move(recipients_.front());
      recipients_.pop_front();
      connection_.SendLine("RCPT TO:<" + recipient + ">");
      break;
    }
    case Command::Data:
      connection_.SendLine("DATA");
      break;
    case Command::Message:
      connection_.SendLine(message_);
      break;
    case Command::Quit:
      connection_.SendLine("QUIT");
      break;
    case Command::CloseSession:
      connection_.Close();
      return false;
    case Command::None:
      return false;
  }
  state_ = next;
  return true;
}

}  // namespace tarvelle
