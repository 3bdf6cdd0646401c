#pragma once
// One copy of the desktop program per user. The first copy takes a lock file in the user's runtime
// folder and listens on a local socket beside it; a later copy finds the lock taken, asks the
// running copy to show its window, and ends. The lock dies with its holder, so a crashed copy
// never blocks the next start. Paths are built from the user id, never from $USER.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include "1-core/UniqueFd.h"

namespace tarvelle {

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  SingleInstance();

  // True when this is the one copy (or when no lock can be had at all: then nothing is enforced).
  bool Claim();
  // Asks the running copy to show its window. False when it could not be reached.
  bool AskRunningCopyToShow();

  // $XDG_RUNTIME_DIR, else a private folder /tmp/tarvelle-UID.
  static QString RuntimeFolder();
  // Without $XDG_RUNTIME_DIR (a root shell, a login without a session) Qt warns at every start
  // and picks a folder of its own: this sets it to the private fallback above, when that folder
  // is ours alone. Call before QApplication exists.
  static void ProvideRuntimeFolder();

 signals:
  void ShowRequested();

 private:
  QString lockPath_;
  QString socketPath_;
  UniqueFd lock_;
  QLocalServer server_;
};

}  // namespace tarvelle
