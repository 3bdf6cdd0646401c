#pragma once
// SmtpClient delivers one notification mail: it connects, builds the message, then runs the SMTP
// dialogue as a state machine driven by reply codes, every step of it reported to a SmtpSink.
// Each wait (name lookup, connect, TLS handshake, every reply, every send) sleeps in the event
// pump, so the window stays alive and an idle server costs no CPU.
//
// Security (SmtpServerAddress.h): Plain is the dialogue with HELO, or EHLO when logging in.
// ImplicitTls shakes hands before the greeting; StartTls sends EHLO, then STARTTLS, which the
// server must offer and accept (otherwise the client reports it and sends only QUIT), then EHLO
// again over TLS. Both TLS modes always say EHLO; over TLS the login is AUTH PLAIN when the
// server offers PLAIN and not LOGIN. A handshake that fails or takes longer than one reply is
// reported with its reason and ends the dialogue. In every EHLO session a message holding 8-bit
// bytes declares BODY=8BITMIME when the server offers it.
//
// Bounds: one reply line within the reply time-out (10 s), the connection within the connect
// time-out, a TLS handshake within the reply time-out, the whole dialogue within 120 s; a reply
// line over 4096 bytes, a reply over 100 lines or one cut short ends the dialogue like a missing
// reply. A command argument or header value holding CR or LF is never sent: the dialogue ends
// before MAIL FROM; a local host name holding one is replaced by "localhost". A dialogue that ends
// on a refusal leaves the connection open: the peer closing it later is reported (OnDisconnected)
// while the pump runs; destroying the client closes it silently.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "1-core/Clock.h"
#include "1-core/EventPump.h"
#include "1-core/SettingsStore.h"
#include "1-core/SmtpSink.h"
#include "1-core/TlsSession.h"
#include "1-core/UniqueFd.h"
#include "2-notify/SmtpReply.h"
#include "2-notify/SmtpServerAddress.h"

namespace tarvelle {

struct SmtpTimeouts {
  std::chrono::milliseconds reply{10000};
  std::chrono::milliseconds connect{30000};
  std::chrono::milliseconds dialogue{120000};
};

class SmtpClient {
 public:
  // The login values ("AUTHLOGIN", "AUTHUSER", "AUTHPWD") are read from `store` at every reply.
  SmtpClient(EventPump& pump, const SettingsStore& store, const Clock& clock, SmtpSink* sink,
             SmtpTimeouts timeouts = {});
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // True when the connection was made and the dialogue ran to its end, whatever its outcome;
  // false when no socket could be created, no connection made or, for TLS, libssl not loaded
  // (already reported).
  bool SendMail(const std::string& host, std::uint16_t port, const std::string& sender,
                const std::string& recipients, const std::string& subject, const std::string& body,
                SmtpSecurity security = SmtpSecurity::Plain);

  bool Connected() const { return connected_; }
  bool Encrypted() const { return tls_ != nullptr; }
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

  // One reply line (reported), or false on time-out, a closed connection or an over-long line.
  bool ReadLine(std::string& line);
  // The code of the next complete reply; 0 when none could be read whole.
  int ReadReply();
  // Advances the dialogue on `code`; true when a further reply is to be read.
  bool OnReply(int code);
  // Sends `text` and CR LF, reporting `echo` (the text itself when absent). False when the
  // connection was found dead or the send failed; the socket is then closed, but the session is
  // not: the next reply fails at once and the dialogue ends on that state's report.
  bool SendCommand(std::string_view text, std::optional<std::string_view> echo = std::nullopt);
  bool IsConnectionDead();
  // Closes an open session and reports OnDisconnected.
  void CloseSession();

  bool Connect(const std::string& host, std::uint16_t port);
  bool Applies(When when) const;
  bool RunCommand(Command command, State next);
  bool StartTls();
  // Bytes received (more than 0), 0 when the connection ended or failed, or -1 with the socket
  // readiness to wait for in `wait`.
  long Receive(char* buffer, std::size_t size, std::uint32_t& wait);
  bool Refuse(std::string_view what);
  void Report(std::string_view text);
  bool SendAll(std::string_view bytes);
  void CloseSocket();
  void WatchForPeerClose();
  void OnPeerReadable();
  void OnClose();
  std::chrono::steady_clock::time_point StepDeadline(std::chrono::milliseconds limit) const;

  EventPump& pump_;
  const SettingsStore& store_;
  const Clock& clock_;
  SmtpSink* sink_;
  SmtpTimeouts timeouts_;

  std::string lastReply_;
  int lastCode_ = 0;
  bool connected_ = false;
  State state_ = State::Greeting;
  std::string sender_;
  std::string recipientsText_;
  std::string subject_;
  std::deque<std::string> recipients_;
  std::string message_;

  // Settings as read at the current reply.
  bool authLogin_ = false;
  std::string authUser_;
  std::string authPassword_;
  bool ehloSent_ = false;
  bool heloRetried_ = false;
  EhloOffers offers_;  // of the last EHLO reply; none after HELO
  // The handshake succeeded in this dialogue; stays set when a failed send later drops the
  // session, so the dialogue never goes back to the steps before it.
  bool tlsStarted_ = false;

  SmtpSecurity security_ = SmtpSecurity::Plain;
  std::string host_;
  UniqueFd socket_;
  std::unique_ptr<TlsSession> tls_;
  std::optional<EventPump::WatchId> closeWatch_;
  SmtpLineSplitter lines_;
  SmtpReplyAssembler reply_;
  std::chrono::steady_clock::time_point dialogueDeadline_;
};

}  // namespace tarvelle
