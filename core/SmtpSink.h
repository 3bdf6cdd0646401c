#pragma once
// CSmtpSink: what an SMTP client reports while it delivers one mail. The monitoring cycle
// implements it: status texts become log lines, and the disconnect releases the cycle's wait.
#include <string>

namespace tarvelle {

class CSmtpSink {
 public:
  virtual ~CSmtpSink() = default;
  virtual void OnStatus(const std::string& text) = 0;
  virtual void OnConnected() = 0;
  virtual void OnDisconnected() = 0;
};

}  // namespace tarvelle
