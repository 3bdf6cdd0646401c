#pragma once
// SmtpSink: what an SMTP client reports while it delivers one mail. The monitoring cycle
// implements it: status texts become log lines, and the disconnect releases the cycle's wait.
#include <string>

namespace tarvelle {

class SmtpSink {
 public:
  virtual ~SmtpSink() = default;
  virtual void OnStatus(const std::string& text) = 0;
  virtual void OnConnected() = 0;
  virtual void OnDisconnected() = 0;
};

}  // namespace tarvelle
