#pragma once
// SmtpConnection: the line layer under the SMTP dialogue, which knows none of its commands. It
// connects (each address the name resolves to in turn), shakes hands for TLS when told, sends a
// command line and waits for a whole reply, and closes. Every wait sleeps in the event pump, so the
// window stays alive and an idle server costs no CPU. What it sees goes to the SmtpSink: the
// connection made or not, each reply line, each line sent (or what stands in for it), the
// handshake's outcome and the session's end.
//
// Bounds: the connection within the connect time-out, one reply and one TLS handshake each within
// the reply time-out, all of it within the dialogue's time counted from Open; a reply line over
// 4096 bytes, a reply over 100 lines or one cut short counts as no reply (SmtpReply.h).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "1-core/EventPump.h"
#include "1-core/SmtpSink.h"
#include "1-core/TlsSession.h"
#include "1-core/UniqueFd.h"
#include "2-notify/SmtpReply.h"

namespace tarvelle {

struct SmtpTimeouts {
  std::chrono::milliseconds reply{10000};
  std::chrono::milliseconds connect{30000};
  std::chrono::milliseconds dialogue{120000};
  // The reply to QUIT after a refusal or a failure: not worth more than a moment.
  std::chrono::milliseconds quit{1000};
};

class SmtpConnection {
 public:
  SmtpConnection(EventPump& pump, SmtpSink* sink, SmtpTimeouts timeouts)
      : pump_(pump), sink_(sink), timeouts_(timeouts) {}
  // Closes what is still open silently.
  ~SmtpConnection();
  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

  // Ends an earlier session (Close), starts the dialogue's time and connects; reports the
  // connection (OnConnected). False, reported, when no socket could be created or no connection
  // made, or when `willStartTls` and libssl cannot be loaded: found out before connecting, so a
  // server never waits on a handshake that cannot come.
  bool Open(const std::string& host, std::uint16_t port, bool willStartTls);
  // The TLS handshake for the host given to Open, its outcome reported. Whatever was received
  // before it is dropped, so it cannot pass for a reply after it.
  bool StartTls();
  // After a failed StartTls: the server's certificate was refused (the handshake itself ended).
  bool CertificateRefused() const { return certificateRefused_; }
  // Sends `text` and CR LF, reporting `echo` (the text itself when absent). When the connection is
  // found dead or the send fails, the socket is closed and that reported, but the session is not:
  // the next reply fails at once.
  void SendLine(std::string_view text, std::optional<std::string_view> echo = std::nullopt);
  // The next whole reply, each line reported as it comes; code 0 when none was read whole.
  // `limit` shortens the wait for it (the reply to QUIT).
  SmtpReply ReadReply(std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // The connection's own address as an address literal: "[192.0.2.2]", "[IPv6:2001:db8::2]";
  // "[127.0.0.1]" when there is none.
  std::string LocalAddressLiteral() const;
  // Ends the session: TLS closed, the socket closed, OnDisconnected reported; nothing when none.
  void Close();

  bool Connected() const { return connected_; }
  bool Encrypted() const { return tls_ != nullptr; }

 private:
  bool Connect(const std::string& host, std::uint16_t port);
  // One reply line, or false on time-out, a closed connection or an over-long line.
  bool ReadLine(std::string& line, std::chrono::milliseconds limit);
  // Bytes received (more than 0), 0 when the connection ended or failed, or -1 with the socket
  // readiness to wait for in `wait`.
  long Receive(char* buffer, std::size_t size, std::uint32_t& wait);
  bool SendAll(std::string_view bytes);
  bool IsConnectionDead();
  void CloseSocket();
  void Report(std::string_view text);
  std::chrono::steady_clock::time_point StepDeadline(std::chrono::milliseconds limit) const;

  EventPump& pump_;
  SmtpSink* sink_;
  SmtpTimeouts timeouts_;

  std::string host_;
  bool connected_ = false;
  bool certificateRefused_ = false;
  UniqueFd socket_;
  std::unique_ptr<TlsSession> tls_;
  SmtpLineSplitter lines_;
  SmtpReplyAssembler reply_;
  std::chrono::steady_clock::time_point dialogueDeadline_;
};

}  // namespace tarvelle
