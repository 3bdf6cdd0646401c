// The settings file's text: each kind of value written in its REGEDIT4 form and read back
// unchanged, and files written by hand (a byte-order mark, CR LF, continued hex lists, a name
// given twice) read as the program would have written them.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "1-core/SettingsStore.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(SettingsFile, ValuesRoundTripInTheirKinds) {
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

TEST(SettingsFile, WritesTheRegeditForm) {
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

TEST(SettingsFile, ReadsHandWrittenFiles) {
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

}  // namespace
}  // namespace tarvelle
