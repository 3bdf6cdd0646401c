// The settings dialog on the offscreen platform: its own defaults, the enabling rules, the method
// radios, the integer boxes; then the edit-settings operation of the main window on a throw-away
// settings file and autostart folder: what OK writes and in which order, what Cancel leaves, the
// autostart entry, the countdown, and outside changes while the dialog is open.
#include "4-ui/windows/SettingsDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <cstdlib>

#include "1-core/Clock.h"
#include "1-core/SettingsKeys.h"
#include "4-ui/LinkLabel.h"
#include "4-ui/QtEventPump.h"
#include "4-ui/StartupShortcut.h"
#include "4-ui/ids/SettingsDialogIds.h"
#include "4-ui/windows/MainWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/FindNoAddress.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using namespace settings_dialog_ids;

const std::vector<int> kRouteTraceFields = {kTraceHostLabel, kTraceHost};
const std::vector<int> kWebPageFields = {kWebsite,    kUsername,      kPassword,
                                         kProxy,      kPort,          kWebsiteLabel,
                                         kProxyLabel, kUsernameLabel, kPasswordLabel};
const std::vector<int> kStunFields = {kStunServerLabel, kStunServer};
const std::vector<int> kLoginFields = {kAuthUser, kAuthPwd, kAuthUserLabel, kAuthPwdLabel};
const std::vector<int> kAlwaysEnabled = {
    kLaunchOnStartup,  kStartInTray,     kAutoExit,     kInterval,         kMethodLocal,
    kMethodRouteTrace, kMethodWebPage,   kSmtp,         kAuthLogin,        kUpdateOnline,
    kUpdateMail,       kUpdateMailLabel, kLookupLink,   standard_ids::kOk, standard_ids::kCancel,
    kMethodStun,       kConfirmAddress,  kNotifications};

QLineEdit* Box(const SettingsDialog& dialog, int id) {
  return dialog.ControlAs<QLineEdit>(id);
}
QAbstractButton* Button(const SettingsDialog& dialog, int id) {
  return dialog.ControlAs<QAbstractButton>(id);
}

// The position of the checked method radio; -1 when none is.
int CheckedRadio(const SettingsDialog& dialog) {
  int checked = -1;
  const int radios[] = {kMethodLocal, kMethodRouteTrace, kMethodWebPage, kMethodStun};
  for (int position = 0; position < 4; ++position) {
    if (Button(dialog, radios[position])->isChecked()) {
      EXPECT_EQ(checked, -1) << "two radios checked";
      checked = position;
    }
  }
  return checked;
}

TEST(SettingsDialog, OwnDefaultsLookupLinkAndMaskedPasswords) {
  SettingsDialog dialog;
  dialog.PrepareToShow();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "設定");
  EXPECT_EQ(dialog.settings.traceHost, TextDefault(keys::kTraceHost));
  EXPECT_EQ(Box(dialog, kTraceHost)->text().toStdString(),
            std::string(TextDefault(keys::kTraceHost)));
  for (int id : {kInterval, kPort})
    EXPECT_EQ(Box(dialog, id)->text().toStdString(), "0") << id;
  for (int id : {kPassword, kProxy, kUsername, kWebsite, kSmtp, kAuthPwd, kAuthUser, kUpdateMail})
    EXPECT_TRUE(Box(dialog, id)->text().isEmpty()) << id;
  for (int id : {kLaunchOnStartup, kStartInTray, kAutoExit, kAuthLogin, kUpdateOnline,
                 kConfirmAddress, kNotifications})
    EXPECT_FALSE(Button(dialog, id)->isChecked()) << id;
  EXPECT_TRUE(Box(dialog, kStunServer)->text().isEmpty());
  EXPECT_EQ(CheckedRadio(dialog), 0);

  ASSERT_NE(dialog.Link(), nullptr);
  EXPECT_EQ(dialog.Link(), dialog.Control(kLookupLink));
  EXPECT_EQ(dialog.Link()->Target().toStdString(), "http://ip.vellumcraft.com/");
  EXPECT_EQ(dialog.Link()->text().toStdString(), "ip.vellumcraft.com");

  for (int id : {kPassword, kAuthPwd})
    EXPECT_EQ(Box(dialog, id)->echoMode(), QLineEdit::Password) << id;
  for (int id :
       {kInterval, kTraceHost, kPort, kProxy, kUsername, kWebsite, kSmtp, kAuthUser, kUpdateMail})
    EXPECT_EQ(Box(dialog, id)->echoMode(), QLineEdit::Normal) << id;
  EXPECT_EQ(dialog.focusWidget(), dialog.Control(kLaunchOnStartup));
}

TEST(SettingsDialog, EnablingRulesFollowTheMethodAndTheAuthenticationBox) {
  struct Case {
    const char* what;
    int method;
    int auth;
    int click;  // a button the user clicks after opening; 0 for none
    bool routeTrace, webPage, login;
    bool stun = false;
  };
  const Case cases[] = {
      {"local", 0, 0, 0, false, false, false},
      {"route trace with login", 1, 1, 0, true, false, true},
      {"web page", 2, 0, 0, false, true, false},
      {"a stored 7 checks no radio", 7, 1, 0, false, false, true},
      {"click route trace", 2, 0, kMethodRouteTrace, true, false, false},
      {"click web page", 1, 1, kMethodWebPage, false, true, true},
      {"click local", 2, 1, kMethodLocal, false, false, true},
      {"click a radio from none", 7, 0, kMethodWebPage, false, true, false},
      {"authentication on", 2, 0, kAuthLogin, false, true, true},
      {"authentication off", 1, 1, kAuthLogin, true, false, false},
      {"the online service has no rule", 0, 0, kUpdateOnline, false, false, false},
      {"stun", 3, 0, 0, false, false, false, true},
      {"click stun", 2, 1, kMethodStun, false, false, true, true},
      {"the confirmation box has no rule", 0, 0, kConfirmAddress, false, false, false},
  };
  for (const Case& c : cases) {
    SettingsDialog dialog;
    dialog.settings.method = c.method;
    dialog.settings.authLogin = c.auth;
    dialog.PrepareToShow();
    if (c.click != 0)
      Button(dialog, c.click)->click();
    for (int id : kRouteTraceFields)
      EXPECT_EQ(dialog.Control(id)->isEnabled(), c.routeTrace) << c.what << " " << id;
    for (int id : kWebPageFields)
      EXPECT_EQ(dialog.Control(id)->isEnabled(), c.webPage) << c.what << " " << id;
    for (int id : kLoginFields)
      EXPECT_EQ(dialog.Control(id)->isEnabled(), c.login) << c.what << " " << id;
    for (int id : kStunFields)
      EXPECT_EQ(dialog.Control(id)->isEnabled(), c.stun) << c.what << " " << id;
    for (int id : kAlwaysEnabled)
      EXPECT_TRUE(dialog.Control(id)->isEnabled()) << c.what << " " << id;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("通訊埠：")) {
        EXPECT_TRUE(label->isEnabled()) << c.what << ": the port caption has no rule";
      }
    }
  }
}

TEST(SettingsDialog, MethodIsTheRadioPositionAndNoneReadsBackAsMinusOne) {
  struct Case {
    int stored;
    int checked;
    int readBack;
  };
  for (Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 2, 2}, Case{3, 3, 3}, Case{7, -1, -1},
                 Case{-1, -1, -1}}) {
    SettingsDialog dialog;
    dialog.settings.method = c.stored;
    dialog.PrepareToShow();
    EXPECT_EQ(CheckedRadio(dialog), c.checked) << c.stored;
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.stored;
    EXPECT_EQ(dialog.settings.method, c.readBack) << c.stored;
  }
  // With none checked, the user's choice is read; the group is exclusive again.
  SettingsDialog dialog;
  dialog.settings.method = 7;
  dialog.PrepareToShow();
  Button(dialog, kMethodRouteTrace)->click();
  Button(dialog, kMethodWebPage)->click();
  EXPECT_EQ(CheckedRadio(dialog), 2);
  dialog.accept();
  EXPECT_EQ(dialog.settings.method, 2);
  // Filled again with a value that names no radio, the checked one is cleared too.
  dialog.settings.method = 7;
  dialog.ShowValues();
  EXPECT_EQ(CheckedRadio(dialog), -1);
}

TEST(SettingsDialog, IntegerBoxesRefuseWhatIsNotAnIntervalOrAPort) {
  struct Case {
    const char* interval;
    const char* port;
    int refusedBox;  // 0 when OK closes
    int intervalRead, portRead;
  };
  const Case cases[] = {
      {"abc", "8080", kInterval, 0, 0},
      {"", "8080", kInterval, 0, 0},
      {"-5", "8080", kInterval, 0, 0},
      {"12x", "8080", kInterval, 0, 0},
      {"1 2", "8080", kInterval, 0, 0},
      {"+-7", "8080", kInterval, 0, 0},
      {"99999999999", "8080", kInterval, 0, 0},
      {"300", "port", kPort, 0, 0},
      {"300", "", kPort, 0, 0},
      {"300", "-", kPort, 0, 0},
      {"x", "y", kInterval, 0, 0},  // Interval is read before Port
      {"  300 ", " -1 ", 0, 300, -1},
      {"0", "70000", 0, 0, 70000},
      {"+7", "2147483647", 0, 7, 2147483647},
  };
  for (const Case& c : cases) {
    const std::string what = std::string("\"") + c.interval + "\", \"" + c.port + "\"";
    SettingsDialog dialog;
    std::vector<std::string> messages;
    dialog.showMessage = [&](const QString& text) { messages.push_back(text.toStdString()); };
    dialog.settings.method = 2;
    dialog.PrepareToShow();
    Box(dialog, kInterval)->setText(QString::fromUtf8(c.interval));
    Box(dialog, kPort)->setText(QString::fromUtf8(c.port));
    Box(dialog, kSmtp)->setText(QStringLiteral("smtp.example:587"));
    dialog.accept();
    if (c.refusedBox != 0) {
      EXPECT_NE(dialog.result(), QDialog::Accepted) << what;
      EXPECT_EQ(messages, std::vector<std::string>{"請輸入整數。"}) << what;
      EXPECT_EQ(dialog.focusWidget(), dialog.Control(c.refusedBox)) << what;
      EXPECT_EQ(Box(dialog, c.refusedBox)->selectedText(), Box(dialog, c.refusedBox)->text())
          << what;
    } else {
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << what;
      EXPECT_TRUE(messages.empty()) << what;
      EXPECT_EQ(dialog.settings.interval, c.intervalRead) << what;
      EXPECT_EQ(dialog.settings.port, c.portRead) << what;
      EXPECT_EQ(dialog.settings.smtp, "smtp.example:587") << what;
    }
  }
}

// The main window on a throw-away settings file, with the autostart folder in the same place.
class EditSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
      savedConfigHome = old;
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  }
  void TearDown() override {
    window.reset();
    if (savedConfigHome)
      setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  MainWindow& Window() {
    if (!window) {
      window = std::make_unique<MainWindow>(store, pump, clock, 1);
      // Opens the dialog as exec() would, lets `answer` act on it, and reports OK.
      window->UserPrompts().runSettings = [this](SettingsDialog& dialog) {
        ++opened;
        dialog.showMessage = [this](const QString& text) { messages.push_back(text); };
        dialog.PrepareToShow();
        countdownRanWhileOpen = Window().GetEngine().Cycle().CountdownRunning();
        if (answer)
          answer(dialog);
        return dialog.result() == QDialog::Accepted;
      };
    }
    return *window;
  }
  MonitoringCycle& Cycle() { return Window().GetEngine().Cycle(); }
  // Starts the window with a countdown of `interval` and lets it tick `ticks` times.
  void StartCounting(int interval, int ticks) {
    store.WriteInt(keys::kInterval, interval);
    Window().GetEngine().Settings().Load(store);
    Window().Start();
    for (int i = 0; i < ticks; ++i)
      Cycle().Tick();
  }
  std::vector<std::string> StoredNames() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : store.ReadAll().values)
      names.push_back(name);
    return names;
  }
  fs::path Entry() const { return dir.Path() / "autostart" / "Tarvelle.desktop"; }

  test::TempDir dir;
  std::optional<std::string> savedConfigHome;
  SettingsStore store{dir.File("Settings.reg")};
  QtEventPump pump;
  FixedClock clock{test::MakeTm(2026, 12, 13, 9, 30, 5), test::MakeTm(2026, 12, 13, 1, 30, 5)};
  std::unique_ptr<MainWindow> window;
  std::function<void(SettingsDialog&)> answer;
  int opened = 0;
  bool countdownRanWhileOpen = true;
  std::vector<QString> messages;
};

// OK on a file that cannot be changed says so, with the reason, and the file stays as it was.
TEST_F(EditSettingsTest, OkSaysWhyTheSettingsWereNotStored) {
  store.WriteInt(keys::kInterval, 30);
  const std::string before = test::ReadFile(dir.File("Settings.reg"));
  fs::remove(dir.File("Settings.reg.lock"));
  fs::create_directory(dir.File("Settings.reg.lock"));  // no change can be made
  std::vector<std::string> said;
  Window().UserPrompts().showMessage = [&](const QString& text) {
    said.push_back(text.toStdString());
  };
  answer = [](SettingsDialog& dialog) {
    Box(dialog, kInterval)->setText(QStringLiteral("45"));
    dialog.accept();
  };
  Window().EditSettings();
  EXPECT_EQ(said, std::vector<std::string>{"無法儲存設定：Is a directory"});
  EXPECT_EQ(test::ReadFile(dir.File("Settings.reg")), before);
}

TEST_F(EditSettingsTest, OkWritesTheTwentyValuesInOrderAndCountsAFullIntervalAgain) {
  Window();
  ASSERT_TRUE(StoredNames().empty());
  std::vector<std::string> preloaded;
  answer = [&](SettingsDialog& dialog) {
    preloaded = {
        Box(dialog, kInterval)->text().toStdString(), Box(dialog, kWebsite)->text().toStdString(),
        Box(dialog, kUpdateMail)->text().toStdString(), std::to_string(CheckedRadio(dialog))};
    Button(dialog, kStartInTray)->click();
    Box(dialog, kInterval)->setText(QStringLiteral("45"));
    Button(dialog, kAutoExit)->click();
    Button(dialog, kNotifications)->click();
    Button(dialog, kMethodRouteTrace)->click();
    Box(dialog, kTraceHost)->setText(QStringLiteral("trace.example"));
    Box(dialog, kWebsite)->setText(QStringLiteral("http://site.example"));
    Box(dialog, kProxy)->setText(QStringLiteral("proxy.example"));
    Box(dialog, kPort)->setText(QStringLiteral("3128"));
    Box(dialog, kUsername)->setText(QStringLiteral("pu"));
    Box(dialog, kPassword)->setText(QStringLiteral("p w\"d"));
    Box(dialog, kStunServer)->setText(QStringLiteral("stun.example:3479"));
    Button(dialog, kConfirmAddress)->click();
    Box(dialog, kSmtp)->setText(QStringLiteral("smtp.example:2525"));
    Button(dialog, kAuthLogin)->click();
    Box(dialog, kAuthUser)->setText(QStringLiteral("au"));
    Box(dialog, kAuthPwd)->setText(QStringLiteral("秘密"));
    Box(dialog, kUpdateMail)->setText(QStringLiteral("me@example.org"));
    Button(dialog, kUpdateOnline)->click();
    dialog.accept();
  };
  Window().Start();
  Window().EditSettings();
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(countdownRanWhileOpen);
  EXPECT_EQ(preloaded,
            (std::vector<std::string>{"120", std::string(TextDefault(keys::kWebsite)),
                                      std::string(TextDefault(keys::kUpdateMail)), "2"}));
  // A new file lists the values in the order they were written.
  EXPECT_EQ(StoredNames(),
            (std::vector<std::string>{
                "StartInTray", "LaunchOnStartup", "Interval",   "AutoExit",       "Notifications",
                "Method",      "TraceHost",       "Website",    "Proxy",          "Port",
                "Username",    "Password",        "StunServer", "ConfirmAddress", "SMTP",
                "AUTHLOGIN",   "AUTHUSER",        "AUTHPWD",    "UPDATEMAIL",     "UPDATEONLINE"}));
  AppSettings expected;
  expected.Load(store);
  AppSettings typed = expected;
  typed.startInTray = 1;
  typed.launchOnStartup = 0;
  typed.interval = 45;
  typed.autoExit = 1;
  typed.notifications = 0;
  typed.method = 1;
  typed.traceHost = "trace.example";
  typed.website = "http://site.example";
  typed.proxy = "proxy.example";
  typed.port = 3128;
  typed.username = "pu";
  typed.password = "p w\"d";
  typed.stunServer = "stun.example:3479";
  typed.confirmAddress = 0;
  typed.smtp = "smtp.example:2525";
  typed.authLogin = 1;
  typed.authUser = "au";
  typed.authPassword = "秘密";
  typed.updateMail = "me@example.org";
  typed.updateOnline = 1;
  EXPECT_EQ(expected, typed);
  EXPECT_EQ(Window().GetEngine().Settings(), typed);
  EXPECT_TRUE(test::ReadFile(store.Path()).find("\"AUTHPWD\"=\"秘密\"") != std::string::npos);
  EXPECT_EQ(Cycle().Countdown(), 45);
  EXPECT_TRUE(Cycle().CountdownRunning());
  EXPECT_FALSE(fs::exists(Entry()));

  // OK without a change writes all twenty again (here, with only Interval left in the file,
  // their defaults) and restarts the full count.
  Cycle().Tick();
  Cycle().Tick();
  ASSERT_EQ(Cycle().Countdown(), 43);
  test::WriteFile(store.Path(),
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]"
                  "\n\"Interval\"=dword:0000002d\n");
  ASSERT_EQ(StoredNames(), std::vector<std::string>{"Interval"});
  answer = [](SettingsDialog& dialog) { dialog.accept(); };
  Window().EditSettings();
  EXPECT_EQ(Cycle().Countdown(), 45);
  EXPECT_EQ(StoredNames().size(), 20u);
  AppSettings defaultsButInterval;
  defaultsButInterval.interval = 45;
  AppSettings again;
  again.Load(store);
  EXPECT_EQ(again, defaultsButInterval);

  // An interval of 0 stops the automatic checks; a later one counts in full again.
  answer = [](SettingsDialog& dialog) {
    Box(dialog, kInterval)->setText(QStringLiteral("0"));
    dialog.accept();
  };
  Window().EditSettings();
  EXPECT_FALSE(Cycle().CountdownRunning());
  EXPECT_EQ(store.ReadInt(keys::kInterval, -1), 0);
  answer = [](SettingsDialog& dialog) {
    Box(dialog, kInterval)->setText(QStringLiteral("7"));
    dialog.accept();
  };
  Window().EditSettings();
  EXPECT_TRUE(Cycle().CountdownRunning());
  EXPECT_EQ(Cycle().Countdown(), 7);
}

TEST_F(EditSettingsTest, StoredMethodOutsideTheRadiosComesBackAsMinusOne) {
  store.WriteInt(keys::kMethod, 7);
  answer = [](SettingsDialog& dialog) {
    for (int id : kRouteTraceFields)
      EXPECT_FALSE(dialog.Control(id)->isEnabled()) << id;
    for (int id : kWebPageFields)
      EXPECT_FALSE(dialog.Control(id)->isEnabled()) << id;
    dialog.accept();
  };
  Window().EditSettings();
  EXPECT_EQ(store.ReadInt(keys::kMethod, 0), -1);
}

TEST_F(EditSettingsTest, CancelAndRefusedOkWriteNothingAndTheCountGoesOn) {
  const std::vector<std::pair<const char*, std::function<void(SettingsDialog&)>>> cancels = {
      {"cancel button", [](SettingsDialog& d) { Button(d, standard_ids::kCancel)->click(); }},
      {"escape",
       [](SettingsDialog& d) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(Box(d, kInterval), &escape);
       }},
      {"close box",
       [](SettingsDialog& d) {
         d.show();
         d.close();
       }},
      {"letters in Interval, then cancel",
       [](SettingsDialog& d) {
         Box(d, kInterval)->setText(QStringLiteral("soon"));
         Button(d, standard_ids::kOk)->click();
         EXPECT_NE(d.result(), QDialog::Accepted);
         Button(d, standard_ids::kCancel)->click();
       }},
      {"a negative Interval, then cancel",
       [](SettingsDialog& d) {
         Box(d, kInterval)->setText(QStringLiteral("-30"));
         Button(d, kLaunchOnStartup)->click();
         d.accept();
         d.reject();
       }},
  };
  StartCounting(30, 4);
  ASSERT_EQ(Cycle().Countdown(), 26);
  const std::string before = test::ReadFile(store.Path());
  const AppSettings held = Window().GetEngine().Settings();
  for (const auto& [what, cancel] : cancels) {
    answer = [&, cancel = cancel](SettingsDialog& dialog) {
      Box(dialog, kSmtp)->setText(QStringLiteral("typed.example"));
      cancel(dialog);
    };
    Window().EditSettings();
    EXPECT_EQ(test::ReadFile(store.Path()), before) << what;
    EXPECT_EQ(Window().GetEngine().Settings(), held) << what;
    EXPECT_EQ(Cycle().Countdown(), 26) << what;
    EXPECT_TRUE(Cycle().CountdownRunning()) << what;
    EXPECT_FALSE(fs::exists(dir.Path() / "autostart")) << what;
  }
  EXPECT_EQ(opened, 5);
  EXPECT_EQ(messages.size(), 2u);
  Cycle().Tick();
  EXPECT_EQ(Cycle().Countdown(), 25);
}

TEST_F(EditSettingsTest, AutostartEntryFollowsOnlyAChangedStartupFlag) {
  auto setFlag = [this](std::vector<bool> clicks) {
    answer = [clicks](SettingsDialog& dialog) {
      for (bool on : clicks) {
        if (Button(dialog, kLaunchOnStartup)->isChecked() != on)
          Button(dialog, kLaunchOnStartup)->click();
      }
      dialog.accept();
    };
    Window().EditSettings();
  };
  // Turned on: the entry points at this program.
  setFlag({true});
  ASSERT_TRUE(fs::exists(Entry()));
  EXPECT_NE(test::ReadFile(Entry()).find("Exec=\"" + OwnProgramPath() + "\""), std::string::npos);
  EXPECT_EQ(store.ReadInt(keys::kLaunchOnStartup, 0), 1);
  // Still on: an entry removed by hand is not made again.
  fs::remove(Entry());
  setFlag({true});
  EXPECT_FALSE(fs::exists(Entry()));
  // Off: the entry goes, the folder stays.
  test::WriteFile(Entry(), "by hand");
  setFlag({false});
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "autostart"));
  EXPECT_EQ(store.ReadInt(keys::kLaunchOnStartup, 1), 0);
  // On and off again before OK: no change, the entry is left as it is.
  test::WriteFile(Entry(), "by hand");
  setFlag({true, false});
  EXPECT_EQ(test::ReadFile(Entry()), "by hand");
  // Turned on and cancelled: nothing.
  fs::remove(Entry());
  answer = [](SettingsDialog& dialog) {
    Button(dialog, kLaunchOnStartup)->click();
    dialog.reject();
  };
  Window().EditSettings();
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_EQ(store.ReadInt(keys::kLaunchOnStartup, 1), 0);
}

TEST_F(EditSettingsTest, OutsideChangesWaitUntilTheDialogIsClosed) {
  store.WriteText(keys::kCurrentAddress, "61.2.3.4");
  store.WriteInt(keys::kInterval, 60);
  auto* address = Window().ControlAs<QLineEdit>(main_window_ids::kAddress);
  // tarvelle-cli changes the file while the dialog is open.
  answer = [&](SettingsDialog& dialog) {
    store.WriteText(keys::kCurrentAddress, "61.2.3.5");
    store.WriteInt(keys::kInterval, 90);
    Window().OnSettingsFileChanged();
    EXPECT_EQ(Window().GetEngine().Settings().interval, 60);
    EXPECT_EQ(address->text().toStdString(), "61.2.3.4");
    dialog.reject();
  };
  Window().EditSettings();
  EXPECT_EQ(Window().GetEngine().Settings().interval, 90);
  EXPECT_EQ(address->text().toStdString(), "61.2.3.5");

  // On OK the dialog's values win over what was written meanwhile; the other keys are read.
  answer = [&](SettingsDialog& dialog) {
    EXPECT_EQ(Box(dialog, kInterval)->text().toStdString(), "90");
    store.WriteText(keys::kCurrentAddress, "61.2.3.6");
    store.WriteInt(keys::kInterval, 15);
    Window().OnSettingsFileChanged();
    dialog.accept();
  };
  Window().EditSettings();
  EXPECT_EQ(store.ReadInt(keys::kInterval, 0), 90);
  EXPECT_EQ(Window().GetEngine().Settings().interval, 90);
  EXPECT_EQ(address->text().toStdString(), "61.2.3.6");
}

TEST_F(EditSettingsTest, NotDuringACheckAndModalOverTheWindowOtherwise) {
  test::FindNoAddress(store);
  Cycle().SetBeforeCheck([this] { Window().EditSettings(); });
  Window().NotifyNow();
  EXPECT_EQ(opened, 0);

  // The real dialog: modal, owned by the window, the countdown stopped; Esc leaves it.
  StartCounting(20, 1);
  Window().UserPrompts().runSettings = [](SettingsDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
  };
  Window().show();
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    seen = true;
    EXPECT_EQ(modal->windowTitle().toStdString(), "設定");
    EXPECT_EQ(modal->parentWidget(), &Window());
    EXPECT_EQ(modal->windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(Cycle().CountdownRunning());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(modal, &escape);
  });
  Window().EditSettings();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(Cycle().CountdownRunning());
  EXPECT_EQ(Cycle().Countdown(), 19);
}

TEST_F(EditSettingsTest, AnEndWhileTheDialogIsOpenClosesItAndTakesNothing) {
  StartCounting(20, 1);
  Window().UserPrompts().runSettings = [](SettingsDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
  };
  QSignalSpy ended(&Window(), &MainWindow::Ended);
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    Box(*dialog, kInterval)->setText(QStringLiteral("5"));
    Window().RequestEnd();  // the tray's "結束", a signal or the session's end
  });
  Window().EditSettings();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(Cycle().CountdownRunning());
  EXPECT_EQ(store.ReadInt(keys::kInterval, 0), 20);
  EXPECT_EQ(test::ReadFile(store.Path()).find("StartInTray"), std::string::npos);
}

}  // namespace
}  // namespace tarvelle
