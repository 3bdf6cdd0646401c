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
// value holding CR or LF is never sent: the dialogue ends before MAIL FROM; a local host name
// holding one is replaced by "localhost". A dialogue that ends on a refusal leaves the connection
// open: the peer closing it later is reported while the pump runs; destroying the client closes
// it silently.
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

class SmtpClient {
 public:
  SmtpClient(EventPump& pump, SmtpLogin login, const Clock& clock, SmtpSink* sink,
             SmtpTimeouts timeouts = {});
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // True when the connection was made and the dialogue ran to its end, whatever its outcome;
  // false when no socket could be created, no connection made or, for TLS, libssl not loaded
  // (already reported).
  bool SendMail(const std::string& host, std::uint16_t port, const std::string& sender,
                const std::string& recipients, const std::string& subject, const std::string& body,
                SmtpSecurity security = SmtpSecurity::Plain);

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
  void Report(std::string_view text);

  SmtpConnection connection_;
  SmtpLogin login_;
  const Clock& clock_;
  SmtpSink* sink_;

  State state_ = State::Greeting;
  std::string sender_;
  std::string recipientsText_;
  std::string subject_;
  std::deque<std::string> recipients_;
  std::string message_;

  bool ehloSent_ = false;
  bool heloRetried_ = false;
  EhloOffers offers_;  // of the last EHLO reply; none after HELO
  // The handshake succeeded in this dialogue; stays set when a failed send later drops the
  // session, so the dialogue never goes back to the steps before it.
  bool tlsStarted_ = false;
  SmtpSecurity security_ = SmtpSecurity::Plain;
};

}  // namespace tarvelle
