#pragma once
// A SmtpSink that keeps what the client reported; `closed` is set on each disconnect.
#include <algorithm>
#include <string>
#include <vector>

#include "1-core/PumpSignal.h"
#include "1-core/SmtpSink.h"

namespace tarvelle::test {

class RecordingSink final : public SmtpSink {
 public:
  void OnStatus(const std::string& text) override { statuses.push_back(text); }
  void OnConnected() override { ++connected; }
  void OnDisconnected() override {
    ++disconnected;
    closed.Set();
  }
  bool Saw(const std::string& text) const {
    return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
  }

  std::vector<std::string> statuses;
  int connected = 0;
  int disconnected = 0;
  PumpSignal closed;
};

}  // namespace tarvelle::test
