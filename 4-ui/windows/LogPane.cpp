#include "4-ui/windows/LogPane.h"

namespace tarvelle {

LogPane::LogPane(ActivityLog& log, QListWidget& pane) : log_(log), pane_(pane) {
  for (const std::string& line : log_.Lines())
    pane_.addItem(QString::fromStdString(line));
  SelectNewest();
  log_.SetObserver(this);
}

LogPane::~LogPane() {
  log_.SetObserver(nullptr);
}

void LogPane::OnLineAdded(const std::string& line, bool droppedOldest) {
  if (droppedOldest && pane_.count() > 0)
    delete pane_.takeItem(0);
  pane_.addItem(QString::fromStdString(line));
  SelectNewest();
}

void LogPane::OnCleared() {
  pane_.clear();
}

void LogPane::SelectNewest() {
  if (pane_.count() == 0)
    return;
  pane_.setCurrentRow(pane_.count() - 1);
  pane_.scrollToItem(pane_.item(pane_.count() - 1));
}

}  // namespace tarvelle
