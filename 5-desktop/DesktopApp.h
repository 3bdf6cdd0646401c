#pragma once
// DesktopApp: the desktop program's start and end. In order: the settings file (an unreadable one,
// or one that is not a settings file, ends the program with a message before anything could
// overwrite it), the one-copy check, the tray icon, "Version" read once, then the main window for
// the whole life of the program, and "Version" = 1 written after it has ended. The tray's "結束",
// SIGTERM, SIGINT and the end of the desktop session end the window as its close box does, so the
// groups are stored every time; a second copy started meanwhile brings the window back.
#include <QApplication>

namespace tarvelle {

class DesktopApp {
 public:
  explicit DesktopApp(QApplication& app) : app_(app) {}

  // Runs the program; the exit status.
  int Run();

 private:
  QApplication& app_;
};

}  // namespace tarvelle
