#pragma once
// A scripted SMTP server on 127.0.0.1 for what real servers will not do. It serves one connection
// on its own thread with default replies to each command, any of which a test replaces:
// SetReply("RCPT TO", "550 no\r\n"). Keys are command prefixes, plus "<greeting>", "<user>",
// "<password>" (the two lines after a 334 to AUTH) and "<message>" (the end of the data). A reply
// may be, or end with, "<close>" (close the connection), "<reset>" (close with RST), or be
// "<silent>" (say nothing, keep listening), or end with "<mute>" (never answer again: what comes
// next, a TLS handshake say, is read and dropped). "<reset-in-data>" as the DATA reply sends 354
// and resets once some message bytes arrived. Everything received is recorded, but after "<mute>".
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "1-core/UniqueFd.h"

namespace tarvelle::test {

class ScriptedSmtpServer {
 public:
  // Listens on `port` of 127.0.0.1, or on one the system picks when it is 0; Port() is 0 when it
  // could not bind.
  explicit ScriptedSmtpServer(int port = 0);
  ~ScriptedSmtpServer();

  void SetReply(const std::string& key, const std::string& reply) { replies_[key] = reply; }
  // Every reply, the greeting included, is held back this long: slow, never silent.
  void SetReplyDelay(std::chrono::milliseconds delay) { delay_ = delay; }
  // Starts serving; call after the replies are set.
  void Start();
  std::uint16_t Port() const { return port_; }
  // Waits for the connection to end (the client closed it, or the server did).
  void Stop();

  // Command lines received (CR LF removed), in order; the message is not among them.
  std::vector<std::string> Commands();
  // The data between DATA and the end marker, as received.
  std::string Message();

 private:
  void Serve();
  std::string ReplyFor(const std::string& key, const std::string& fallback) const;

  std::map<std::string, std::string> replies_;
  std::chrono::milliseconds delay_{0};
  UniqueFd listener_;
  UniqueFd stopRead_, stopWrite_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::string message_;
};

}  // namespace tarvelle::test
