#pragma once
// SmtpClient delivers one notification mail: it builds the message, then runs the SMTP dialogue
// over an SmtpConnection as a table of states driven by reply codes (kDialogue), every step of it
// reported to a SmtpSink. It says what to send and what each reply means; connecting, TLS, lines,
// bounds and deadlines are the connection's (SmtpConnection.h).
//
// Security (SmtpServerAddress.h): Plain is the dialogue with HELO, or EHLO when logging in.
// ImplicitTls shakes hands before the greeting; StartTls sends EHLO, then STARTTLS, which the
// server must offer and accept (otherwise the client reports it and sends only QUIT), then EHLO
// again over TLS. Both TLS modes always say EHLO; over TLS the login is AUTH PLAIN when the
// server offers PLAIN and not LOGIN. A handshake that fails or takes longer than one reply is
// reported with its reason and ends the dialogue. In every EHLO session a message holding 8-bit
// bytes declares BODY=8BITMIME when the server offers it.
//
// A reply that cannot be read whole ends the dialogue like a refusal. A command argument or header
// value holding CR or LF is never sent: the dialogue ends before MAIL FROM. After a refusal or an
// unexpected reply the client says QUIT and waits a moment at most (SmtpTimeouts::quit) for its
// answer; every dialogue ends with the connection closed by the client (over TLS, the session
// closed first), so no server is left holding a half-open session.
//
// HELO and EHLO name the machine by its fully qualified name when it has one (a host name with a
// dot, of letters, digits and hyphens), else by the address literal of the connection's own
// address ("[192.0.2.2]"). The envelope is "MAIL FROM:<...>" and "RCPT TO:<...>", without a blank.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "1-core/Clock.h"
#include "1-core/EventPump.h"
#include "1-core/SmtpSink.h"
#include "2-notify/SmtpConnection.h"
#include "2-notify/SmtpReply.h"
#include "2-notify/SmtpServerAddress.h"

namespace tarvelle {

// The login of the check's settings ("AUTHLOGIN", "AUTHUSER", "AUTHPWD"), fixed for the mail.
struct SmtpLogin {
  bool enabled = false;
  std::string user;
  std::string password;
};

// How one mail's dialogue ended.
enum class SmtpOutcome {
  Delivered,
  NoConnection,      // no socket, no connection, or libssl not loaded
  NoAnswer,          // no whole reply in time, or the connection lost on the way
  TemporaryRefusal,  // a 4xx reply
  HandshakeFailed,   // the TLS handshake did not finish (other than by a refused certificate)
  LoginRefused,      // the login was refused, or the server takes neither LOGIN nor PLAIN
  Refused,  // anything that fails the same way until the settings change: another 5xx, a refused
            // certificate, no STARTTLS, a line break in a field
};

// The name HELO and EHLO give: `hostName` when it holds a dot and is made of letters, digits,
// hyphens and dots, else `addressLiteral`.
std::string HeloName(std::string_view hostName, const std::string& addressLiteral);

class SmtpClient {
 public:
  SmtpClient(EventPump& pump, SmtpLogin login, const Clock& clock, SmtpSink* sink,
             SmtpTimeouts timeouts = {});
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // Runs the whole dialogue and closes the connection; every failure is already reported.
  SmtpOutcome SendMail(const std::string& host, std::uint16_t port, const std::string& sender,
                       const std::string& recipients, const std::string& subject,
                       const std::string& body, SmtpSecurity security = SmtpSecurity::Plain);

  bool Connected() const { return connection_.Connected(); }
  bool Encrypted() const { return connection_.Encrypted(); }
  // Splits a recipients text at every ",", keeping empty pieces; each loses its leading blanks
  // and line-break characters, never its trailing ones.
  static std::deque<std::string> SplitRecipients(std::string_view recipients);

 private:
  // What the client waits for the reply to.
  enum class State {
    Greeting,
    Helo,
    StartTls,
    AuthLogin,
    AuthEqualsLogin,
    AuthPlain,
    User,
    Password,
    MailFrom,
    RcptTo,
    Data,
    Message,
    Quit,
  };
  enum class Command;
  enum class When;
  struct Step;
  static const Step kDialogue[];

  // Advances the dialogue on `reply`; true when a further reply is to be read.
  bool OnReply(const SmtpReply& reply);
  bool Applies(When when, int code) const;
  bool RunCommand(Command command, State next);
  bool StartTls();
  bool Refuse(std::string_view what);
  // The outcome of a reply `code` other than the one the dialogue expected in the current state.
  SmtpOutcome Judge(int code) const;
  void Report(std::string_view text);

  SmtpConnection connection_;
  SmtpLogin login_;
  const Clock& clock_;
  SmtpSink* sink_;
  std::chrono::milliseconds quitWait_;

  State state_ = State::Greeting;
  std::string sender_;
  std::string recipientsText_;
  std::string subject_;
  std::deque<std::string> recipients_;
  std::string message_;
  std::string heloName_;
  SmtpOutcome outcome_ = SmtpOutcome::Refused;

  bool ehloSent_ = false;
  bool heloRetried_ = false;
  EhloOffers offers_;  // of the last EHLO reply; none after HELO
  // The handshake succeeded in this dialogue; stays set when a failed send later drops the
  // session, so the dialogue never goes back to the steps before it.
  bool tlsStarted_ = false;
  SmtpSecurity security_ = SmtpSecurity::Plain;
};

}  // namespace tarvelle
