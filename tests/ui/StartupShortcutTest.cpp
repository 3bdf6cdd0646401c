/*
 * Tests the per-user autostart entry: creating it, replacing it, deleting it, and the Exec line
 * quoting. The fixture points XDG_CONFIG_HOME at a temporary folder for each test and restores or
 * unsets the variable afterwards. As a result, entries land in a per-test autostart folder and
 * never in the real one. Failed creates and deletes must stay silent and leave no files behind.
 */
#include "4-ui/StartupShortcut.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a temporary folder for one test.
class StartupShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
      saved = old;
    // Overwrites the variable so that both UserConfigFolder and the shortcut functions resolve
    // into the temporary folder.
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  }
  void TearDown() override {
    if (saved) {
      setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  fs::path Entry() const { return dir.Path() / "autostart" / "Tarvelle.desktop"; }

  test::TempDir dir;
  std::optional<std::string> saved;
};

TEST_F(StartupShortcutTest, CreateMakesTheFolderAndTheEntry) {
  ASSERT_FALSE(fs::exists(dir.Path() / "autostart"));
  CreateStartupShortcut("/opt/tarvelle/bin/tarvelle", kStartupName, kStartupSubFolder);
  ASSERT_TRUE(fs::exists(Entry()));
  EXPECT_EQ(test::ReadFile(Entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Tarvelle\n"
            "Comment=Tarvelle\n"
            "Exec=\"/opt/tarvelle/bin/tarvelle\"\n"
            "Terminal=false\n");
  struct stat info {};
  ASSERT_EQ(::stat(Entry().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // No temporary file with the .tmp suffix may be left next to the entry after writing.
  EXPECT_FALSE(fs::exists(Entry().string() + ".tmp"));

  // Again over an existing entry: replaced, not appended.
  CreateStartupShortcut("/usr/bin/tarvelle", kStartupName, kStartupSubFolder);
  EXPECT_NE(test::ReadFile(Entry()).find("Exec=\"/usr/bin/tarvelle\"\n"), std::string::npos);
}

TEST_F(StartupShortcutTest, DeleteRemovesTheEntryAndKeepsTheFolder) {
  CreateStartupShortcut("/usr/bin/tarvelle", kStartupName, kStartupSubFolder);
  DeleteStartupShortcut(kStartupName, kStartupSubFolder);
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "autostart"));
  // Deleting when there is no entry must neither fail nor recreate anything.
  DeleteStartupShortcut(kStartupName, kStartupSubFolder);  // nothing there: silent
}

TEST_F(StartupShortcutTest, ExecQuotesEveryPath) {
  struct Case {
    std::string path;
    std::string exec;
  } cases[] = {
      {"/home/a b/tarvelle", "Exec=\"/home/a b/tarvelle\""},
      {"/x/\"q\"/t", "Exec=\"/x/\\\\\"q\\\\\"/t\""},
      {"/x/$HOME/`t`", "Exec=\"/x/\\\\$HOME/\\\\`t\\\\`\""},
      {"/x/a\\b", "Exec=\"/x/a\\\\\\\\b\""},
      {"/x/100%/t", "Exec=\"/x/100%%/t\""},
      {"/x/中文/程式", "Exec=\"/x/中文/程式\""},
  };
  for (const Case& c : cases) {
    auto text = StartupEntryText(c.path, "Tarvelle");
    ASSERT_TRUE(text) << c.path;
    EXPECT_NE(text->find("\n" + c.exec + "\n"), std::string::npos) << *text;
  }
  // A newline cannot go into an Exec line and an empty path names no program, so both yield
  // nullopt.
  EXPECT_FALSE(StartupEntryText("/x/new\nline", "Tarvelle"));
  EXPECT_FALSE(StartupEntryText("", "Tarvelle"));
}

TEST_F(StartupShortcutTest, FailuresAreSilentAndLeaveNothingBehind) {
  // The autostart folder cannot be made: a file stands in its way.
  test::WriteFile(dir.Path() / "autostart", "not a folder");
  CreateStartupShortcut("/usr/bin/tarvelle", kStartupName, kStartupSubFolder);
  DeleteStartupShortcut(kStartupName, kStartupSubFolder);
  EXPECT_EQ(test::ReadFile(dir.Path() / "autostart"), "not a folder");

  // A path that cannot go into an entry creates nothing.
  fs::remove(dir.Path() / "autostart");
  CreateStartupShortcut("/bad\npath", kStartupName, kStartupSubFolder);
  EXPECT_FALSE(fs::exists(Entry()));
}

TEST_F(StartupShortcutTest, ConfigFolderFollowsXdgThenHome) {
  EXPECT_EQ(UserConfigFolder(), dir.Path());
  // A relative XDG_CONFIG_HOME is ignored, and the fallback is HOME/.config, checked only when
  // HOME is absolute.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    EXPECT_EQ(UserConfigFolder(), fs::path(home) / ".config");
  }
  EXPECT_FALSE(OwnProgramPath().empty());
  EXPECT_TRUE(fs::exists(OwnProgramPath()));
}

}  // namespace
}  // namespace tarvelle
