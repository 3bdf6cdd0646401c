#include "2-notify/SmtpClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "1-core/AsciiText.h"
#include "1-core/HostResolver.h"
#include "1-core/SettingsKeys.h"
#include "2-notify/Base64.h"
#include "2-notify/MailMessage.h"

namespace tarvelle {

using SteadyClock = std::chrono::steady_clock;

enum class SmtpClient::Command {
  Helo,          // "EHLO %s" when logging in or on TLS ports, else "HELO %s", with the host name
  HeloAgain,     // "HELO %s": the server did not know EHLO
  StartTls,      // "STARTTLS"; when the EHLO reply did not offer it, a report and "QUIT" instead
  Handshake,     // the TLS handshake, then "EHLO %s" again
  AuthLogin,     // "AUTH LOGIN"
  AuthEquals,    // "AUTH=LOGIN"
  AuthPlain,     // "AUTH PLAIN " and base64 of NUL "AUTHUSER" NUL "AUTHPWD", echoed with stars
  User,          // base64 of "AUTHUSER"
  Password,      // base64 of "AUTHPWD", echoed as stars
  MailFrom,      // "MAIL FROM: <%s>" with the sender; "MAIL FROM:<%s> BODY=8BITMIME" for 8-bit
                 // text when the EHLO reply offered 8BITMIME
  RcptTo,        // "RCPT TO: <%s>" with the next queued recipient
  Data,          // "DATA"
  Message,       // the message, byte for byte
  Quit,          // "QUIT"
  CloseSession,  // no command: the session ends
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

struct SmtpClient::Step {
  State state;
  When when;
  int expected;     // a reply code, or kAnyCode
  Command command;  // on the expected code
  State next;
  // On any other code: the report (none when empty), then `otherCommand` and `otherNext`, or the
  // end of the dialogue when that is None.
  const char* report;
  Command otherCommand;
  State otherNext;
};

// The dialogue: state, condition, expected code, command and next state; on another code, the
// report and what follows it.
const SmtpClient::Step SmtpClient::kDialogue[] = {
    {State::Greeting, When::Always, 220, Command::Helo, State::Helo,
     "無效的回應(伺服器名稱無法解析),期望的回應為220", Command::None, State::Greeting},
    {State::Helo, When::MustStartTls, 250, Command::StartTls, State::StartTls,
     "無效的回應(伺服器拒絕問候),期望的回應為250", Command::Quit, State::Quit},
    // A server that does not know EHLO gets HELO once, and the dialogue goes on from there; not
    // before STARTTLS (the row above), which a server without EHLO cannot offer.
    {State::Helo, When::EhloUnknown, kAnyCode, Command::HeloAgain, State::Helo, "", Command::None,
     State::Helo},
    {State::StartTls, When::Always, 220, Command::Handshake, State::Helo,
     "無效的回應(伺服器拒絕 STARTTLS 加密),期望的回應為220", Command::Quit, State::Quit},
    {State::Helo, When::LoggingInPlain, 250, Command::AuthPlain, State::AuthPlain,
     "無效的回應(伺服器拒絕問候),期望的回應為250", Command::None, State::Helo},
    {State::AuthPlain, When::Always, 235, Command::MailFrom, State::MailFrom,
     "無效的回應(帳號或密碼錯誤),期望的回應為235", Command::None, State::AuthPlain},
    {State::Helo, When::LoggingIn, 250, Command::AuthLogin, State::AuthLogin,
     "無效的回應(伺服器拒絕問候),期望的回應為250", Command::None, State::Helo},
    {State::Helo, When::NotLoggingIn, 250, Command::MailFrom, State::MailFrom,
     "無效的回應(伺服器拒絕問候),期望的回應為250", Command::None, State::Helo},
    {State::AuthLogin, When::Always, 334, Command::User, State::User, "", Command::AuthEquals,
     State::AuthEqualsLogin},
    {State::AuthEqualsLogin, When::Always, 334, Command::User, State::User,
     "無效的回應(驗證模式錯誤或不需驗證),期望的回應為334", Command::None, State::AuthEqualsLogin},
    {State::User, When::Always, 334, Command::Password, State::Password,
     "無效的回應(帳號錯誤),期望的回應為334", Command::None, State::User},
    {State::Password, When::Always, 235, Command::MailFrom, State::MailFrom,
     "無效的回應(密碼錯誤),期望的回應為235", Command::None, State::Password},
    {State::MailFrom, When::Always, 250, Command::RcptTo, State::RcptTo,
     "無效的回應(寄件人帳號不正確),期望的回應為250", Command::None, State::MailFrom},
    {State::RcptTo, When::QueueLeft, 250, Command::RcptTo, State::RcptTo,
     "無效的回應(收件人帳號不正確),期望的回應為250", Command::None, State::RcptTo},
    {State::RcptTo, When::QueueEmpty, 250, Command::Data, State::Data,
     "無效的回應(收件人帳號不正確),期望的回應為250", Command::None, State::RcptTo},
    {State::Data, When::Always, 354, Command::Message, State::Message, "無效的回應,期望的回應為354",
     Command::None, State::Data},
    {State::Message, When::Always, 250, Command::Quit, State::Quit, "無效的回應,期望的回應為250",
     Command::None, State::Message},
    {State::Quit, When::Always, 221, Command::CloseSession, State::Quit, "", Command::None,
     State::Quit},
};

namespace {

std::string LocalHostName() {
  char name[257] = {};
  // A name holding a line break would smuggle a second command after HELO.
  if (::gethostname(name, 256) != 0 || name[0] == '\0' || HasLineBreak(name))
    return "localhost";
  return name;
}

std::uint32_t EventsFor(TlsSession::Io io) {
  return io == TlsSession::Io::WantWrite ? kSocketWritable : kSocketReadable;
}

bool IsWait(TlsSession::Io io) {
  return io == TlsSession::Io::WantRead || io == TlsSession::Io::WantWrite;
}

}  // namespace

SmtpClient::SmtpClient(EventPump& pump, const SettingsStore& store, const Clock& clock,
                       SmtpSink* sink, SmtpTimeouts timeouts)
    : pump_(pump), store_(store), clock_(clock), sink_(sink), timeouts_(timeouts) {}

SmtpClient::~SmtpClient() {
  CloseSocket();
}

void SmtpClient::Report(std::string_view text) {
  if (sink_ != nullptr)
    sink_->OnStatus(std::string(text));
}

SteadyClock::time_point SmtpClient::StepDeadline(std::chrono::milliseconds limit) const {
  return std::min(SteadyClock::now() + limit, dialogueDeadline_);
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

bool SmtpClient::SendMail(const std::string& host, std::uint16_t port, const std::string& sender,
                          const std::string& recipients, const std::string& subject,
                          const std::string& body, SmtpSecurity security) {
  if (connected_)
    CloseSession();
  CloseSocket();
  dialogueDeadline_ = SteadyClock::now() + timeouts_.dialogue;
  state_ = State::Greeting;
  ehloSent_ = heloRetried_ = tlsStarted_ = false;
  offers_ = EhloOffers();
  lines_ = SmtpLineSplitter();
  security_ = security;
  host_ = host;
  // Found out before connecting, so a server never waits on a handshake that cannot come.
  if (security_ != SmtpSecurity::Plain && LoadTlsLibrary() == nullptr) {
    Report("TLS 加密連線失敗：無法載入 " + std::string(kTlsLibraryFile));
    return false;
  }
  if (!Connect(host, port))
    return false;

  connected_ = true;
  if (sink_ != nullptr)
    sink_->OnConnected();
  Report("Connected to SMTP host");
  recipients_ = SplitRecipients(recipients);
  sender_ = sender;
  recipientsText_ = recipients;
  subject_ = subject;
  message_ = BuildMailMessage({sender, recipients, subject, body}, FormatDateHeader(clock_));

  if (security_ == SmtpSecurity::ImplicitTls && !StartTls()) {
    WatchForPeerClose();
    return true;
  }
  while (OnReply(ReadReply())) {
  }
  WatchForPeerClose();
  return true;
}

bool SmtpClient::Connect(const std::string& host, std::uint16_t port) {
  SteadyClock::time_point deadline = StepDeadline(timeouts_.connect);
  std::vector<SocketAddress> addresses = ResolveHost(pump_, host, port, AF_UNSPEC, deadline);
  bool created = addresses.empty();  // nothing to create a socket for is a connect failure
  for (const SocketAddress& address : addresses) {
    UniqueFd fd(::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
      continue;
    created = true;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
        0) {
      if (errno != EINPROGRESS)
        continue;
      if (!WaitForSocket(pump_, fd.get(), kSocketWritable, deadline))
        continue;
      int error = 0;
      socklen_t size = sizeof error;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        continue;
      }
    }
    socket_ = std::move(fd);
    return true;
  }
  Report(created ? "無法連線到遠端伺服器" : "無法建立通訊端");
  return false;
}

bool SmtpClient::ReadLine(std::string& line) {
  line.clear();
  SteadyClock::time_point deadline = StepDeadline(timeouts_.reply);
  if (SteadyClock::now() >= deadline)
    return false;
  for (;;) {
    switch (lines_.NextLine(line)) {
      case SmtpLineSplitter::Result::Line:
        Report(line);
        return true;
      case SmtpLineSplitter::Result::TooLong:
        return false;
      case SmtpLineSplitter::Result::NeedMore:
        break;
    }
    if (!socket_)
      return false;
    char buffer[1024];
    std::uint32_t wait = 0;
    long n = Receive(buffer, sizeof buffer, wait);
    if (n > 0) {
      lines_.Append(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0 || !WaitForSocket(pump_, socket_.get(), wait, deadline))
      return false;
  }
}

long SmtpClient::Receive(char* buffer, std::size_t size, std::uint32_t& wait) {
  if (tls_) {
    std::size_t got = 0;
    TlsSession::Io io = tls_->Read(buffer, size, got);
    if (io == TlsSession::Io::Done)
      return static_cast<long>(got);
    wait = EventsFor(io);
    return IsWait(io) ? -1 : 0;
  }
  for (;;) {
    ssize_t n = ::recv(socket_.get(), buffer, size, MSG_DONTWAIT);
    if (n >= 0)
      return n;
    if (errno == EINTR)
      continue;
    wait = kSocketReadable;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
  }
}

bool SmtpClient::StartTls() {
  // Whatever came before the handshake must not pass for a reply after it.
  lines_ = SmtpLineSplitter();
  offers_ = EhloOffers();
  std::string error;
  tls_ = TlsSession::Start(socket_.get(), host_, error);
  if (!tls_) {
    Report("TLS 加密連線失敗：" + error);
    return false;
  }
  SteadyClock::time_point deadline = StepDeadline(timeouts_.reply);
  for (;;) {
    TlsSession::Io io = tls_->Handshake();
    if (io == TlsSession::Io::Done) {
      tlsStarted_ = true;
      Report("已建立 TLS 加密連線 (" + tls_->Version() + ")");
      return true;
    }
    if (IsWait(io) && WaitForSocket(pump_, socket_.get(), EventsFor(io), deadline))
      continue;
    std::string why = IsWait(io) ? "伺服器未在時限內完成交握" : tls_->Failure();
    tls_.reset();
    Report("TLS 加密連線失敗：" + why);
    return false;
  }
}

int SmtpClient::ReadReply() {
  reply_.Reset();
  std::string line;
  for (;;) {
    if (!ReadLine(line))
      break;
    SmtpReplyAssembler::Step step = reply_.AddLine(line);
    if (step == SmtpReplyAssembler::Step::Complete) {
      lastReply_ = reply_.Text();
      return ReplyCode(lastReply_);
    }
    if (step == SmtpReplyAssembler::Step::TooManyLines)
      break;
  }
  // A reply cut short is no reply: its first line alone must not pass for the server's answer.
  lastReply_ = reply_.Text();
  return 0;
}

bool SmtpClient::OnReply(int code) {
  authLogin_ = store_.ReadInt(keys::kAuthLogin) != 0;
  authUser_ = store_.ReadText(keys::kAuthUser);
  authPassword_ = store_.ReadText(keys::kAuthPwd);

  lastCode_ = code;
  if (state_ == State::Helo)
    offers_ = ehloSent_ && !heloRetried_ ? ParseEhloOffers(lastReply_) : EhloOffers();

  for (const Step& step : kDialogue) {
    if (step.state != state_ || !Applies(step.when))
      continue;
    if (code == step.expected || step.expected == kAnyCode)
      return RunCommand(step.command, step.next);
    if (step.report[0] != '\0')
      Report(step.report);
    return RunCommand(step.otherCommand, step.otherNext);
  }
  return false;
}

bool SmtpClient::Applies(When when) const {
  switch (when) {
    case When::Always:
      return true;
    case When::MustStartTls:
      return security_ == SmtpSecurity::StartTls && !tlsStarted_;
    case When::EhloUnknown:
      return ehloSent_ && !heloRetried_ && lastCode_ >= 500 && lastCode_ <= 599;
    case When::LoggingInPlain:
      return authLogin_ && tlsStarted_ && offers_.authPlain && !offers_.authLogin;
    case When::LoggingIn:
      return authLogin_;
    case When::NotLoggingIn:
      return !authLogin_;
    case When::QueueLeft:
      return !recipients_.empty();
    case When::QueueEmpty:
      return recipients_.empty();
  }
  return false;
}

bool SmtpClient::Refuse(std::string_view what) {
  Report(std::string(what) + "含有換行字元，不予傳送");
  return false;
}

bool SmtpClient::RunCommand(Command command, State next) {
  switch (command) {
    case Command::Helo:
      ehloSent_ = authLogin_ || security_ != SmtpSecurity::Plain;
      SendCommand((ehloSent_ ? "EHLO " : "HELO ") + LocalHostName());
      break;
    case Command::HeloAgain:
      heloRetried_ = true;
      offers_ = EhloOffers();
      SendCommand("HELO " + LocalHostName());
      break;
    case Command::StartTls:
      if (!offers_.startTls) {
        Report("伺服器未提供 STARTTLS 加密，不以明文傳送帳號與郵件");
        return RunCommand(Command::Quit, State::Quit);
      }
      SendCommand("STARTTLS");
      break;
    case Command::Handshake:
      if (!StartTls())
        return false;
      return RunCommand(Command::Helo, next);
    case Command::AuthPlain: {
      std::string credentials = std::string(1, '\0') + authUser_ + '\0' + authPassword_;
      SendCommand("AUTH PLAIN " + Base64::Encode(credentials), "AUTH PLAIN ********");
      break;
    }
    case Command::AuthLogin:
      SendCommand("AUTH LOGIN");
      break;
    case Command::AuthEquals:
      SendCommand("AUTH=LOGIN");
      break;
    case Command::User:
      SendCommand(Base64::Encode(authUser_));
      break;
    case Command::Password:
      // The log is kept and shared; base64 hides nothing.
      SendCommand(Base64::Encode(authPassword_), "********");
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
        SendCommand("MAIL FROM:<" + sender_ + "> BODY=8BITMIME");
      } else {
        SendCommand("MAIL FROM: <" + sender_ + ">");
      }
      break;
    case Command::RcptTo: {
      std::string recipient = std::move(recipients_.front());
      recipients_.pop_front();
      SendCommand("RCPT TO: <" + recipient + ">");
      break;
    }
    case Command::Data:
      SendCommand("DATA");
      break;
    case Command::Message:
      SendCommand(message_);
      break;
    case Command::Quit:
      SendCommand("QUIT");
      break;
    case Command::CloseSession:
      CloseSession();
      return false;
    case Command::None:
      return false;
  }
  state_ = next;
  return true;
}

bool SmtpClient::SendCommand(std::string_view text, std::optional<std::string_view> echo) {
  if (IsConnectionDead() || !SendAll(std::string(text) + "\r\n")) {
    CloseSocket();
    Report("無法傳遞回應，中斷連線");
    return false;
  }
  Report(echo.value_or(text));
  return true;
}

bool SmtpClient::SendAll(std::string_view bytes) {
  while (tls_) {
    TlsSession::Io io = tls_->Write(bytes);
    if (io == TlsSession::Io::Done)
      return true;
    if (!IsWait(io) ||
        !WaitForSocket(pump_, socket_.get(), EventsFor(io), StepDeadline(timeouts_.reply))) {
      return false;
    }
  }
  while (!bytes.empty()) {
    ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    if (!WaitForSocket(pump_, socket_.get(), kSocketWritable, StepDeadline(timeouts_.reply))) {
      return false;
    }
  }
  return true;
}

bool SmtpClient::IsConnectionDead() {
  if (!socket_)
    return true;
  pollfd fd{socket_.get(), POLLIN, 0};
  if (::poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
    return false;
  char byte;
  ssize_t n = ::recv(socket_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0)
    return false;
  if (n == 0)
    return true;
  return errno == ECONNRESET || errno == ECONNABORTED || errno == ENETRESET || errno == EINVAL;
}

void SmtpClient::CloseSocket() {
  if (closeWatch_)
    pump_.RemoveSocketWatch(*closeWatch_);
  closeWatch_.reset();
  tls_.reset();
  socket_.Reset();
}

void SmtpClient::CloseSession() {
  if (!connected_)
    return;
  if (tls_)
    tls_->Shutdown();
  CloseSocket();
  connected_ = false;
  if (sink_ != nullptr)
    sink_->OnDisconnected();
}

void SmtpClient::WatchForPeerClose() {
  if (!connected_ || !socket_ || closeWatch_)
    return;
  closeWatch_ = pump_.AddSocketWatch(socket_.get(), kSocketReadable,
                                     [this](std::uint32_t) { OnPeerReadable(); });
}

void SmtpClient::OnPeerReadable() {
  // Whatever the server still says after the dialogue is read and dropped; only its end counts.
  char buffer[4096];
  ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)))
    return;
  OnClose();
}

void SmtpClient::OnClose() {
  CloseSocket();
  connected_ = false;
  if (sink_ != nullptr)
    sink_->OnDisconnected();
  Report("Connection closed.");
}

}  // namespace tarvelle
