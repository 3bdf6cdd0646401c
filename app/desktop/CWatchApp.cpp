/*
 * Runs the desktop program. It stops with a message box if the settings file cannot be read or is
 * not a settings file. If another copy already holds the single-instance claim, it asks that copy
 * to show its window and exits. Otherwise it puts an icon in the tray, builds the main window from
 * the store, a Qt event pump, the system clock and the stored version, and connects the signals
 * that end the program or save the groups. It then runs the Qt event loop and, once the loop
 * returns, stores version 1.
 */
#include "app/desktop/CWatchApp.h"

#include <QSessionManager>
#include <cstdio>

#include "app/desktop/QuitSignals.h"
#include "app/desktop/SingleInstance.h"
#include "core/Clock.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "ui/AppPictures.h"
#include "ui/HelpAndAbout.h"
#include "ui/QtEventPump.h"
#include "ui/SystemTray.h"
#include "ui/windows/CWatchDlg.h"
#include "ui/windows/SettingsFileWatch.h"

namespace tarvelle {
namespace {

constexpr int kExitError = 2;

}  // namespace

int CWatchApp::Run() {
  // The main window hides to the tray, so closing the last window must not end the program; it
  // ends only through the window's Ended signal.
  app_.setQuitOnLastWindowClosed(false);
  SettingsStore store(SettingsStore::DefaultPath());
  std::string error = store.ReadError();
  // The file is checked for being a settings file only when it could be read, so a read error
  // keeps its own message.
  if (error.empty() && store.NotSettingsFile())
    error = store.Path().string() + " is not a Tarvelle settings file";
  if (!error.empty()) {
    ShowMessageBox(nullptr, QString::fromStdString(error));
    return kExitError;
  }

  SingleInstance instance;
  if (!instance.Claim()) {
    if (!instance.AskRunningCopyToShow()) {
      std::fprintf(stderr, "tarvelle: another copy is running but does not answer\n");
      return kExitError;
    }
    // A copy that answers has been asked to show its window, so this one exits with success.
    return 0;
  }

  CSystemTray tray;
  if (!tray.AddToTray(kTrayCallbackMessage, QString::fromUtf8(kTrayTip), AppIcon(kIconProgram),
                      kTrayIconId)) {
    return 0;
  }
  // Read before the window is built, so the window sees the version stored before this run even
  // though 1 is written after the loop.
  const std::int32_t version = store.ReadInt(keys::kVersion);

  QtEventPump pump;
  SystemClock clock;
  CWatchDlg window(store, pump, clock, version);
  window.SetTray(&tray);
  tray.SetMainWindow(&window);

  QObject::connect(&window, &CWatchDlg::Ended, &app_, &QApplication::quit);
  QObject::connect(&tray, &CSystemTray::ExitRequested, &window, &CWatchDlg::RequestEnd);
  QObject::connect(&instance, &SingleInstance::ShowRequested, &window,
                   [&tray] { tray.HandleTrayEvent(kTrayIconId, TrayMouse::kLeftDoubleClick); });
  QuitSignals quitSignals;
  QObject::connect(&quitSignals, &QuitSignals::Received, &window, &CWatchDlg::RequestEnd);
  // Sessions may end without asking (Wayland never does): ticks are stored as they are made, and
  // once more when asked.
  QObject::connect(&app_, &QGuiApplication::commitDataRequest, &window,
                   [&window](QSessionManager&) { window.StoreGroups(); });
  QObject::connect(&app_, &QCoreApplication::aboutToQuit, &window, [&window] {
    // Groups are stored here only when the window did not request the end itself.
    if (!window.EndRequested())
      window.StoreGroups();
  });
  SettingsFileWatch watch(store.Path());
  QObject::connect(&watch, &SettingsFileWatch::Changed, &window, &CWatchDlg::OnSettingsFileChanged);

  window.Start();
  app_.exec();
  store.WriteInt(keys::kVersion, 1);
  return 0;
}

}  // namespace tarvelle
