// The desktop program as a person uses it: under a real X server (Xvfb) with a window manager
// (openbox) and a tray (trayer), inside a network namespace of its own with a public test address
// and a real SMTP server on port 25. Keys pressed with xdotool add a group and notify now; the mail
// arrives; the settings refuse letters in the interval, store a number and leave on Esc;
// minimising hides the window in the tray, a second start brings it back and ends, and
// closing stores the groups and "Version".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/support/ServerProcess.h"
#include "tests/support/SmtpCaptureServer.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using namespace std::chrono_literals;

// Checks `done` every 100 ms until it holds or `limit` has passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// Runs an X command; one that waits for a window (--sync) gives up after 20 seconds.
bool X(const std::string& command) {
  return test::RunProcess({"timeout", "-k", "5", "20", "sh", "-c", command + " >/dev/null 2>&1"})
             .status == 0;
}

bool MainWindowShown() {
  return X("xdotool search --onlyvisible --name '^Tarvelle$'");
}

TEST(DesktopEndToEnd, TrayAddNotifyHideRestoreAndClose) {
  TARVELLE_REQUIRE_NETNS();
  test::TempDir dir;
  // Pictures of the editor and of the window after the mail, for a person to look at.
  const std::string shots = std::string(TARVELLE_UI_BINARY_DIR) + "/desktop-end-to-end-";
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    std::filesystem::create_directories(dir.File("runtime"));
    std::filesystem::permissions(dir.File("runtime"), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.File("runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string config = dir.File("config/Vellumcraft/Tarvelle/Settings.reg").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--config", config, "config", "Method", "0"},
          {"--config", config, "config", "SMTP", "127.0.0.1"},
          {"--config", config, "config", "Interval", "0"}}) {
      if (test::RunCli(args).status != 0)
        return "settings could not be written";
    }
    test::SmtpCaptureServer smtp("", "127.0.0.1", 25);
    if (!smtp.Error().empty())
      return "smtp: " + smtp.Error();

    test::ServerProcess xvfb(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!xvfb.WaitForOutput("\n", 10s))
      return "Xvfb did not start: " + xvfb.Output();
    std::string display = ":" + xvfb.Output().substr(0, xvfb.Output().find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    if (!WaitUntil([] { return X("xdpyinfo"); }, 10s))
      return "X server " + display + " not reachable: " + xvfb.Output();
    // The panel is placed by the window manager: start it once one is running. A window manager
    // that could not open the display (seen once on a loaded machine) gets two more starts.
    std::optional<test::ServerProcess> openbox;
    for (int start = 0; start < 3; ++start) {
      openbox.emplace(std::vector<std::string>{"openbox"});
      if (WaitUntil([] { return X("wmctrl -m"); }, 10s))
        break;
    }
    if (!X("wmctrl -m"))
      return "no window manager on " + display + ": " + openbox->Output();
    test::ServerProcess trayer({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                "pixel", "--width", "100", "--height", "24"});
    if (!WaitUntil([] { return X("xdotool search --classname '^panel$'"); }, 30s))
      return "no tray: " + trayer.Output();

    test::ServerProcess program(
        // A test that gives up stops the shell, and the shell the program: left running, the
        // program would hold the output pipe open and the test would never end.
        {"sh", "-c",
         std::string(TARVELLE_DESKTOP_PATH) +
             " & p=$!; trap 'kill $p; wait $p; exit 1' TERM; wait $p; "
             "echo tarvelle-exited-$?"});
    if (!WaitUntil(MainWindowShown, 20s))
      return "no main window: " + program.Output();
    // The icon is embedded in the tray's panel.
    if (!WaitUntil(
            [] {
              return X(
                  "xwininfo -root -tree | grep -A4 '\"panel\"' | grep -q "
                  "'\"Tarvelle\"'");
            },
            10s)) {
      return "no tray icon";
    }

    // alt+a: the editor; type the group and press Enter in the recipients box.
    if (!X("xdotool search --onlyvisible --name '^Tarvelle$' windowactivate --sync") ||
        !X("xdotool key alt+a") ||
        !X("xdotool search --sync --onlyvisible --name '新增郵件帳號' windowactivate --sync"))
      return "no editor";
    X("xdotool type --delay 20 Office && xdotool key Tab && "
      "xdotool type --delay 20 watch@example.net && xdotool key Tab && "
      "xdotool type --delay 20 boss@example.net");
    X("import -window root " + shots + "editor.png");
    X("xdotool key Return");
    auto groups = [&] { return test::RunCli({"--config", config, "groups"}).out; };
    if (!WaitUntil([&] { return groups().find("Office") != std::string::npos; }, 10s))
      return "group not stored: " + groups();

    // alt+u: notify now; the mail reaches the server.
    X("xdotool search --onlyvisible --name '^Tarvelle$' windowactivate --sync key alt+u");
    if (!WaitUntil([&] { return smtp.Mails().size() == 1; }, 20s))
      return "no mail";
    test::CapturedMail mail = smtp.Mails()[0];
    if (mail.sender != "watch@example.net" || mail.recipients.size() != 1 ||
        mail.recipients[0] != "boss@example.net" ||
        mail.bytes.find("203.0.113.5") == std::string::npos) {
      return "wrong mail: " + mail.bytes;
    }
    X("import -window root " + shots + "main.png");

    // alt+s: the settings. Letters in the interval (the fifth tab stop) are refused with a
    // message box, and the dialog stays; a number is then stored.
    auto settingsShown = [] { return X("xdotool search --onlyvisible --name '^設定$'"); };
    auto tarvelleWindows = [](int count) {
      return X("test \"$(xdotool search --onlyvisible --name '^Tarvelle$' | wc -l)\" -eq " +
               std::to_string(count));
    };
    auto openSettings = [&] {
      return X("xdotool search --onlyvisible --name '^Tarvelle$' windowactivate --sync "
               "key alt+s") &&
             WaitUntil(settingsShown, 10s) &&
             X("xdotool search --onlyvisible --name '^設定$' windowactivate --sync");
    };
    if (!openSettings())
      return "no settings dialog";
    X("xdotool key Tab Tab Tab Tab ctrl+a && xdotool type --delay 20 soon && xdotool key Return");
    if (!WaitUntil([&] { return tarvelleWindows(2); }, 10s))
      return "letters in the interval: no message box";
    X("import -window root " + shots + "settings-refused.png");
    X("xdotool key Return");
    if (!WaitUntil([&] { return tarvelleWindows(1); }, 10s) || !settingsShown())
      return "the message box did not go, or the settings went with it";
    if (test::ReadFile(config).find("\"Interval\"=dword:00000000") == std::string::npos)
      return "a refused interval was stored";
    X("xdotool type --delay 20 300 && xdotool key Return");
    if (!WaitUntil([&] { return !settingsShown(); }, 10s))
      return "OK did not close the settings";
    // "UPDATEONLINE" is the last of the values OK writes.
    if (!WaitUntil(
            [&] { return test::ReadFile(config).find("\"UPDATEONLINE\"=") != std::string::npos; },
            10s) ||
        test::ReadFile(config).find("\"Interval\"=dword:0000012c") == std::string::npos) {
      return "interval not stored: " + test::ReadFile(config);
    }
    // Esc leaves the settings without writing anything.
    const std::string confirmed = test::ReadFile(config);
    if (!openSettings()) {
      X("import -window root " + shots + "settings-missing.png");
      return "no settings dialog the second time";
    }
    X("xdotool key Tab Tab Tab Tab ctrl+a && xdotool type --delay 20 5 && xdotool key Escape");
    if (!WaitUntil([&] { return !settingsShown(); }, 10s))
      return "Esc did not close the settings";
    if (test::ReadFile(config) != confirmed)
      return "Esc wrote the settings";

    // Minimise hides the window; a second start shows it again and ends by itself.
    X("xdotool search --onlyvisible --name '^Tarvelle$' windowminimize");
    if (!WaitUntil([] { return !MainWindowShown(); }, 10s))
      return "minimise did not hide";
    test::ProcessResult second = test::RunProcess({"timeout", "20", TARVELLE_DESKTOP_PATH});
    if (second.status != 0)
      return "second start: " + std::to_string(second.status) + " " + second.err;
    if (!WaitUntil(MainWindowShown, 10s))
      return "second start did not show the window";

    // Close: the groups and "Version" are stored, the program ends.
    X("wmctrl -c Tarvelle");
    if (!program.WaitForOutput("tarvelle-exited-0", 20s))
      return "did not end: " + program.Output();
    std::string file = test::ReadFile(config);
    if (file.find("\"Version\"=dword:00000001") == std::string::npos)
      return "no Version: " + file;
    if (smtp.Mails().size() != 1)
      return "mailed twice";
    return "ok";
  });
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, "ok");
}

}  // namespace
}  // namespace tarvelle
