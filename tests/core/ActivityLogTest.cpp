#include "1-core/ActivityLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

std::tm At(int h, int m, int s) {
  return test::MakeTm(2026, 12, 6, h, m, s);
}

class ActivityLogTest : public ::testing::Test {
 protected:
  FixedClock clock_{At(9, 5, 3), At(1, 5, 3)};
  ActivityLog log_{clock_};
};

TEST_F(ActivityLogTest, PrefixesTheLocalTime) {
  log_.AddLogLine("IP 位址沒有改變");
  clock_.Set(At(23, 59, 0), At(15, 59, 0));
  log_.AddLogLine("取得 IP 資訊： %s", "61.2.3.4");
  ASSERT_EQ(log_.Lines().size(), 2u);
  EXPECT_EQ(log_.Lines()[0], "[09:05:03] IP 位址沒有改變");
  EXPECT_EQ(log_.Lines()[1], "[23:59:00] 取得 IP 資訊： 61.2.3.4");
}

TEST_F(ActivityLogTest, KeepsTheNewest251Lines) {
  for (int i = 1; i <= 300; ++i)
    log_.AddLogLine("line %d", i);
  ASSERT_EQ(log_.Lines().size(), 251u);
  EXPECT_EQ(log_.Lines().front(), "[09:05:03] line 50");
  EXPECT_EQ(log_.Lines().back(), "[09:05:03] line 300");
}

TEST_F(ActivityLogTest, LineBreaksAreRemovedAndPercentIsSafeThroughS) {
  log_.AddLogLine("%s", "a\r\nb");
  log_.AddLogLine("%s", "\n\rx\ny\r");
  log_.AddLogLine("%s", "100% %d %s");
  log_.AddLogLine("100%% done");
  EXPECT_EQ(log_.Lines()[0], "[09:05:03] ab");
  EXPECT_EQ(log_.Lines()[1], "[09:05:03] xy");
  EXPECT_EQ(log_.Lines()[2], "[09:05:03] 100% %d %s");
  EXPECT_EQ(log_.Lines()[3], "[09:05:03] 100% done");
}

TEST_F(ActivityLogTest, ControlCharactersOtherThanTabAreShownAsEscapes) {
  struct Row {
    std::string message;
    std::string line;
  };
  const Row rows[] = {
      {"220 \x1b]0;owned\x07\x1b[2J ready", "220 \\x1b]0;owned\\x07\\x1b[2J ready"},
      {"a\tb", "a\tb"},
      {"\x01\x08\x0b\x0c\x1f\x7f", "\\x01\\x08\\x0b\\x0c\\x1f\\x7f"},
      {"x\r\n\x1b\r\ny", "x\\x1by"},
      {"IP 已改變 \x1b[31m紅\x1b[0m ~", "IP 已改變 \\x1b[31m紅\\x1b[0m ~"},
      {"\xe7\xb4\x85\x80\x9b\xff", "\xe7\xb4\x85\x80\x9b\xff"},  // bytes from 0x80 up stay
  };
  for (const Row& row : rows)
    log_.AddLogLine("%s", row.message.c_str());
  ASSERT_EQ(log_.Lines().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(log_.Lines()[i], "[09:05:03] " + rows[i].line) << i;
  EXPECT_EQ(log_.Text().find('\x1b'), std::string::npos);
}

TEST_F(ActivityLogTest, CopyAndSaveGiveCrLfAfterEveryLine) {
  EXPECT_EQ(log_.Text(), "");
  log_.AddLogLine("L1");
  log_.AddLogLine("L2");
  EXPECT_EQ(log_.Text(), "[09:05:03] L1\r\n[09:05:03] L2\r\n");

  test::TempDir dir;
  test::WriteFile(dir.File("trace.txt"), "old contents that are longer than the log");
  ASSERT_TRUE(log_.SaveToFile(dir.File("trace.txt")));
  EXPECT_EQ(test::ReadFile(dir.File("trace.txt")), log_.Text());
  EXPECT_FALSE(log_.SaveToFile("/dev/full"));  // opens, but the lines cannot be written

  log_.Clear();
  EXPECT_TRUE(log_.Lines().empty());
  ASSERT_TRUE(log_.SaveToFile(dir.File("trace.txt")));
  EXPECT_EQ(test::ReadFile(dir.File("trace.txt")), "");
  EXPECT_FALSE(log_.SaveToFile(dir.File("missing/trace.txt")));
}

TEST_F(ActivityLogTest, ObserverHearsEveryChange) {
  struct Recorder : ActivityLogObserver {
    std::vector<std::string> events;
    void OnLineAdded(const std::string& line, bool dropped) override {
      events.push_back((dropped ? "-+" : "+") + line);
    }
    void OnCleared() override { events.push_back("clear"); }
  } recorder;
  log_.SetObserver(&recorder);
  for (int i = 0; i < 252; ++i)
    log_.AddLogLine("x");
  log_.Clear();
  ASSERT_EQ(recorder.events.size(), 253u);
  EXPECT_EQ(recorder.events[250], "+[09:05:03] x");
  EXPECT_EQ(recorder.events[251], "-+[09:05:03] x");
  EXPECT_EQ(recorder.events[252], "clear");
}

}  // namespace
}  // namespace tarvelle
