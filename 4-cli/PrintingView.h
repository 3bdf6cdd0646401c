#pragma once
// The CLI's view of the cycle: every log line printed the moment it is added, and a close request
// (AutoExit) ending the event loop. There is no label or address field to show.
#include <cstdio>

#include "1-core/ActivityLog.h"
#include "1-core/CycleSteps.h"
#include "1-core/PollEventPump.h"

namespace tarvelle::cli {

class PrintingView final : public CycleView, public ActivityLogObserver {
 public:
  explicit PrintingView(PollEventPump& pump) : pump_(pump) {}
  void SetCountdownLabel(const std::string&) override {}
  void ShowCurrentAddress(const std::string&) override {}
  void RequestClose() override { pump_.Quit(); }
  void OnLineAdded(const std::string& line, bool) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void OnCleared() override {}

 private:
  PollEventPump& pump_;
};

}  // namespace tarvelle::cli
