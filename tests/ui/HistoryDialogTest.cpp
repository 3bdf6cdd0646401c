// The address history in the window: newest first in local time, the IPv6 lines only while
// "IPv6" is set, damaged lines left out, and a list that grows with the dialog. The main window's
// menu item is in MainWindowTest.
#include "4-ui/windows/HistoryDialog.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "1-core/SettingsKeys.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

class HistoryDialogTest : public ::testing::Test {
 protected:
  HistoryDialogTest() {
    if (const char* old = std::getenv("XDG_STATE_HOME"))
      oldState_ = old;
    if (const char* old = std::getenv("TZ"))
      oldZone_ = old;
    ::setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
    ::setenv("TZ", "Asia/Taipei", 1);  // UTC+8, no summer time
    ::tzset();
    std::filesystem::create_directories(dir.File("tarvelle"));
  }
  ~HistoryDialogTest() override {
    Restore("XDG_STATE_HOME", oldState_);
    Restore("TZ", oldZone_);
    ::tzset();
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  std::vector<std::vector<std::string>> Listed(HistoryDialog& dialog) {
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < dialog.Model().rowCount(); ++row) {
      rows.emplace_back();
      for (int column = 0; column < dialog.Model().columnCount(); ++column)
        rows.back().push_back(dialog.Model().item(row, column)->text().toStdString());
    }
    return rows;
  }

  test::TempDir dir;
  SettingsStore store{dir.File("Settings.reg")};

 private:
  std::optional<std::string> oldState_, oldZone_;
};

TEST_F(HistoryDialogTest, ListsNewestFirstWithIpv6OnlyWhileWatched) {
  {
    HistoryDialog empty(store);
    EXPECT_EQ(empty.Model().rowCount(), 0);
  }
  test::WriteFile(dir.File("tarvelle/history"),
                  "ipv4 203.0.113.7 1767225600 1767229200\n"
                  "ipv6 2001:db8::1 1767225600 1767315600\n"
                  "garbage\n"
                  "ipv4 198.51.100.20 1767229260 1767315600\n");
  using Rows = std::vector<std::vector<std::string>>;
  HistoryDialog dialog(store);
  EXPECT_EQ(Listed(dialog), (Rows{{"198.51.100.20", "2026-01-01 09:01:00", "2026-01-02 09:00:00"},
                                  {"203.0.113.7", "2026-01-01 08:00:00", "2026-01-01 09:00:00"}}));
  store.WriteInt(keys::kIpv6, 1);
  dialog.Refresh();
  EXPECT_EQ(Listed(dialog), (Rows{{"198.51.100.20", "2026-01-01 09:01:00", "2026-01-02 09:00:00"},
                                  {"2001:db8::1", "2026-01-01 08:00:00", "2026-01-02 09:00:00"},
                                  {"203.0.113.7", "2026-01-01 08:00:00", "2026-01-01 09:00:00"}}));

  dialog.show();  // a hidden widget hears of a resize only when shown
  const QSize listBefore = dialog.List()->size();
  dialog.resize(dialog.size() + QSize(120, 80));
  QApplication::processEvents();
  EXPECT_EQ(dialog.List()->size(), listBefore + QSize(120, 80));
}

}  // namespace
}  // namespace tarvelle
