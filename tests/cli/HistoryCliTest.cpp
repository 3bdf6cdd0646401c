// tarvelle-cli history: the listing of the address history, and the history a real check leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

using namespace test;

// Sets an environment variable for the programs one test starts.
class ScopedEnv {
 public:
  // Saves the variable's current value before overwriting it, so the destructor can restore it;
  // when the variable was unset, old_ stays empty.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Puts back the saved value, or removes the variable when none was saved, so later tests see the
  // environment as it was.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Copying is forbidden because two copies would each restore or unset the same variable when
  // destroyed.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  // Empty when the variable did not exist before construction.
  std::optional<std::string> old_;
};

TEST(HistoryCli, ListsNewestFirstInLocalTimeWithIpv6OnlyWhileWatched) {
  TempDir dir;
  // Points the state folder into the temporary directory, which puts the history file at
  // state/tarvelle/history, the path written below.
  ScopedEnv state("XDG_STATE_HOME", dir.File("state").string());
  ScopedEnv zone("TZ", "Asia/Taipei");  // UTC+8, no summer time
  const std::string settings = dir.File("Settings.reg").string();

  // With no history file yet, the listing still succeeds: nothing on standard output and only a
  // note on standard error.
  ProcessResult none = RunCli({"--config", settings, "history"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("no address recorded yet"), std::string::npos) << none.err;

  std::filesystem::create_directories(dir.File("state/tarvelle"));
  // Each line holds the family, the address, then the since and until times in epoch seconds.
  // 1767225600 is shown as 2026-01-01 08:00:00 at UTC+8, and 1767229200, 3600 seconds later, as
  // 09:00:00. The third line's octet 300 is out of range, so that line must not appear in the
  // listing.
  WriteFile(dir.File("state/tarvelle/history"),
            "ipv4 203.0.113.7 1767225600 1767229200\n"
            "ipv6 2001:db8::1 1767225600 1767315600\n"
            "ipv4 203.0.113.300 1767229200 1767229200\n"  // damaged: skipped
            "ipv4 198.51.100.20 1767229260 1767315600\n");
  // One round: the IPv6 setting to store, and the exact listing expected after storing it.
  struct Case {
    const char* ipv6;
    std::string out;
  };
  // Both listings put the line whose SINCE is 09:01:00 first. With IPv6 off, the IPv6 line in the
  // file is left out of the listing. With it on, that line sits between the two IPv4 lines and
  // shares their 08:00:00 SINCE.
  const Case cases[] = {
      {"0",
       "ADDRESS        SINCE                UNTIL\n"
       "198.51.100.20  2026-01-01 09:01:00  2026-01-02 09:00:00\n"
       "203.0.113.7    2026-01-01 08:00:00  2026-01-01 09:00:00\n"},
      {"1",
       "ADDRESS        SINCE                UNTIL\n"
       "198.51.100.20  2026-01-01 09:01:00  2026-01-02 09:00:00\n"
       "2001:db8::1    2026-01-01 08:00:00  2026-01-02 09:00:00\n"
       "203.0.113.7    2026-01-01 08:00:00  2026-01-01 09:00:00\n"},
  };
  for (const Case& c : cases) {
    // The setting is written before each listing, so each round checks the listing against the
    // value just stored.
    ASSERT_EQ(RunCli({"--config", settings, "config", "IPv6", c.ipv6}).status, 0);
    ProcessResult listed = RunCli({"--config", settings, "history"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, c.out) << "IPv6 " << c.ipv6;
  }
  // An extra argument after history is refused with status 2.
  EXPECT_EQ(RunCli({"--config", settings, "history", "extra"}).status, 2);
}

TEST(HistoryCli, ChecksRecordTheAddressTheyFind) {
  TARVELLE_REQUIRE_NETNS();
  TempDir dir;
  ScopedEnv state("XDG_STATE_HOME", dir.File("state").string());
  const std::string settings = dir.File("Settings.reg").string();
  // The lambda runs in a fresh network namespace with only loopback up; its returned text carries
  // the check statuses and the history file back to the test.
  auto out = RunInNewNetns({"ip link set lo up"}, [&]() -> std::string {
    HttpTestServer page(R"({"*": {"parts": [{"text": "<p>Your IP: 61.2.3.4</p>"}]}})");
    if (!page.Started())
      return "no server: " + page.Output();
    // These settings send the checks to the local page; a failed setting returns early with a
    // message instead of the history.
    for (auto [key, value] : {std::pair<std::string, std::string>{"Method", "2"},
                              {"Website", page.Url()},
                              {"ConfirmAddress", "0"}}) {
      if (RunCli({"--config", settings, "config", key, value}).status != 0)
        return "config " + key + " failed";
    }
    // The first check stores the address, the second finds it unchanged: one line either way.
    std::string statuses;
    // Two checks in a row append their statuses, so two successes give "00".
    for (const char* command : {"check", "check"})
      statuses += std::to_string(RunCli({"--config", settings, command}).status);
    return statuses + "\n" + ReadFile(dir.File("state/tarvelle/history"));
  });
  ASSERT_TRUE(out.has_value());
  // Checks that both runs succeeded and that the history begins with the IPv4 line for the page's
  // address.
  EXPECT_TRUE(out->starts_with("00\nipv4 61.2.3.4 ")) << *out;
  // Exactly two newlines: one after the statuses and one after the single history line. A second
  // line for the unchanged address would make three.
  EXPECT_EQ(std::count(out->begin(), out->end(), '\n'), 2) << *out;
}

}  // namespace
}  // namespace tarvelle
