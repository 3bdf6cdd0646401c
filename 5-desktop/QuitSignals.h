#pragma once
// SIGTERM and SIGINT as a Qt signal: the handler only writes a byte to a socket pair made before
// the handlers are set, and a socket notifier turns it into Received() on the event loop, where
// the program can store its groups and end like the close box does.
#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "1-core/UniqueFd.h"

namespace tarvelle {

class QuitSignals final : public QObject {
  Q_OBJECT
 public:
  QuitSignals();
  ~QuitSignals() override;

 signals:
  void Received();

 private:
  UniqueFd readEnd_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tarvelle
