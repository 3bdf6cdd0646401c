#pragma once
// The log pane bound to the activity log: every line appears as it is written, the newest is
// selected and scrolled into view, and the pane drops its oldest line when the log does.
#include <QListWidget>

#include "1-core/ActivityLog.h"

namespace tarvelle {

class LogPane final : public ActivityLogObserver {
 public:
  // Shows the log's present lines and follows it until destroyed.
  LogPane(ActivityLog& log, QListWidget& pane);
  ~LogPane() override;
  LogPane(const LogPane&) = delete;
  LogPane& operator=(const LogPane&) = delete;

  void OnLineAdded(const std::string& line, bool droppedOldest) override;
  void OnCleared() override;

 private:
  void SelectNewest();

  ActivityLog& log_;
  QListWidget& pane_;
};

}  // namespace tarvelle
