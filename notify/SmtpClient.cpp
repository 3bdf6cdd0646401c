/*
 * Sends one mail over a plain SMTP session driven by a table. SendMail connects, then loops
 * ReadReply and OnReply. OnReply picks the kDialogue row for the current state and condition, and
 * RunCommand sends that row's command and moves state_. Every wait is bounded by a per-step limit
 * and by the whole dialogue's deadline. Afterwards the socket stays open under a pump watch until
 * the server closes it, which is reported through the sink.
 */
#include "notify/SmtpClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/HostResolver.h"
#include "core/SettingsKeys.h"
#include "notify/Base64.h"
#include "notify/MailMessage.h"

namespace tarvelle {

using SteadyClock = std::chrono::steady_clock;

enum class CSmtpClient::Command {
  Helo,          // "EHLO %s" when logging in, else "HELO %s", with the local host name
  AuthLogin,     // "AUTH LOGIN"
  AuthEquals,    // "AUTH=LOGIN"
  User,          // base64 of "AUTHUSER"
  Password,      // base64 of "AUTHPWD", echoed as stars
  MailFrom,      // "MAIL FROM: <%s>" with the sender
  RcptTo,        // "RCPT TO: <%s>" with the next queued recipient
  Data,          // "DATA"
  Message,       // the message, byte for byte
  Quit,          // "QUIT"
  CloseSession,  // no command: the session ends
  None,          // no command: the dialogue ends
};

// Which row of a state applies; the first matching row is taken.
enum class CSmtpClient::When { Always, LoggingIn, NotLoggingIn, QueueLeft, QueueEmpty };

// One row of kDialogue. Several rows may share a state and are then told apart by `when`.
struct CSmtpClient::Step {
  SmtpState state;
  When when;
  // An exact reply code. ReadReply gives 0 for a reply cut short, which matches no row.
  int expected;
  Command command;  // on the expected code
  SmtpState next;
  // On any other code: the report (none when empty), then `otherCommand` and `otherNext`, or the
  // end of the dialogue when that is None.
  const char* report;
  Command otherCommand;
  SmtpState otherNext;
};

// The dialogue: state, condition, expected code, command and next state; on another code, the
// report and what follows it.
const CSmtpClient::Step CSmtpClient::kDialogue[] = {
    {kSmtpGreeting, When::Always, 220, Command::Helo, kSmtpHelo,
     "無效的回應(伺服器名稱無法解析),期望的回應為220", Command::None, kSmtpGreeting},
    {kSmtpHelo, When::LoggingIn, 250, Command::AuthLogin, kSmtpAuthLogin,
     "無效的回應(伺服器拒絕問候),期望的回應為250", Command::None, kSmtpHelo},
    {kSmtpHelo, When::NotLoggingIn, 250, Command::MailFrom, kSmtpMailFrom,
     "無效的回應(伺服器拒絕問候),期望的回應為250", Command::None, kSmtpHelo},
    {kSmtpAuthLogin, When::Always, 334, Command::User, kSmtpUser, "", Command::AuthEquals,
     kSmtpAuthEqualsLogin},
    {kSmtpAuthEqualsLogin, When::Always, 334, Command::User, kSmtpUser,
     "無效的回應(驗證模式錯誤或不需驗證),期望的回應為334", Command::None, kSmtpAuthEqualsLogin},
    {kSmtpUser, When::Always, 334, Command::Password, kSmtpPassword,
     "無效的回應(帳號錯誤),期望的回應為334", Command::None, kSmtpUser},
    {kSmtpPassword, When::Always, 235, Command::MailFrom, kSmtpMailFrom,
     "無效的回應(密碼錯誤),期望的回應為235", Command::None, kSmtpPassword},
    {kSmtpMailFrom, When::Always, 250, Command::RcptTo, kSmtpRcptTo,
     "無效的回應(寄件人帳號不正確),期望的回應為250", Command::None, kSmtpMailFrom},
    {kSmtpRcptTo, When::QueueLeft, 250, Command::RcptTo, kSmtpRcptTo,
     "無效的回應(收件人帳號不正確),期望的回應為250", Command::None, kSmtpRcptTo},
    {kSmtpRcptTo, When::QueueEmpty, 250, Command::Data, kSmtpData,
     "無效的回應(收件人帳號不正確),期望的回應為250", Command::None, kSmtpRcptTo},
    {kSmtpData, When::Always, 354, Command::Message, kSmtpMessage, "無效的回應,期望的回應為354",
     Command::None, kSmtpData},
    {kSmtpMessage, When::Always, 250, Command::Quit, kSmtpQuit, "無效的回應,期望的回應為250",
     Command::None, kSmtpMessage},
    {kSmtpQuit, When::Always, 221, Command::CloseSession, kSmtpQuit, "", Command::None, kSmtpQuit},
};

namespace {

// CR or LF in text sent on a command line would end that line early.
bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}

std::string LocalHostName() {
  // 256 bytes for the name plus a zero byte that gethostname never writes, so the text stays
  // terminated even when truncated.
  char name[257] = {};
  if (::gethostname(name, 256) != 0 || name[0] == '\0')
    return "localhost";
  return name;
}

}  // namespace

CSmtpClient::CSmtpClient(EventPump& pump, const SettingsStore& store, const Clock& clock,
                         CSmtpSink* sink, SmtpTimeouts timeouts)
    : pump_(pump), store_(store), clock_(clock), sink_(sink), timeouts_(timeouts) {}

CSmtpClient::~CSmtpClient() {
  CloseSocket();
}

void CSmtpClient::Report(std::string_view text) {
  if (sink_ != nullptr)
    sink_->OnStatus(std::string(text));
}

// The earlier of now plus limit and the dialogue deadline, so no single step outlasts the
// dialogue.
SteadyClock::time_point CSmtpClient::StepDeadline(std::chrono::milliseconds limit) const {
  return std::min(SteadyClock::now() + limit, dialogueDeadline_);
}

// Splits at every comma and trims only leading white space: "a@x, b@y" gives "a@x" and "b@y", and
// "a@x,," also yields two empty entries. The result always has at least one entry.
std::deque<std::string> CSmtpClient::SplitRecipients(std::string_view recipients) {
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

bool CSmtpClient::SendMail(const std::string& host, std::uint16_t port, const std::string& sender,
                           const std::string& recipients, const std::string& subject,
                           const std::string& body) {
  // A session left open from the previous mail is closed first, with OnDisconnected, before a new
  // one starts.
  if (connected_)
    CloseSession();
  CloseSocket();
  // Must be set before Connect, because StepDeadline clamps every wait to it.
  dialogueDeadline_ = SteadyClock::now() + timeouts_.dialogue;
  state_ = kSmtpGreeting;
  ehloSent_ = heloRetried_ = false;
  // Drops any bytes buffered from an earlier connection.
  lines_ = SmtpLineSplitter();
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
  // Built before the dialogue runs, and sent only after the server answers DATA with 354.
  message_ = BuildMailMessage({sender, recipients, subject, body}, FormatDateHeader(clock_));

  // Each turn reads one whole reply and applies its row. The loop ends when a row leads to no
  // further command, such as after QUIT's 221 or a report.
  while (OnReply(ReadReply())) {
  }
  WatchForPeerClose();
  // True means the connection was made and the dialogue ran, not that the mail was accepted.
  // Failures along the way are reported through the sink.
  return true;
}

bool CSmtpClient::Connect(const std::string& host, std::uint16_t port) {
  SteadyClock::time_point deadline = StepDeadline(timeouts_.connect);
  std::vector<SocketAddress> addresses = ResolveHost(pump_, host, port, AF_UNSPEC, deadline);
  // Starts true when resolution found nothing, so that case reports a connect failure rather than
  // a socket failure.
  bool created = addresses.empty();  // nothing to create a socket for is a connect failure
  for (const SocketAddress& address : addresses) {
    // Non-blocking, so connect may return EINPROGRESS and the wait goes through the pump under the
    // step deadline.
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
      // SO_ERROR gives the result of the pending connect. Any error moves on to the next address.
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

// Returns a line already buffered before touching the socket, and reads more only when the
// splitter needs bytes. It gives false on end of stream, socket errors, an over-long line or the
// deadline.
bool CSmtpClient::ReadLine(std::string& line) {
  line.clear();
  SteadyClock::time_point deadline = StepDeadline(timeouts_.reply);
  // A deadline that has already passed ends the read, even with lines still buffered.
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
    // MSG_DONTWAIT leaves all waiting to WaitForSocket, so the pump keeps running.
    ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      lines_.Append(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0)
      return false;
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    if (!WaitForSocket(pump_, socket_.get(), kSocketReadable, deadline))
      return false;
  }
}

// Feeds lines to the assembler until a possibly multi-line reply is complete, then returns its
// code. It gives 0 when lines run out or come in too great a number.
int CSmtpClient::ReadReply() {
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

bool CSmtpClient::OnReply(int code) {
  // Read again on every reply, so the login choice and the credentials are the ones on file at
  // that moment.
  authLogin_ = store_.ReadInt(keys::kAuthLogin, 0) != 0;
  authUser_ = store_.ReadText(keys::kAuthUser, "");
  authPassword_ = store_.ReadText(keys::kAuthPwd, "");

  // A server that does not know EHLO (5xx) gets HELO once, and the dialogue goes on from there.
  if (state_ == kSmtpHelo && ehloSent_ && !heloRetried_ && code >= 500 && code <= 599) {
    heloRetried_ = true;
    SendCommand("HELO " + LocalHostName());
    return true;
  }

  // The first row with this state whose condition holds decides. In kSmtpRcptTo with recipients
  // still queued, a 250 sends the next RCPT TO; once the queue is empty, a 250 leads to DATA.
  for (const Step& step : kDialogue) {
    if (step.state != state_)
      continue;
    bool applies = step.when == When::Always || (step.when == When::LoggingIn && authLogin_) ||
                   (step.when == When::NotLoggingIn && !authLogin_) ||
                   (step.when == When::QueueLeft && !recipients_.empty()) ||
                   (step.when == When::QueueEmpty && recipients_.empty());
    if (!applies)
      continue;
    if (code == step.expected)
      return RunCommand(step.command, step.next);
    // An empty report marks a silent fallback, as from AUTH LOGIN to AUTH=LOGIN.
    if (step.report[0] != '\0')
      Report(step.report);
    return RunCommand(step.otherCommand, step.otherNext);
  }
  // No row applies to this state, so the dialogue ends.
  return false;
}

bool CSmtpClient::Refuse(std::string_view what) {
  Report(std::string(what) + "含有換行字元，不予傳送");
  return false;
}

// Returns false to end the dialogue; otherwise state_ moves to next.
bool CSmtpClient::RunCommand(Command command, SmtpState next) {
  switch (command) {
    case Command::Helo:
      // Records whether EHLO went out, since only then may the 5xx HELO fallback run.
      ehloSent_ = authLogin_;
      SendCommand((authLogin_ ? "EHLO " : "HELO ") + LocalHostName());
      break;
    case Command::AuthLogin:
      SendCommand("AUTH LOGIN");
      break;
    case Command::AuthEquals:
      SendCommand("AUTH=LOGIN");
      break;
    case Command::User:
      SendCommand(CBase64::Encode(authUser_));
      break;
    case Command::Password:
      // The log is kept and shared; base64 hides nothing.
      SendCommand(CBase64::Encode(authPassword_), "********");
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
      SendCommand("MAIL FROM: <" + sender_ + ">");
      break;
    case Command::RcptTo: {
      // The queue is not empty here: SplitRecipients always yields one entry, and later pops
      // happen only under QueueLeft.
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
    // After QUIT's 221 the session is closed and the sink hears OnDisconnected.
    case Command::CloseSession:
      CloseSession();
      return false;
    case Command::None:
      return false;
  }
  // Advances even when the send failed. The next ReadReply then finds no socket and gives 0, which
  // ends the dialogue through the row's report.
  state_ = next;
  return true;
}

bool CSmtpClient::SendCommand(std::string_view text, std::optional<std::string_view> echo) {
  // The peer check comes first, so a server that has already hung up is not written to.
  // MSG_NOSIGNAL in SendAll keeps a broken pipe from raising SIGPIPE.
  if (IsConnectionDead() || !SendAll(std::string(text) + "\r\n")) {
    CloseSocket();
    Report("無法傳遞回應，中斷連線");
    return false;
  }
  // echo replaces the logged text, as the stars shown for the password.
  Report(echo.value_or(text));
  return true;
}

bool CSmtpClient::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // Partial sends advance the view. EAGAIN waits for writability under the reply-step deadline.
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

// Polls without waiting and peeks one byte. No event or pending data means alive; end of stream or
// a reset-type error means dead.
bool CSmtpClient::IsConnectionDead() {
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

void CSmtpClient::CloseSocket() {
  // The watch is removed before the descriptor closes, so the pump never watches a closed socket.
  if (closeWatch_)
    pump_.RemoveSocketWatch(*closeWatch_);
  closeWatch_.reset();
  socket_.Reset();
}

void CSmtpClient::CloseSession() {
  if (!connected_)
    return;
  CloseSocket();
  connected_ = false;
  if (sink_ != nullptr)
    sink_->OnDisconnected();
}

// Installed once, after the dialogue, so that the pump notices when the server later closes the
// connection.
void CSmtpClient::WatchForPeerClose() {
  if (!connected_ || !socket_ || closeWatch_)
    return;
  closeWatch_ = pump_.AddSocketWatch(socket_.get(), kSocketReadable,
                                     [this](std::uint32_t) { OnPeerReadable(); });
}

void CSmtpClient::OnPeerReadable() {
  // Whatever the server still says after the dialogue is read and dropped; only its end counts.
  char buffer[4096];
  ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  // Data or a transient errno keeps the watch. End of stream or any other error counts as the
  // close.
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)))
    return;
  OnClose();
}

// Unlike CloseSession, this does not check connected_, and it also reports the close in the status
// text.
void CSmtpClient::OnClose() {
  CloseSocket();
  connected_ = false;
  if (sink_ != nullptr)
    sink_->OnDisconnected();
  Report("Connection closed.");
}

}  // namespace tarvelle
