#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/AppSettings.h"
#include "core/SettingsStore.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(SettingsStore, MissingFileReadsAsDefaults) {
  TempDir dir;
  SettingsStore store(dir.File("none/Settings.reg"));
  AppSettings loaded;
  loaded.CurrentAddress = "stale";
  loaded.Load(store);
  EXPECT_EQ(loaded, AppSettings{});
  EXPECT_EQ(loaded.Interval, 120);
  EXPECT_EQ(loaded.Method, 2);
  EXPECT_EQ(loaded.MaximumHops, 10);
  EXPECT_EQ(loaded.PingTimeout, 2500);
  EXPECT_EQ(loaded.CurrentAddress, "");
  EXPECT_FALSE(store.ReadBytes("Email").has_value());
  EXPECT_EQ(store.ReadInt("Version", 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("none")));  // reading creates nothing
}

TEST(SettingsStore, ValuesRoundTripInTheirKinds) {
  TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  const std::string texts[] = {
      "",     "plain", "quote \" and backslash \\ end\\", "繁體中文 IP更新通知", "line\r\nbreak",
      "%s %d"};
  for (const std::string& text : texts) {
    ASSERT_TRUE(store.WriteText("Website", text));
    EXPECT_EQ(SettingsStore(store.Path()).ReadText("Website", "default"), text);
  }
  for (std::int32_t value : {0, 1, -1, 120, INT32_MIN, INT32_MAX}) {
    ASSERT_TRUE(store.WriteInt("Interval", value));
    EXPECT_EQ(SettingsStore(store.Path()).ReadInt("Interval", 7), value);
  }
  Bytes bytes{0x01, 0x00, 0xff, 0x7f};
  ASSERT_TRUE(store.WriteBytes("Email", bytes));
  EXPECT_EQ(SettingsStore(store.Path()).ReadBytes("Email"), bytes);
  ASSERT_TRUE(store.WriteBytes("Email", Bytes{}));
  EXPECT_EQ(SettingsStore(store.Path()).ReadBytes("Email"), Bytes{});

  // Kinds never mix: a value read as another kind gives the default.
  EXPECT_EQ(store.ReadInt("Website", 5), 5);
  EXPECT_EQ(store.ReadText("Interval", "d"), "d");
  EXPECT_FALSE(store.ReadBytes("Interval").has_value());
  // Names are case-insensitive, as registry value names are.
  EXPECT_EQ(store.ReadInt("interval", 7), INT32_MAX);
}

TEST(SettingsStore, WritesTheRegeditForm) {
  TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  store.WriteInt("Interval", 120);
  store.WriteText("Website", "http://example.net");
  store.WriteBytes("Email", Bytes{0x01, 0x00, 0x01, 0x41});
  store.WriteInt("Interval", -2);
  EXPECT_EQ(ReadFile(store.Path()),
            "REGEDIT4\n\n"
            "[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\n"
            "\"Interval\"=dword:fffffffe\n"
            "\"Website\"=\"http://example.net\"\n"
            "\"Email\"=hex:01,00,01,41\n");
  struct stat st {};
  ASSERT_EQ(::stat(store.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsStore, ReadsHandWrittenFiles) {
  TempDir dir;
  WriteFile(dir.File("Settings.reg"),
            "\xEF\xBB\xBFREGEDIT4\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\r\n"
            "\"Method\"=dword:00000001\r\n"
            "\"Email\"=hex:01,00,\\\r\n  01,41\r\n"
            "\"TraceHost\"=\"a\\\\b\"\r\n");
  SettingsStore store(dir.File("Settings.reg"));
  EXPECT_EQ(store.ReadInt("Method", 2), 1);
  EXPECT_EQ(store.ReadBytes("Email"), (Bytes{0x01, 0x00, 0x01, 0x41}));
  EXPECT_EQ(store.ReadText("TraceHost", ""), "a\\b");
  EXPECT_FALSE(store.ReadAll().damaged);

  // A name given again, in any letter case, keeps its first place and spelling and its last value.
  WriteFile(dir.File("Settings.reg"),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\n"
            "\"Port\"=dword:00000001\n\"SMTP\"=\"a\"\n\"PORT\"=dword:00000002\n\"port\"=dword:"
            "00000003\n");
  SettingsDocument doc = SettingsStore(dir.File("Settings.reg")).ReadAll();
  ASSERT_EQ(doc.values.size(), 2u);
  EXPECT_EQ(doc.values[0].first, "Port");
  EXPECT_EQ(std::get<std::int32_t>(doc.values[0].second), 3);
  EXPECT_EQ(doc.values[1].first, "SMTP");
}

TEST(SettingsStore, SeesWritesOfAnotherCopy) {
  TempDir dir;
  SettingsStore first(dir.File("Settings.reg"));
  SettingsStore second(dir.File("Settings.reg"));
  first.WriteInt("Interval", 5);
  EXPECT_EQ(second.ReadInt("Interval", 0), 5);
  second.WriteText("SMTP", "mail.example.com");
  first.WriteInt("Interval", 6);
  EXPECT_EQ(second.ReadText("SMTP", ""), "mail.example.com");
  EXPECT_EQ(second.ReadInt("Interval", 0), 6);
}

// Several processes write different values at the same time; none of them is lost.
TEST(SettingsStore, RacingWritersLoseNothing) {
  TempDir dir;
  const std::filesystem::path file = dir.File("Settings.reg");
  constexpr int kWriters = 4;
  constexpr int kWrites = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SettingsStore store(file);
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        ok = store.WriteInt("Writer" + std::to_string(w) + "_" + std::to_string(i), i) && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  SettingsStore store(file);
  SettingsDocument doc = store.ReadAll();
  EXPECT_FALSE(doc.damaged);
  EXPECT_EQ(doc.values.size(), static_cast<std::size_t>(kWriters * kWrites));
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(store.ReadInt("Writer" + std::to_string(w) + "_" + std::to_string(i), -1), i);
    }
  }
}

TEST(SettingsStore, DamagedFileIsReadAsFarAsPossibleAndKept) {
  TempDir dir;
  const std::string damaged =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\n"
      "\"Interval\"=dword:0000000a\n"
      "\"Website\"=\"unterminated\n"
      "garbage \x01\x02 line\n"
      "\"Method\"=dword:zz\n"
      "\"SMTP\"=\"mail.example.com\"\n";
  WriteFile(dir.File("Settings.reg"), damaged);
  SettingsStore store(dir.File("Settings.reg"));
  EXPECT_TRUE(store.ReadAll().damaged);
  EXPECT_EQ(store.ReadInt("Interval", 0), 10);
  EXPECT_EQ(store.ReadText("Website", "dflt"), "dflt");
  EXPECT_EQ(store.ReadInt("Method", 2), 2);
  EXPECT_EQ(store.ReadText("SMTP", ""), "mail.example.com");

  ASSERT_TRUE(store.WriteInt("Port", 8080));
  ASSERT_FALSE(store.LastDamagedCopy().empty());
  EXPECT_EQ(ReadFile(store.LastDamagedCopy()), damaged);
  EXPECT_FALSE(store.ReadAll().damaged);
  EXPECT_EQ(store.ReadInt("Interval", 0), 10);
  EXPECT_EQ(store.ReadText("SMTP", ""), "mail.example.com");
  EXPECT_EQ(store.ReadInt("Port", 0), 8080);
}

TEST(SettingsStore, ASymlinkedFileStaysALink) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("dotfiles"));
  WriteFile(dir.File("dotfiles/Settings.reg"), "REGEDIT4\n");
  std::filesystem::create_symlink(dir.File("dotfiles/Settings.reg"), dir.File("Settings.reg"));
  SettingsStore store(dir.File("Settings.reg"));
  ASSERT_TRUE(store.WriteInt("Interval", 30));
  ASSERT_TRUE(store.WriteText("SMTP", "mail.example.com"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Settings.reg")));
  EXPECT_EQ(SettingsStore(dir.File("dotfiles/Settings.reg")).ReadInt("Interval", 0), 30);
  EXPECT_EQ(store.ReadText("SMTP", ""), "mail.example.com");
}

TEST(SettingsStore, WriteFailureIsAResultNotACrash) {
  TempDir dir;
  WriteFile(dir.File("file"), "x");
  SettingsStore store(dir.File("file/Settings.reg"));  // parent is a file
  EXPECT_FALSE(store.WriteInt("Interval", 1));
  EXPECT_EQ(store.ReadInt("Interval", 3), 3);
}

// A file far larger than any settings file is left alone: rewriting the part that could be read
// would lose the rest.
TEST(SettingsStore, OversizedFileIsNeitherReadNorRewritten) {
  test::TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vellumcraft\\Tarvelle\\Settings]\n";
  while (text.size() <= 16 * 1024 * 1024)
    text += "\"Filler" + std::to_string(text.size()) + "\"=\"" + std::string(200, 'x') + "\"\n";
  test::WriteFile(store.Path(), text);
  EXPECT_NE(store.ReadError(), "");
  EXPECT_FALSE(store.WriteInt("Interval", 5));
  EXPECT_EQ(std::filesystem::file_size(store.Path()), text.size());
}

TEST(AppSettings, SaveWritesTheSeventeenDialogValuesOnly) {
  TempDir dir;
  SettingsStore store(dir.File("Settings.reg"));
  AppSettings settings;
  settings.Password = "p@ss word";
  settings.MaximumHops = 3;
  settings.CurrentAddress = "61.2.3.4";
  settings.Save(store);
  SettingsDocument doc = store.ReadAll();
  std::vector<std::string> names;
  for (const auto& [name, value] : doc.values)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"StartInTray", "LaunchOnStartup", "Interval",
                                             "AutoExit", "Method", "TraceHost", "Website", "Proxy",
                                             "Port", "Username", "Password", "SMTP", "AUTHLOGIN",
                                             "AUTHUSER", "AUTHPWD", "UPDATEMAIL", "UPDATEONLINE"}));
  EXPECT_EQ(store.ReadText("Password", ""), "p@ss word");  // plain text, as typed
  AppSettings loaded;
  loaded.Load(store);
  EXPECT_EQ(loaded.MaximumHops, 10);
  EXPECT_EQ(loaded.CurrentAddress, "");
  settings.MaximumHops = 10;
  settings.CurrentAddress = "";
  EXPECT_EQ(loaded, settings);
}

TEST(AppSettings, UnknownMethodActsAsLocal) {
  EXPECT_EQ(ToDetectMethod(0), DetectMethod::Local);
  EXPECT_EQ(ToDetectMethod(1), DetectMethod::RouteTrace);
  EXPECT_EQ(ToDetectMethod(2), DetectMethod::WebPage);
  EXPECT_EQ(ToDetectMethod(7), DetectMethod::Local);
  EXPECT_EQ(ToDetectMethod(-1), DetectMethod::Local);
}

}  // namespace
}  // namespace tarvelle
