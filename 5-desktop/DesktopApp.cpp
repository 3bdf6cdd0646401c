#include "5-desktop/DesktopApp.h"

#include <QSessionManager>
#include <cstdio>

#include "1-core/Clock.h"
#include "1-core/SettingsKeys.h"
#include "1-core/SettingsStore.h"
#include "4-ui/AppPictures.h"
#include "4-ui/HelpAndAbout.h"
#include "4-ui/QtEventPump.h"
#include "4-ui/SystemTray.h"
#include "4-ui/windows/MainWindow.h"
#include "4-ui/windows/SettingsFileWatch.h"
#include "5-desktop/QuitSignals.h"
#include "5-desktop/SingleInstance.h"

namespace tarvelle {
namespace {

constexpr int kExitError = 2;

}  // namespace

int DesktopApp::Run() {
  app_.setQuitOnLastWindowClosed(false);
  SettingsStore store(SettingsStore::DefaultPath());
  std::string error = store.ReadError();
  if (error.empty() && store.NotSettingsFile())
    error = store.Path().string() + " is not a Tarvelle settings file";
  if (!error.empty()) {
    ShowMessageBox(nullptr, QString::fromStdString(error));
    return kExitError;
  }

  SingleInstance instance;
  SingleInstance::Claimed claimed = instance.Claim();
  if (claimed == SingleInstance::Claimed::NoLock) {
    // Run unlocked, a second copy would mail every group twice: never silently.
    QString message =
        QStringLiteral("tarvelle: cannot make sure only one copy runs: ") + instance.Error();
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    ShowMessageBox(nullptr, message);
    return kExitError;
  }
  if (claimed == SingleInstance::Claimed::Taken) {
    if (!instance.AskRunningCopyToShow()) {
      std::fprintf(stderr, "tarvelle: another copy is running but does not answer\n");
      return kExitError;
    }
    return 0;
  }

  SystemTray tray;
  if (!tray.AddToTray(QString::fromUtf8(kTrayTip), AppIcon(kIconProgram))) {
    return 0;
  }
  const std::int32_t version = store.ReadInt(keys::kVersion);

  QtEventPump pump;
  SystemClock clock;
  MainWindow window(store, pump, clock, version);
  window.SetTray(&tray);
  tray.SetMainWindow(&window);

  QObject::connect(&window, &MainWindow::Ended, &app_, &QApplication::quit);
  QObject::connect(&tray, &SystemTray::ExitRequested, &window, &MainWindow::RequestEnd);
  QObject::connect(&instance, &SingleInstance::ShowRequested, &tray, &SystemTray::ShowMainWindow);
  QuitSignals quitSignals;
  QObject::connect(&quitSignals, &QuitSignals::Received, &window, &MainWindow::RequestEnd);
  // Sessions may end without asking (Wayland never does): ticks are stored as they are made, and
  // once more when asked.
  QObject::connect(&app_, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager&) { window.StoreGroups(); });
  QObject::connect(&app_, &QCoreApplication::aboutToQuit, &window, [&window] {
    if (!window.EndRequested())
      window.StoreGroups();
  });
  SettingsFileWatch watch(store.Path());
  QObject::connect(&watch, &SettingsFileWatch::Changed, &window,
                   &MainWindow::OnSettingsFileChanged);

  window.Start();
  app_.exec();
  store.WriteInt(keys::kVersion, 1);
  return 0;
}

}  // namespace tarvelle
