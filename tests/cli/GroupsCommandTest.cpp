// tarvelle-cli groups: listing in stored order, add/edit/delete/enable/disable with the list's
// clash rules and the recorded-server rule, and every change stored at once.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "1-core/SettingsKeys.h"
#include "1-core/SettingsStore.h"
#include "2-notify/MessageComposition.h"
#include "2-notify/StoredGroups.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

class GroupsCommandTest : public ::testing::Test {
 protected:
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--config", config.string()});
    return test::RunCli(args);
  }
  std::vector<MailGroup> Stored() {
    SettingsStore store(config);
    std::vector<MailGroup> groups;
    auto bytes = store.ReadBytes(keys::kEmail);
    EXPECT_TRUE(bytes.has_value());
    if (bytes) {
      EXPECT_TRUE(ReadStoredGroups(*bytes, store.ReadInt(keys::kVersion, 0) >= 1, groups));
    }
    return groups;
  }

  test::TempDir dir;
  std::filesystem::path config = dir.File("Settings.reg");
};

TEST_F(GroupsCommandTest, ANewGroupsBodyNamesTheIpv6AddressWhileItIsWatched) {
  ASSERT_EQ(Cli({"config", "IPv6", "1"}).status, 0);
  ASSERT_EQ(Cli({"groups", "add", "Six", "--sender", "s@x", "--to", "t@x"}).status, 0);
  ASSERT_EQ(Cli({"config", "IPv6", "0"}).status, 0);
  ASSERT_EQ(Cli({"groups", "add", "Four", "--sender", "s@x", "--to", "t@x"}).status, 0);
  std::vector<MailGroup> groups = Stored();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].body, NewGroupBody(true));
  EXPECT_NE(groups[0].body.find("<!--IP--!>\r\n 目前的IPv6為<!--IP6--!>\r\n"), std::string::npos);
  EXPECT_TRUE(WantsAddress6(groups[0]));
  EXPECT_EQ(groups[1].body, kNewGroupBody);
  EXPECT_FALSE(WantsAddress6(groups[1]));
}

// Control characters in a group's values reach the listing as the log shows them, never raw: a
// terminal sequence stays text, and a tab or a line break cannot split a field or a row.
TEST_F(GroupsCommandTest, TheListingShowsControlCharactersAsTheLogDoes) {
  ASSERT_EQ(Cli({"config", "SMTP", "smtp\x1b[2J.example"}).status, 0);
  auto added =
      Cli({"groups", "add", "Off\x1b]0;t\x07ice", "--sender", "s@x", "--to", "a@x\tb@x\x7f"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(Cli({"groups"}).out,
            "Off\\x1b]0;t\\x07ice\tenabled\ta@x\\x09b@x\\x7f\tsmtp\\x1b[2J.example\n");
}

TEST_F(GroupsCommandTest, ManagesGroupsWithTheListRules) {
  ASSERT_EQ(Cli({"config", "SMTP", "smtp.one"}).status, 0);
  EXPECT_EQ(Cli({"groups"}).out, "");
  auto added = Cli({"groups", "add", "Office2", "--sender", "me@x", "--to", "a@x, b@x"});
  ASSERT_EQ(added.status, 0) << added.err;

  // Stored at once, with the new-group subject and body, and "Version" saying the layout.
  std::vector<MailGroup> groups = Stored();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].subject, kNewGroupSubject);
  EXPECT_EQ(groups[0].body, kNewGroupBody);
  EXPECT_EQ(groups[0].smtpServer, "smtp.one");
  EXPECT_EQ(SettingsStore(config).ReadInt(keys::kVersion, 0), 1);

  for (const char* clash : {"Off", "office2", ""}) {
    auto refused = Cli({"groups", "add", clash, "--sender", "s", "--to", "t"});
    EXPECT_EQ(refused.status, 2) << clash;
    EXPECT_NE(refused.err.find("clashes with the group \"Office2\""), std::string::npos)
        << refused.err;
  }
  test::WriteFile(dir.File("body.txt"), "Now <!--IP--!>\n");
  ASSERT_EQ(Cli({"groups", "add", "Office22", "--sender", "s@x", "--to", "t@x", "--subject", "New",
                 "--body-file", dir.File("body.txt").string()})
                .status,
            0);
  ASSERT_EQ(Cli({"config", "SMTP", "smtp.two"}).status, 0);
  ASSERT_EQ(Cli({"groups", "edit", "Office22", "--to", "u@x"}).status, 0);
  ASSERT_EQ(Cli({"groups", "disable", "Office2"}).status, 0);
  EXPECT_EQ(Cli({"groups"}).out,
            "Office2\tdisabled\ta@x, b@x\tsmtp.one\n"
            "Office22\tenabled\tu@x\tsmtp.two\n");
  groups = Stored();
  EXPECT_EQ(groups.at(1).body, "Now <!--IP--!>\n");
  EXPECT_EQ(groups.at(1).subject, "New");

  // Renaming Office22 to Office clashes with Office2, found first from the top.
  EXPECT_EQ(Cli({"groups", "edit", "Office22", "--name", "Office"}).status, 2);
  ASSERT_EQ(Cli({"groups", "enable", "Office2"}).status, 0);
  ASSERT_EQ(Cli({"groups", "delete", "Office22"}).status, 0);
  EXPECT_EQ(Cli({"groups"}).out, "Office2\tenabled\ta@x, b@x\tsmtp.one\n");

  struct Bad {
    std::vector<std::string> args;
    std::string error;
  };
  const Bad bad[] = {
      {{"groups", "delete", "Nobody"}, "no group is named \"Nobody\""},
      {{"groups", "add", "X", "--to", "t"}, "needs --sender"},
      {{"groups", "add", "X", "--sender", "s", "--to", "t", "--subject"}, "--subject needs"},
      {{"groups", "add", "X", "--sender", "s\r\nRCPT TO: <y>", "--to", "t"}, "line break"},
      {{"groups", "add", "X", "--sender", "s", "--to", "t", "--body-file", "/nonexistent"},
       "cannot read the body"},
      {{"groups", "add", "X", "--sender", "s", "--to", "t", "--body-file", "/dev/zero"},
       "cannot read the body"},
      {{"groups", "add", "X", "--sender", "s", "--to", "t", "--body-file", "/"},
       "cannot read the body"},
      {{"groups", "rename", "Office2"}, "unknown groups action"},
      {{"groups", "rename", "Nobody"}, "unknown groups action"},
      {{"groups", "list"}, "unknown groups action"},
      {{"groups", "delete"}, "needs a group name"},
  };
  for (const Bad& b : bad) {
    auto result = Cli(b.args);
    EXPECT_EQ(result.status, 2) << b.error;
    EXPECT_NE(result.err.find(b.error), std::string::npos) << result.err;
  }
  EXPECT_EQ(Stored().size(), 1u);

  // Without an "SMTP" setting the change is stored, and the user is told the group has no server.
  ASSERT_EQ(Cli({"config", "SMTP", ""}).status, 0);
  auto unset = Cli({"groups", "edit", "Office2", "--subject", "Later"});
  EXPECT_EQ(unset.status, 0) << unset.err;
  EXPECT_NE(unset.err.find("\"SMTP\" is empty"), std::string::npos) << unset.err;
  EXPECT_EQ(Stored().at(0).smtpServer, "");
}

// Programs adding groups at the same time: every group is kept, none lost to another's write.
TEST_F(GroupsCommandTest, ConcurrentAddsKeepEveryGroup) {
  constexpr int kProcesses = 3;
  constexpr int kAdds = 12;
  // Process p adds "PpGii"; none begins another.
  std::vector<std::string> expected;
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kAdds; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "P%dG%02d", p, i);
      expected.push_back(name);
    }
  }
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failed = 0;
      for (int i = 0; i < kAdds; ++i) {
        const std::string& name = expected[p * kAdds + i];
        failed += Cli({"groups", "add", name, "--sender", "s@x", "--to", "t@x"}).status != 0;
      }
      ::_exit(failed);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> names;
  for (const MailGroup& group : Stored())
    names.push_back(group.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(SettingsStore(config).ReadInt(keys::kVersion, 0), 1);
}

// A change that cannot be stored says which of the two reasons stopped it.
TEST_F(GroupsCommandTest, UnstoredChangeSaysWhetherTooLargeOrUnwritable) {
  ASSERT_EQ(Cli({"groups", "add", "A", "--sender", "s", "--to", "t"}).status, 0);
  test::WriteFile(dir.File("big.txt"), std::string(kMaxStoredGroupsBytes, 'x'));
  auto big = Cli({"groups", "add", "Big", "--sender", "s", "--to", "t", "--body-file",
                  dir.File("big.txt").string()});
  EXPECT_EQ(big.status, 2);
  EXPECT_EQ(big.err,
            "tarvelle-cli: cannot store the groups: together they would pass 1 MiB, the most the "
            "settings file holds for them; nothing was changed\n");

  // A folder where the lock file belongs: the file cannot be changed, and the system says why.
  std::filesystem::remove(dir.File("Settings.reg.lock"));
  std::filesystem::create_directory(dir.File("Settings.reg.lock"));
  auto locked = Cli({"groups", "add", "B", "--sender", "s", "--to", "t"});
  EXPECT_EQ(locked.status, 2);
  EXPECT_EQ(locked.err,
            "tarvelle-cli: cannot store the groups in " + config.string() + ": Is a directory\n");
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].name, "A");
}

TEST_F(GroupsCommandTest, DamagedValueIsKeptBeforeItIsReplaced) {
  SettingsStore store(config);
  ASSERT_TRUE(store.WriteBytes(keys::kEmail, Bytes{0x05, 0x00, 0x01}));
  auto listed = Cli({"groups"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.err.find("cannot be read"), std::string::npos);
  ASSERT_EQ(Cli({"groups", "add", "A", "--sender", "s", "--to", "t"}).status, 0);
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    if (entry.path().filename().string().find("damaged") == std::string::npos)
      continue;
    ++copies;
    EXPECT_EQ(test::ReadFile(entry.path()), std::string("\x05\x00\x01", 3));
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(Stored().size(), 1u);
}

}  // namespace
}  // namespace tarvelle
