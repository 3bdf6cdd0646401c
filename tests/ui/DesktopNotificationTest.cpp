// Desktop notifications, sent to a private session bus (a dbus-daemon the test starts) where a
// recording notification service of the test's own (notification_recorder.py, dbus-next) owns
// org.freedesktop.Notifications and writes down every call. The desktop program itself, in a
// network namespace whose public address differs from the one stored, shows the change and a
// refused login; with no service on the bus, or no bus at all, it works on as before. In the
// window: a target that stopped is said once over two checks, and "Notifications" 0 says nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "1-core/SettingsKeys.h"
#include "2-notify/DdnsTargets.h"
#include "4-ui/QtEventPump.h"
#include "4-ui/windows/MainWindow.h"
#include "tests/support/ScriptedSmtpServer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/FindNoAddress.h"

namespace tarvelle {
namespace {

using namespace std::chrono_literals;

// A session bus of the test's own, listening in `dir`; nothing on it can be started on demand.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& dir)
      : config_(WriteConfig(dir)),
        daemon_({"dbus-daemon", "--nofork", "--print-address", "--config-file=" + config_}) {
    if (daemon_.WaitForOutput("\n", 10s))
      address_ = daemon_.Output().substr(0, daemon_.Output().find('\n'));
  }
  // Empty when the daemon did not start.
  const std::string& Address() const { return address_; }
  std::string Output() const { return daemon_.Output(); }

 private:
  static std::string WriteConfig(const std::filesystem::path& dir) {
    const std::filesystem::path config = dir / "bus.conf";
    test::WriteFile(config,
                    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                    "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:path=" +
                        (dir / "bus").string() +
                        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                        "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    return config.string();
  }

  std::string config_;
  test::ServerProcess daemon_;
  std::string address_;
};

// The recording notification service on `bus`: every call is one JSON line of Calls().
class Recorder {
 public:
  Recorder(const std::string& bus, const std::filesystem::path& file)
      : file_(file),
        process_({"/usr/bin/python3", "-u",
                  TARVELLE_SOURCE_DIR "/tests/ui/notification_recorder.py", bus, file.string()}) {}
  bool WaitReady() { return process_.WaitForOutput("ready\n", 20s); }
  // Waits until the recorder has written down `count` calls, or one that holds `part`.
  bool WaitForCalls(int count) { return Wait("notified " + std::to_string(count) + " "); }
  bool Wait(const std::string& part) { return process_.WaitForOutput(part, 20s); }
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::istringstream lines(test::ReadFile(file_));
    for (std::string line; std::getline(lines, line);)
      calls.push_back(line);
    return calls;
  }
  std::string Output() const { return process_.Output(); }

 private:
  std::filesystem::path file_;
  test::ServerProcess process_;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every call carries the same title, icon, hints and time.
void ExpectTarvelleNotification(const std::string& call) {
  for (const char* part :
       {"\"app_name\": \"Tarvelle\"", "\"summary\": \"Tarvelle\"", "\"app_icon\": \"tarvelle\"",
        "\"suppress-sound\": true", "\"desktop-entry\": \"com.vellumcraft.Tarvelle\"",
        "\"expire_timeout\": 6000", "\"actions\": []"}) {
    EXPECT_TRUE(Has(call, part)) << part << " in " << call;
  }
}

TEST(DesktopNotification, TheProgramShowsAChangedAddressAndARefusedLoginOrWorksOnWithout) {
  TARVELLE_REQUIRE_NETNS();
  enum class Bus { WithService, WithoutService, None };
  for (Bus bus : {Bus::WithService, Bus::WithoutService, Bus::None}) {
    SCOPED_TRACE(static_cast<int>(bus));
    test::TempDir dir;
    auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
      std::optional<PrivateBus> session;
      std::optional<Recorder> recorder;
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
      ::unsetenv("DISPLAY");
      if (bus != Bus::None) {
        session.emplace(dir.Path());
        if (session->Address().empty())
          return "no bus: " + session->Output();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", session->Address().c_str(), 1);
      }
      if (bus == Bus::WithService) {
        recorder.emplace(session->Address(), dir.File("calls"));
        if (!recorder->WaitReady())
          return "no recorder: " + recorder->Output();
      }
      // A login the mail server refuses, for the one group.
      test::ScriptedSmtpServer smtp(25);
      if (smtp.Port() == 0)
        return "no SMTP server";
      smtp.SetReply("<password>", "535 5.7.8 authentication failed\r\n");
      smtp.Start();
      ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
      const std::string config = dir.File("config/Vellumcraft/Tarvelle/Settings.reg").string();
      for (std::vector<std::string> args :
           std::vector<std::vector<std::string>>{{"config", "Method", "0"},
                                                 {"config", "CurrentAddress", "203.0.113.4"},
                                                 {"config", "SMTP", "127.0.0.1"},
                                                 {"config", "AUTHLOGIN", "1"},
                                                 {"config", "AUTHUSER", "watch"},
                                                 {"config", "AUTHPWD", "wrong"},
                                                 {"groups", "add", "辦公室", "--sender",
                                                  "watch@example.net", "--to", "boss@example.net"},
                                                 {"config", "Interval", "1"},
                                                 {"config", "AutoExit", "1"}}) {
        args.insert(args.begin(), {"--config", config});
        if (test::RunCli(args).status != 0)
          return "settings could not be written";
      }
      std::filesystem::create_directories(dir.File("runtime"));
      std::filesystem::permissions(dir.File("runtime"), std::filesystem::perms::owner_all);
      ::setenv("XDG_RUNTIME_DIR", dir.File("runtime").c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      // The first timer check finds 203.0.113.5, mails (refused), and AutoExit ends the program.
      test::ProcessResult run = test::RunProcess({"timeout", "60", TARVELLE_DESKTOP_PATH});
      if (run.status != 0)
        return "the program ended with " + std::to_string(run.status) + ": " + run.err;
      if (Has(run.err, "DBus") || Has(run.err, "D-Bus") || Has(run.err, "dbus"))
        return "the program spoke of the bus: " + run.err;
      if (test::ReadFile(config).find("\"CurrentAddress\"=\"203.0.113.5\"") == std::string::npos)
        return "the new address was not stored";
      if (smtp.Commands().empty())
        return "the group was not mailed";
      if (bus != Bus::WithService)
        return "ok";

      if (!recorder->WaitForCalls(2))
        return "not two notifications: " + recorder->Output();
      std::vector<std::string> calls = recorder->Calls();
      if (calls.size() != 2)
        return "calls: " + std::to_string(calls.size());
      ExpectTarvelleNotification(calls[0]);
      ExpectTarvelleNotification(calls[1]);
      if (!Has(calls[0], "\"body\": \"IP 已改變\\n原IP： 203.0.113.4\\n新IP： 203.0.113.5\""))
        return "address notification: " + calls[0];
      if (!Has(calls[1], "'辦公室' 郵件群組：127.0.0.1:25 (watch) 拒絕了這個帳號的登入"))
        return "login notification: " + calls[1];
      return "ok";
    });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, "ok");
  }
}

// The window on a bus of the test's own. Its checks find no address, whatever this machine has: a
// route trace of no hops.
class WindowNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FindNoAddress(store);
    if (bus.Address().empty())
      GTEST_SKIP() << "SKIPPED: dbus-daemon did not start: " << bus.Output();
    ASSERT_TRUE(recorder.WaitReady()) << recorder.Output();
  }
  MainWindow& Window() {
    if (!window) {
      window = std::make_unique<MainWindow>(store, pump, clock, 1);
      window->Notifier().UseBus(QString::fromStdString(bus.Address()));
    }
    return *window;
  }
  // A notification the window sends after everything before it: what the recorder holds when it
  // has arrived is all that was sent.
  std::vector<std::string> CallsUpToAMark() {
    const std::string mark = "mark-" + std::to_string(++marks);
    static_cast<CycleView&>(Window()).OnTrouble(mark);
    EXPECT_TRUE(recorder.Wait("\"body\": \"" + mark + "\"")) << recorder.Output();
    std::vector<std::string> calls = recorder.Calls();
    std::erase_if(calls, [](const std::string& call) { return Has(call, "\"body\": \"mark-"); });
    return calls;
  }
  void StopTarget(const std::string& name, const std::string& answer) {
    store.Update([&](SettingsDocument& document) {
      DdnsTarget target;
      target.name = name;
      if (std::optional<DdnsTarget> stored = FindDdnsTarget(document, name))
        target = *stored;
      target.service = "duckdns";
      target.stopped = answer;
      PutDdnsTarget(document, target);
      return true;
    });
  }

  test::TempDir dir;
  PrivateBus bus{dir.Path()};
  Recorder recorder{bus.Address(), dir.File("calls")};
  SettingsStore store{dir.File("Settings.reg")};
  QtEventPump pump;
  FixedClock clock{test::MakeTm(2026, 12, 13, 9, 30, 5), test::MakeTm(2026, 12, 13, 1, 30, 5)};
  std::unique_ptr<MainWindow> window;
  int marks = 0;
};

TEST_F(WindowNotificationTest, AStoppedTargetIsSaidOnceAndAgainOnlyOnceEditedAndStoppedAgain) {
  StopTarget("old", "badauth");  // stopped before the program started: said by whoever stopped it
  Window();
  StopTarget("home", "badauth");  // stopped meanwhile, by this check or another program's
  Window().NotifyNow();
  Window().NotifyNow();
  std::vector<std::string> calls = CallsUpToAMark();
  ASSERT_EQ(calls.size(), 1u);
  ExpectTarvelleNotification(calls[0]);
  EXPECT_TRUE(Has(calls[0], "動態 DNS 'home' 已停止更新 (服務回答 badauth)")) << calls[0];

  // Edited (a new revision) and stopped again: news again, once.
  store.Update([](SettingsDocument& document) {
    DdnsTarget target = *FindDdnsTarget(document, "home");
    CountDdnsEdit(target);
    PutDdnsTarget(document, target);
    return true;
  });
  Window().NotifyNow();
  Window().NotifyNow();
  calls = CallsUpToAMark();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(Has(calls[1], "動態 DNS 'home' 已停止更新")) << calls[1];
}

TEST_F(WindowNotificationTest, NotificationsZeroSaysNothing) {
  store.WriteInt(keys::kNotifications, 0);
  Window();
  StopTarget("home", "nohost");
  Window().NotifyNow();
  static_cast<CycleView&>(Window()).OnAddressChanged("61.2.3.4", "61.2.3.5");
  Window().GetEngine().Settings().notifications = 1;  // for the mark
  EXPECT_TRUE(CallsUpToAMark().empty());
}

}  // namespace
}  // namespace tarvelle
