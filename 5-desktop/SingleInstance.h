#pragma once
// One copy of the desktop program per user. The first copy takes a lock file in the user's runtime
// folder and listens on a local socket beside it; a later copy finds the lock taken, asks the
// running copy to show its window, and ends. The lock dies with its holder, so a crashed copy
// never blocks the next start. Paths are built from the user id, never from $USER.
//
// The folder is used only when it is ours alone (owned by this user, a real folder, writable by
// nobody else): another local user who makes /tmp/tarvelle-UID first, open to all or as their own,
// must not be able to switch the lock off. Such a folder is passed over for a private one under the
// settings folder; where no folder can be had at all, the program says so and does not start.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include "1-core/UniqueFd.h"

namespace tarvelle {

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  // `tmpRoot`: where the fallback folder tarvelle-UID is made (tests name their own).
  explicit SingleInstance(const QString& tmpRoot = QStringLiteral("/tmp"));

  enum class Claimed {
    Mine,    // this is the one copy
    Taken,   // another copy holds the lock
    NoLock,  // no private folder, or no lock file in it: Error() says why
  };
  Claimed Claim();
  // Asks the running copy to show its window. False when it could not be reached.
  bool AskRunningCopyToShow();
  const QString& Error() const { return error_; }

  // $XDG_RUNTIME_DIR, else TMP-ROOT/tarvelle-UID, else CONFIG/Vellumcraft/Tarvelle/runtime: the
  // first that is ours alone (made 0700 when missing); empty when none is.
  static QString RuntimeFolder(const QString& tmpRoot = QStringLiteral("/tmp"));
  // Without $XDG_RUNTIME_DIR (a root shell, a login without a session) Qt warns at every start
  // and picks a folder of its own: this sets it to the private folder above, when that one is
  // ours alone and closed to others (Qt's own rule). Call before QApplication exists.
  static void ProvideRuntimeFolder();

 signals:
  void ShowRequested();

 private:
  QString lockPath_;
  QString socketPath_;
  QString error_;
  UniqueFd lock_;
  QLocalServer server_;
};

}  // namespace tarvelle
