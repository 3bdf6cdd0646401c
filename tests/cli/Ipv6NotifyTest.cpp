// Watching the IPv6 address for real: tarvelle-cli in a network namespace whose interface holds a
// public IPv4 address and several IPv6 ones, mailing through a real SMTP server on port 25. The
// IPv6 address is changed between checks the way a provider's new prefix changes it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/SmtpCaptureServer.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

TEST(Ipv6Notify, ANewIPv6AddressIsMailedOnlyToTheGroupsShowingIt) {
  TARVELLE_REQUIRE_NETNS();
  test::TempDir dir;
  const std::string config = dir.File("Settings.reg").string();
  auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--config", config});
    return test::RunCli(args);
  };
  std::vector<std::string> setup = test::PublicAddressSetup();
  for (const char* address : {"fd00:1::5/64 dev pub0 nodad",
                              "2001:db8:1::d/64 dev pub0 nodad preferred_lft 0 valid_lft 3600",
                              "2001:db8:1::5/64 dev pub0 nodad"}) {
    setup.push_back(std::string("ip addr add ") + address);
  }
  test::WriteFile(dir.File("six.txt"), "IPv6 <!--IP6--!> IPv4 <!--IP--!>");

  // Per check: the recipients mailed, or "-"; the log and the last body of each group are kept.
  auto outcome = test::RunInNewNetns(setup, [&]() -> std::string {
    test::SmtpCaptureServer server("", "127.0.0.1", 25);
    if (!server.Error().empty())
      return "server: " + server.Error();
    for (std::vector<std::string> args :
         {std::vector<std::string>{"config", "Method", "0"},
          {"config", "SMTP", "127.0.0.1"},
          // Added before IPv6 is watched: the default body without the IPv6 line.
          {"groups", "add", "Plain", "--sender", "watch@example.net", "--to", "plain@example.net"},
          {"groups", "add", "Six", "--sender", "watch@example.net", "--to", "six@example.net",
           "--body-file", dir.File("six.txt").string()},
          {"config", "IPv6", "1"}}) {
      if (cli(args).status != 0)
        return "setup failed";
    }
    std::string summary;
    std::size_t seen = 0;
    auto check = [&](const std::string& name) {
      test::ProcessResult run = cli({"check"});
      test::WriteFile(dir.File("log-" + name), run.out);
      auto mails = server.Mails();
      std::string mailed;
      for (; seen < mails.size(); ++seen) {
        const std::string& to = mails[seen].recipients.at(0);
        mailed += (mailed.empty() ? "" : ",") + to;
        test::WriteFile(dir.File(name + "-" + to), mails[seen].bytes);
      }
      summary += name + ":" + (mailed.empty() ? "-" : mailed) + " ";
    };
    check("first");
    check("same");
    if (std::system("ip addr del 2001:db8:1::5/64 dev pub0 && "
                    "ip addr add 2001:db8:2::5/64 dev pub0 nodad") != 0) {
      return "address change failed";
    }
    check("newprefix");
    if (cli({"config", "IPv6", "0"}).status != 0 ||
        std::system("ip addr add 2001:db8:3::5/64 dev pub0 nodad") != 0) {
      return "switching off failed";
    }
    check("off");
    return summary + "stored " + cli({"config", "CurrentAddress6"}).out;
  });
  ASSERT_TRUE(outcome.has_value());
  // The first check finds both addresses new; the new prefix goes to "Six" alone; with IPv6 off
  // a further address is neither looked for nor stored.
  EXPECT_EQ(*outcome,
            "first:plain@example.net,six@example.net same:- newprefix:six@example.net off:- "
            "stored 2001:db8:2::5\n")
      << test::ReadFile(dir.File("log-first")) << test::ReadFile(dir.File("log-newprefix"));

  std::string first = test::ReadFile(dir.File("first-six@example.net"));
  EXPECT_NE(first.find("\r\n\r\nIPv6 2001:db8:1::5 IPv4 203.0.113.5"), std::string::npos) << first;
  std::string changed = test::ReadFile(dir.File("newprefix-six@example.net"));
  EXPECT_NE(changed.find("\r\n\r\nIPv6 2001:db8:2::5 IPv4 203.0.113.5"), std::string::npos)
      << changed;
  std::string log = test::ReadFile(dir.File("log-newprefix"));
  for (const char* line : {"IP 位址沒有改變", "取得 IPv6 位址： 2001:db8:2::5",
                           "IPv6 位址已改變 (原IPv6： 2001:db8:1::5, 新IPv6： 2001:db8:2::5)",
                           "處理 'Six' 郵件群組...", "IP更新完成"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("Plain"), std::string::npos) << log;
  EXPECT_EQ(test::ReadFile(dir.File("log-off")).find("IPv6"), std::string::npos);
}

}  // namespace
}  // namespace tarvelle
