// The address history: what a run of checks and restarts leaves in it, its cap, damaged lines,
// and two programs writing at once.
#include "1-core/AddressHistory.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;

HistoryEntry V4(std::string address, std::int64_t first, std::int64_t last) {
  return HistoryEntry{false, std::move(address), first, last};
}
HistoryEntry V6(std::string address, std::int64_t first, std::int64_t last) {
  return HistoryEntry{true, std::move(address), first, last};
}

TEST(AddressHistory, ChangesAndRestartsMoveFirstAndLastSeen) {
  test::TempDir dir;
  const fs::path path = dir.File("state/tarvelle/history");
  struct Step {
    std::int64_t now;
    const char* address;
    const char* address6;
  };
  // Each step is one check, as a program started afresh would make it: nothing is kept in memory.
  const Step steps[] = {
      {100, "203.0.113.7", ""},
      {160, "203.0.113.7", ""},              // unchanged: last seen moves
      {220, "198.51.100.2", "2001:db8::1"},  // a change, and IPv6 now watched
      {280, "198.51.100.2", "2001:db8::1"},  // both unchanged
      {340, "", "2001:db8::2"},              // no IPv4 found: only IPv6 moves on
      {400, "203.0.113.7", "2001:db8::2"},   // an old address again is a new change
      {350, "203.0.113.7", ""},              // a clock set back leaves the times alone
  };
  for (const Step& step : steps)
    ASSERT_TRUE(RecordAddresses(path, step.now, step.address, step.address6));
  const std::vector<HistoryEntry> expected = {
      V4("203.0.113.7", 100, 160), V4("198.51.100.2", 220, 280), V6("2001:db8::1", 220, 280),
      V6("2001:db8::2", 340, 400), V4("203.0.113.7", 400, 400),
  };
  EXPECT_EQ(ReadAddressHistory(path), expected);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  for (const fs::path& folder : {dir.File("state"), dir.File("state/tarvelle")}) {
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  EXPECT_EQ(test::ReadFile(path).substr(0, 31), "ipv4 203.0.113.7 100 160\nipv4 1");
}

TEST(AddressHistory, KeepsTheNewestThousandChanges) {
  test::TempDir dir;
  const fs::path path = dir.File("history");
  std::vector<HistoryEntry> entries;
  for (int i = 0; i < 1000; ++i)
    entries.push_back(V4("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), i, i));
  test::WriteFile(path, FormatAddressHistory(entries));
  ASSERT_TRUE(RecordAddresses(path, 5000, "192.0.2.1", ""));
  std::vector<HistoryEntry> read = ReadAddressHistory(path);
  ASSERT_EQ(read.size(), kAddressHistoryLimit);
  EXPECT_EQ(read.front(), V4("10.0.0.1", 1, 1));
  EXPECT_EQ(read.back(), V4("192.0.2.1", 5000, 5000));
}

TEST(AddressHistory, DamagedLinesAreSkipped) {
  const std::string text =
      "ipv4 192.0.2.1 10 20\n"
      "ipv4 192.0.2.300 10 20\n"  // not an address
      "ipv6 192.0.2.1 10 20\n"    // the wrong family
      "ipv4 192.0.2.2 30 20\n"    // last before first
      "ipv4 192.0.2.3 -1 20\n"
      "ipv4 192.0.2.4 10 20 extra\n"
      "ipv4  192.0.2.5 10 20\n"
      "ipv9 192.0.2.6 10 20\n"
      "ipv4 192.0.2.7 10 99999999999999999999\n"
      "\n" +
      std::string(200, 'x') +
      "\n"
      "ipv6 2001:db8::5 40 50\n"
      "ipv4 192.0.2.8 60 60";  // a last line without its line break still counts
  EXPECT_EQ(ParseAddressHistory(text),
            (std::vector<HistoryEntry>{V4("192.0.2.1", 10, 20), V6("2001:db8::5", 40, 50),
                                       V4("192.0.2.8", 60, 60)}));
}

TEST(AddressHistory, TwoWritersAtOnceLoseNothing) {
  test::TempDir dir;
  const fs::path path = dir.File("history");
  constexpr int kPerWriter = 150;
  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    children[w] = ::fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      // Each writer records addresses of its own; every one must be a line of its own at the end.
      for (int i = 0; i < kPerWriter; ++i) {
        std::string address = "10." + std::to_string(w) + ".0." + std::to_string(i);
        if (!RecordAddresses(path, 1000 + i, address, ""))
          ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<HistoryEntry> read = ReadAddressHistory(path);
  EXPECT_EQ(read.size(), 2u * kPerWriter);
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < kPerWriter; ++i) {
      std::string address = "10." + std::to_string(w) + ".0." + std::to_string(i);
      EXPECT_EQ(std::count_if(read.begin(), read.end(),
                              [&](const HistoryEntry& e) { return e.address == address; }),
                1)
          << address;
    }
  }
  EXPECT_FALSE(fs::exists(dir.File("history.tmp-")));
}

}  // namespace
}  // namespace tarvelle
