// tarvelle: the desktop program. Takes no arguments but --version; the settings file is the user's
// own.
#include <sys/prctl.h>

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "5-desktop/DesktopApp.h"
#include "5-desktop/SingleInstance.h"

int main(int argc, char** argv) {
  // Passwords and DDNS secrets are held in memory: no core dump may carry them, nor may another
  // process of the same user attach to read them.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // Answered before QApplication exists: it needs a display, and a version needs none.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tarvelle %s\n", TARVELLE_VERSION);
    return 0;
  }
  tarvelle::SingleInstance::ProvideRuntimeFolder();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvelle"));
  // Wayland compositors match the window to its menu entry (and icon) by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.vellumcraft.Tarvelle"));
  tarvelle::DesktopApp program(app);
  return program.Run();
}
