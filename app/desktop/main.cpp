// tarvelle: the desktop program. Takes no arguments; the settings file is the user's own.
#include <QApplication>

#include "app/desktop/CWatchApp.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvelle"));
  tarvelle::CWatchApp program(app);
  return program.Run();
}
