// Renders every dialog template to a PNG so a person can look at the placement, and optionally
// shows all of them on screen with the tray icon for a screenshot of the whole desktop.
//
//   tarvelle-render-templates OUTDIR [--show MILLISECONDS] [--hover]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "1-core/AddressHistory.h"
#include "1-core/Clock.h"
#include "1-core/SettingsKeys.h"
#include "2-notify/DdnsTargetEdit.h"
#include "4-ui/AppPictures.h"
#include "4-ui/HoverButton.h"
#include "4-ui/QtEventPump.h"
#include "4-ui/SystemTray.h"
#include "4-ui/TemplateDialog.h"
#include "4-ui/ids/AboutDialogIds.h"
#include "4-ui/ids/DdnsDialogIds.h"
#include "4-ui/ids/DdnsTargetDialogIds.h"
#include "4-ui/ids/HistoryDialogIds.h"
#include "4-ui/ids/MailGroupDialogIds.h"
#include "4-ui/ids/MainWindowIds.h"
#include "4-ui/ids/SettingsDialogIds.h"
#include "4-ui/windows/DdnsDialog.h"
#include "4-ui/windows/DdnsTargetDialog.h"
#include "4-ui/windows/HistoryDialog.h"
#include "4-ui/windows/MainWindow.h"
#include "4-ui/windows/SettingsDialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tarvelle-render-templates OUTDIR [--show MILLISECONDS]\n");
    return 2;
  }
  QDir out(args[1]);
  if (!out.mkpath(".")) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(args[1]));
    return 1;
  }
  // Shows `widget`, saves its picture as `name` in OUTDIR and names the file; false when it cannot.
  auto save = [&app, &out](QWidget& widget, const QString& name) {
    widget.show();
    app.processEvents();
    QString file = out.filePath(name);
    if (!widget.grab().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
  };
  int showMs = 0;
  int at = args.indexOf("--show");
  if (at > 0 && at + 1 < args.size())
    showMs = args[at + 1].toInt();

  std::vector<std::unique_ptr<tarvelle::TemplateDialog>> dialogs;
  // Side by side on a 1280 x 800 screen.
  using namespace tarvelle;
  const std::pair<int, QPoint> places[] = {{about_dialog_ids::kTemplate, QPoint(580, 520)},
                                           {main_window_ids::kTemplate, QPoint(0, 0)},
                                           {settings_dialog_ids::kTemplate, QPoint(580, 0)},
                                           {mail_group_dialog_ids::kTemplate, QPoint(0, 410)},
                                           {ddns_dialog_ids::kTemplate, QPoint(0, 0)},
                                           {ddns_target_dialog_ids::kTemplate, QPoint(580, 0)},
                                           {history_dialog_ids::kTemplate, QPoint(0, 410)}};
  for (const auto& [id, place] : places) {
    auto dialog = std::make_unique<tarvelle::TemplateDialog>(id);
    dialog->setWindowIcon(tarvelle::AppIcon(tarvelle::kIconProgram));
    dialog->move(place);
    dialog->show();
    app.processEvents();
    QString file = out.filePath(QStringLiteral("dialog-%1.png").arg(id));
    if (!dialog->grab().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
    std::printf("%s: %dx%d pixels, base units %d x %d\n", qPrintable(file), dialog->width(),
                dialog->height(), dialog->Units().baseX, dialog->Units().baseY);
    dialogs.push_back(std::move(dialog));
  }

  // The settings dialog with the default settings, once per method and once with none of them;
  // the web page with SMTP authentication on.
  for (int method : {0, 1, 2, 3, 7}) {
    tarvelle::SettingsDialog dialog;
    dialog.settings = tarvelle::AppSettings{};
    dialog.settings.method = method;
    dialog.settings.authLogin = method == 2 ? 1 : 0;
    dialog.PrepareToShow();
    dialog.move(580, 0);
    if (!save(dialog, method == 7 ? QStringLiteral("dialog-130-no-method.png")
                                  : QStringLiteral("dialog-130-method-%1.png").arg(method))) {
      return 1;
    }
  }
  // The dynamic-DNS targets with two of them stored (in a throw-away settings file), and the
  // editor of one.
  {
    QTemporaryDir scratch;
    tarvelle::SettingsStore store(scratch.filePath(QStringLiteral("Settings.reg")).toStdString());
    tarvelle::DdnsTargetFields noip{.service = "noip",
                                    .server = {},
                                    .hosts = "me.ddns.net",
                                    .user = "me@example.com",
                                    .secret = "secret",
                                    .zone = {},
                                    .ttl = {},
                                    .algorithm = {}};
    tarvelle::EditDdnsTarget(store, tarvelle::DdnsEditAction::Add, "home", noip);
    tarvelle::DdnsTargetFields duck{.service = "duckdns",
                                    .server = {},
                                    .hosts = "myname,othername",
                                    .user = {},
                                    .secret = "token",
                                    .zone = {},
                                    .ttl = {},
                                    .algorithm = {}};
    tarvelle::EditDdnsTarget(store, tarvelle::DdnsEditAction::Add, "duck", duck);
    tarvelle::DdnsDialog targets(store);
    targets.List()->setCurrentIndex(targets.Model().index(0, 0));
    tarvelle::DdnsTargetDialog editor;
    editor.editing = true;
    editor.name = "home";
    editor.service = "noip";
    editor.hosts = "me.ddns.net";
    editor.user = "me@example.com";
    editor.ShowValues();
    if (!save(targets, QStringLiteral("dialog-150-targets.png")) ||
        !save(editor, QStringLiteral("dialog-151-editor.png"))) {
      return 1;
    }
  }
  // The address history with a few changes (in a throw-away state folder), IPv6 too.
  {
    QTemporaryDir scratch;
    ::setenv("XDG_STATE_HOME", qPrintable(scratch.path()), 1);
    const std::vector<tarvelle::HistoryEntry> entries = {
        {.ipv6 = false, .address = "61.2.3.4", .first = 1764547200, .last = 1765152000},
        {.ipv6 = true, .address = "2001:db8::5", .first = 1764547200, .last = 1765584000},
        {.ipv6 = false, .address = "61.2.3.5", .first = 1765152000, .last = 1765584000}};
    const std::optional<std::filesystem::path> path = tarvelle::AddressHistoryPath();
    std::filesystem::create_directories(path->parent_path());
    QFile file(QString::fromStdString(path->string()));
    file.open(QIODevice::WriteOnly);
    file.write(tarvelle::FormatAddressHistory(entries).c_str());
    file.close();
    tarvelle::SettingsStore store(scratch.filePath(QStringLiteral("Settings.reg")).toStdString());
    store.WriteInt(tarvelle::keys::kIpv6, 1);
    tarvelle::HistoryDialog history(store);
    if (!save(history, QStringLiteral("dialog-160-history.png")))
      return 1;
  }
  // The main window itself while it watches the IPv6 address: the extra line over the address.
  {
    QTemporaryDir scratch;
    tarvelle::SettingsStore store(scratch.filePath(QStringLiteral("Settings.reg")).toStdString());
    store.WriteInt(tarvelle::keys::kIpv6, 1);
    store.WriteText(tarvelle::keys::kCurrentAddress, "203.0.113.5");
    store.WriteText(tarvelle::keys::kCurrentAddress6, "2001:db8:4006:812:1a2b:3c4d:5e6f:7a8b");
    tarvelle::QtEventPump pump;
    tarvelle::SystemClock clock;
    tarvelle::MainWindow window(store, pump, clock, 1);
    window.move(0, 0);
    if (!save(window, QStringLiteral("dialog-102-ipv6.png")))
      return 1;
  }
  if (showMs <= 0)
    return 0;

  // The main window's buttons once more, one hovered and one disabled, for a closer look.
  if (auto* add = dialogs[1]->ControlAs<tarvelle::HoverButton>(tarvelle::main_window_ids::kAdd)) {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), add->mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(add, &move);
  }
  if (auto* remove = dialogs[1]->Control(tarvelle::main_window_ids::kDelete))
    remove->setEnabled(false);
  app.processEvents();
  dialogs[1]->grab().save(out.filePath("dialog-102-hover.png"));

  tarvelle::SystemTray tray;
  tray.SetMainWindow(dialogs[1].get());
  tray.AddToTray(QString::fromUtf8(tarvelle::kTrayTip), tarvelle::AppIcon(tarvelle::kIconProgram));
  std::printf("tray available: %s\n", tray.TrayAvailable() ? "yes" : "no");
  std::fflush(stdout);
  QTimer::singleShot(showMs, &app, &QApplication::quit);
  return app.exec();
}
