// tarvelle-cli notify mails every enabled group for real: inside a network namespace of its own,
// with a public-looking address on a veth interface and a real SMTP server on port 25, or real
// servers over TLS on 587 and 465 whose name the namespace's hosts file leads to loopback.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include "tests/support/PostfixServer.h"
#include "tests/support/ScriptedSmtpServer.h"
#include "tests/support/SmtpCaptureServer.h"
#include "tests/support/TestAuthority.h"
#include "tests/support/TestSupport.h"

namespace tarvelle {
namespace {

// Local addresses, `smtp` as the server, and one group "Office" for boss@example.net; false when
// a command failed.
bool SetUpOneGroup(const std::string& config, const std::string& smtp) {
  // args is taken by value, so inserting the --config prefix changes only this copy. The first
  // command that fails ends the setup with false.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"config", "Method", "0"},
        {"config", "SMTP", smtp},
        {"groups", "add", "Office", "--sender", "watch@example.net", "--to", "boss@example.net"}}) {
    args.insert(args.begin(), {"--config", config});
    if (test::RunCli(args).status != 0)
      return false;
  }
  return true;
}

// Puts a backslash before every regex special character, so literal mail text can be joined with
// regex parts. For example, "example.net" becomes "example\.net"; in the replacement, $& is the
// whole match.
std::string Escape(const std::string& literal) {
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(literal, kSpecial, R"(\$&)");
}

TEST(NotifyMail, TwoEnabledGroupsOfThreeAreMailedOnPort25) {
  TARVELLE_REQUIRE_NETNS();
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--config", config});
    return test::RunCli(args);
  };
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    test::SmtpCaptureServer server("", "127.0.0.1", 25);
    if (!server.Error().empty())
      return "server: " + server.Error();
    // The body's second line begins with a dot; the captured mail must still show it as ".net".
    test::WriteFile(dir.File("body.txt"), "Address <!--IP--!>\r\n.net\r\n");
    std::vector<std::vector<std::string>> setup = {
        {"config", "Method", "0"},
        {"config", "SMTP", "127.0.0.1"},
        {"groups", "add", "Office", "--sender", "watch@example.net", "--to", "boss@example.net"},
        {"groups", "add", "Quiet", "--sender", "watch@example.net", "--to", "q@example.net"},
        {"groups", "add", "Staff", "--sender", "watch@example.net", "--to",
         "a@example.net, b@example.net", "--subject", "New address", "--body-file",
         dir.File("body.txt").string()},
        {"groups", "disable", "Quiet"},
        // Groups keep the server they were saved with.
        {"config", "SMTP", "unused.invalid"},
    };
    for (const auto& args : setup) {
      if (cli(args).status != 0)
        return "setup failed";
    }
    test::ProcessResult run = cli({"notify"});
    test::WriteFile(dir.File("log"), run.out);
    auto mails = server.Mails();
    // For each captured mail, stores its bytes and its envelope (sender, then recipients, joined
    // by "|") for the checks outside the namespace.
    for (std::size_t i = 0; i < mails.size(); ++i) {
      std::string envelope = mails[i].sender;
      for (const std::string& r : mails[i].recipients)
        envelope += "|" + r;
      test::WriteFile(dir.File("mail" + std::to_string(i)), mails[i].bytes);
      test::WriteFile(dir.File("envelope" + std::to_string(i)), envelope);
    }
    return "status " + std::to_string(run.status) + " mails " + std::to_string(mails.size());
  });
  ASSERT_TRUE(outcome.has_value());
  // Two mails: Office and Staff. The disabled Quiet group adds none.
  ASSERT_EQ(*outcome, "status 0 mails 2") << test::ReadFile(dir.File("log"));

  // Matches a date such as "Thu, 01 Jan 2026 08:00:00 GMT".
  const std::string date = R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)";
  EXPECT_EQ(test::ReadFile(dir.File("envelope0")), "watch@example.net|boss@example.net");
  std::string office = test::ReadFile(dir.File("mail0"));
  // The whole Office mail, exactly. It has an empty Cc header, an encoded-word subject, a
  // Message-ID under example.net, UTF-8 MIME headers, and the default Chinese body with the
  // address and the date and time filled in.
  std::regex officeBytes(
      Escape("From: watch@example.net\r\nTo: boss@example.net\r\nCc: \r\n"
             "Subject: =?UTF-8?B?SVDmm7TmlrDpgJrnn6U=?=\r\nDate: ") +
      date + R"(\r\nMessage-ID: <[0-9a-f]+\.[0-9a-f]{16}@example\.net>)" +
      Escape("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
             "Content-Transfer-Encoding: 8bit\r\n\r\n"
             " Tarvelle 偵測到站台的IP已變動\r\n\r\n 目前的IP為203.0.113.5\r\n"
             " 網站的位址變成 http://203.0.113.5\r\n FTP 站台的位址變成 ftp://203.0.113.5\r\n"
             " 更新日期： ") +
      R"(\d{4} 年 \d{2} 月 \d{2} 日)" + Escape("\r\n 更新時間：") + R"(\d{2}:\d{2}:\d{2})" +
      Escape("\r\n\r\n"));
  EXPECT_TRUE(std::regex_match(office, officeBytes)) << office;

  EXPECT_EQ(test::ReadFile(dir.File("envelope1")), "watch@example.net|a@example.net|b@example.net");
  std::string staff = test::ReadFile(dir.File("mail1"));
  // The Staff mail has its ASCII subject unencoded and no MIME headers before its body.
  std::regex staffBytes(Escape("From: watch@example.net\r\nTo: a@example.net, b@example.net\r\n"
                               "Cc: \r\nSubject: New address\r\nDate: ") +
                        date + R"(\r\nMessage-ID: <[0-9a-f]+\.[0-9a-f]{16}@example\.net>)" +
                        Escape("\r\n\r\nAddress 203.0.113.5\r\n.net\r\n\r\n\r\n"));
  EXPECT_TRUE(std::regex_match(staff, staffBytes)) << staff;

  // The log shows the whole dialogue of each enabled group and nothing of the disabled one.
  std::string log = test::ReadFile(dir.File("log"));
  // Each of these must appear somewhere in the log: the group headings, the SMTP dialogue lines
  // and the closing line.
  for (const char* line :
       {"處理 'Office' 郵件群組...", "處理 'Staff' 郵件群組...", "連線到 SMTP 伺服器",
        "Connected to SMTP host", "MAIL FROM:<watch@example.net>", "RCPT TO:<boss@example.net>",
        "RCPT TO:<b@example.net>", "DATA", "354 ", "QUIT", "221 ", "中斷與 SMTP 伺服器連線",
        "IP更新完成"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // The disabled group is never named in the log.
  EXPECT_EQ(log.find("Quiet"), std::string::npos);
}

TEST(NotifyMail, ProviderOverStartTlsIsMailedAndAnExpiredCertificateIsRefused) {
  TARVELLE_REQUIRE_NETNS();
  test::TestAuthority authority;
  // Both certificates name mail.tarvelle.test, so the only difference between the two servers is
  // that one certificate has expired.
  test::ServerCertificate good = authority.Issue("good", {"DNS:mail.tarvelle.test"});
  test::ServerCertificate expired = authority.Issue("expired", {"DNS:mail.tarvelle.test"},
                                                    test::TestAuthority::Validity::Expired);
  // Without a working test authority, the test is skipped instead of failed.
  if (!authority.Error().empty())
    GTEST_SKIP() << "SKIPPED: " << authority.Error();
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    // The namespace's hosts file sends mail.tarvelle.test to loopback, so the client connects by
    // the name the certificates carry.
    if (!test::PointNamesAtLoopback(dir.File("hosts"), {"mail.tarvelle.test"}))
      return "no mount namespace";
    ::setenv("SSL_CERT_FILE", authority.AuthorityFile().c_str(), 1);
    // The provider on 587 upgrades with STARTTLS and accepts the login watcher with password
    // app-password.
    test::SmtpCaptureServer provider(test::SmtpCaptureOptions{"watcher:app-password",
                                                              "127.0.0.1",
                                                              587,
                                                              "starttls",
                                                              good.certificate.string(),
                                                              good.key.string(),
                                                              {}});
    // The stale server on 465 starts TLS at once and presents the expired certificate.
    test::SmtpCaptureServer stale(test::SmtpCaptureOptions{"watcher:app-password",
                                                           "127.0.0.1",
                                                           465,
                                                           "implicit",
                                                           expired.certificate.string(),
                                                           expired.key.string(),
                                                           {}});
    if (!provider.Error().empty() || !stale.Error().empty())
      return "server: " + provider.Error() + stale.Error();
    // Each group is added right after an SMTP setting, so Provider keeps port 587 and Stale keeps
    // port 465.
    std::vector<std::vector<std::string>> setup = {
        {"config", "Method", "0"},
        {"config", "AUTHLOGIN", "1"},
        {"config", "AUTHUSER", "watcher"},
        {"config", "AUTHPWD", "app-password"},
        {"config", "SMTP", "mail.tarvelle.test:587"},
        {"groups", "add", "Provider", "--sender", "watch@example.net", "--to", "boss@example.net"},
        {"config", "SMTP", "mail.tarvelle.test:465"},
        {"groups", "add", "Stale", "--sender", "watch@example.net", "--to", "boss@example.net"},
    };
    for (auto args : setup) {
      args.insert(args.begin(), {"--config", config});
      if (test::RunCli(args).status != 0)
        return "setup failed";
    }
    test::ProcessResult run = test::RunCli({"--config", config, "notify"});
    return "status " + std::to_string(run.status) + " mails " +
           std::to_string(provider.Mails().size()) + "+" + std::to_string(stale.Mails().size()) +
           " auth " + std::to_string(provider.AuthAttempts().size()) + "+" +
           std::to_string(stale.AuthAttempts().size()) + "\n" + run.out + run.err;
  });
  ASSERT_TRUE(outcome.has_value());
  const std::string& out = *outcome;
  // Stale's mail was refused: status 3.
  EXPECT_EQ(out.rfind("status 3 mails 1+0 auth 1+0\n", 0), 0u) << out;
  // Each group's part of the log, in order.
  std::size_t at = 0;
  // Each line is searched from where the previous one was found, so the lines must appear in this
  // order.
  for (const char* line :
       {"] 處理 'Provider' 郵件群組...", "] STARTTLS\n", "] 已建立 TLS 加密連線 (TLSv1.3)\n",
        "] ********\n", "] 221 ", "] 處理 'Stale' 郵件群組...",
        "] TLS 加密連線失敗：伺服器的憑證已過期 (certificate has expired)\n", "] IP更新完成"}) {
    std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
  // The password appears nowhere in the output; the login line shows asterisks instead.
  EXPECT_EQ(out.find("app-password"), std::string::npos) << out;
}

TEST(NotifyMail, WithoutLibsslATlsGroupIsNotMailedAndTheLogNamesTheFile) {
  TARVELLE_REQUIRE_NETNS();
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    // The file libssl.so.3 is loaded from reads as empty, in this child alone.
    if (std::string failed = test::HideLibraries({"libssl.so.3"}); !failed.empty())
      return failed;
    // A server is there, so only the missing library can keep the client from connecting.
    test::ScriptedSmtpServer server(587);
    server.Start();
    if (!SetUpOneGroup(config, "127.0.0.1:587"))
      return "setup failed";
    test::ProcessResult run = test::RunCli({"--config", config, "notify"});
    return "status " + std::to_string(run.status) + "\n" + run.out;
  });
  ASSERT_TRUE(outcome.has_value());
  // The group was not mailed: status 3.
  EXPECT_EQ(outcome->rfind("status 3\n", 0), 0u) << *outcome;
  EXPECT_NE(outcome->find("] 處理 'Office' 郵件群組...\n"), std::string::npos) << *outcome;
  EXPECT_NE(outcome->find("] TLS 加密連線失敗：無法載入 libssl.so.3\n"), std::string::npos)
      << *outcome;
  // No connection line at all: the failure comes before any connection is attempted.
  EXPECT_EQ(outcome->find("連線到 SMTP 伺服器"), std::string::npos) << *outcome;
  // The run still reaches its closing line after the failed group.
  EXPECT_NE(outcome->find("] IP更新完成"), std::string::npos) << *outcome;
}

TEST(NotifyMail, ControlSequencesFromTheServerNeverReachTheTerminal) {
  TARVELLE_REQUIRE_NETNS();
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    // Sets the terminal's title, clears the screen and its scroll-back, rings the bell.
    test::ScriptedSmtpServer server(25);
    // Ends early when the scripted server could not bind port 25.
    if (server.Port() != 25)
      return "no server on port 25";
    // The greeting and the QUIT reply contain escape, bell and delete bytes.
    server.SetReply("<greeting>", "220 \x1b]0;owned\x07\x1b[2J\x1b[3J scripted.test\r\n");
    server.SetReply("QUIT", "221 \x1b[31mbye\x7f\r\n<close>");
    server.Start();
    if (!SetUpOneGroup(config, "127.0.0.1"))
      return "setup failed";
    test::ProcessResult run = test::RunCli({"--config", config, "notify"});
    server.Stop();
    return "status " + std::to_string(run.status) + "\n" + run.out + run.err;
  });
  ASSERT_TRUE(outcome.has_value());
  const std::string& out = *outcome;
  EXPECT_EQ(out.rfind("status 0\n", 0), 0u) << out;
  // The log shows these bytes as literal \x escapes, so the server's text is still readable.
  EXPECT_NE(out.find("] 220 \\x1b]0;owned\\x07\\x1b[2J\\x1b[3J scripted.test\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("] 221 \\x1b[31mbye\\x7f\n"), std::string::npos) << out;
  // Every byte of the collected output is checked: only newline may be below 0x20, and 0x7F is
  // also refused; a tab would also fail.
  for (char c : out) {
    auto byte = static_cast<unsigned char>(c);
    EXPECT_FALSE((byte < 0x20 && c != '\n') || byte == 0x7F) << "control byte " << int{byte};
  }
}

// Counts matches, overlapping ones included, because each search restarts one past the last match.
// For example, Count("aaa", "aa") is 2.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A real Postfix, as strict as a provider's submission port (STARTTLS required, SASL, strict
// envelopes, reject_invalid_helo_hostname), in the test's own namespace, on a machine named "vm":
// a wrong password is refused once for three groups, each answered with QUIT at once; the right
// one delivers them all (the lasting failure is tried again because the login changed); a server
// that is down fails the check with status 3 and the next check delivers the waiting mails once.
TEST(NotifyMail, StrictPostfixSeesOneRefusedLoginAndGetsTheWaitingMailsLater) {
  // Skips when namespaces, Postfix or the test authority are unavailable, rather than failing.
  TARVELLE_REQUIRE_NETNS();
  if (!test::PostfixInstalled())
    GTEST_SKIP() << "SKIPPED: postfix and sasl2-bin are not installed (scripts/install-deps.sh)";
  test::TestAuthority authority;
  if (!authority.Error().empty())
    GTEST_SKIP() << "SKIPPED: " << authority.Error();
  test::TempDir dir;
  std::string config = dir.File("Settings.reg").string();
  auto outcome = test::RunInNewNetns(test::PublicAddressSetup(), [&]() -> std::string {
    // A UTS namespace of its own lets the child take the host name "vm" (2 bytes) without changing
    // the machine's name.
    if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname("vm", 2) != 0)
      return "no host name of its own";
    ::setenv("SSL_CERT_FILE", authority.AuthorityFile().c_str(), 1);
    test::PostfixServer postfix(authority, "watcher", "right-password");
    if (!postfix.Error().empty() || !postfix.Start())
      return "postfix: " + postfix.Error();
    auto cli = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"--config", config});
      return test::RunCli(args);
    };
    // The wrong password is stored on purpose; three groups, A to C, each with a matching
    // recipient, are added after it.
    std::vector<std::vector<std::string>> setup = {
        {"config", "Method", "0"},           {"config", "AUTHLOGIN", "1"},
        {"config", "AUTHUSER", "watcher"},   {"config", "AUTHPWD", "wrong-password"},
        {"config", "SMTP", "127.0.0.1:587"},
    };
    for (const char* name : {"A", "B", "C"}) {
      setup.push_back({"groups", "add", name, "--sender", "watch@example.net", "--to",
                       std::string(name) + "@example.net"});
    }
    for (const auto& args : setup) {
      if (cli(args).status != 0)
        return "setup failed";
    }
    std::string report;
    // Runs one command and measures how long it takes. It keeps the output under the step's name,
    // appends the status to the report, and returns the time taken.
    auto step = [&](const std::string& name, const std::vector<std::string>& args) {
      auto start = std::chrono::steady_clock::now();
      test::ProcessResult run = cli(args);
      auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      test::WriteFile(dir.File(name), run.out + run.err);
      report += name + ": status " + std::to_string(run.status) + "\n";
      return took;
    };
    // A wrong password: one login, refused; QUIT; the other two groups left out.
    auto took = step("wrong", {"notify"});
    // to_string of the bool gives "1" when the whole notify took under 2000 ms, which shows that
    // no per-group retries waited on the refused login.
    report += "wrong: fast " + std::to_string(took < std::chrono::milliseconds(2000)) + "\n";
    test::WriteFile(dir.File("took"), std::to_string(took.count()));
    // Postfix logs each 535 reply it sends; exactly one means only one login was tried.
    report +=
        "refusals " + std::to_string(Count(postfix.Log(), "> localhost[127.0.0.1]: 535")) + "\n";
    // The right one: the settings changed, so the check mails all three at once.
    cli({"config", "AUTHPWD", "right-password"});
    // After the password change, one check must deliver all three groups.
    step("right", {"check"});
    report +=
        "mails " + std::to_string(postfix.WaitForMails(3, std::chrono::seconds(10)).size()) + "\n";
    // With everything delivered, this check must mention no mail group.
    step("nothing-waits", {"check"});
    // The server is down for a while.
    postfix.Stop();
    // With Postfix stopped, notify exits with status 3 and leaves the three mails waiting.
    step("down", {"notify"});
    if (!postfix.Start())
      return "postfix: " + postfix.Error();
    // Once Postfix is back, the next check resends the waiting mails, one line per group.
    step("back", {"check"});
    // Six in all: three from the right password and three resent after the outage.
    report +=
        "mails " + std::to_string(postfix.WaitForMails(6, std::chrono::seconds(10)).size()) + "\n";
    // A further check sends nothing more, so the total stays at 6.
    step("once", {"check"});
    std::vector<std::string> mails = postfix.Mails();
    for (std::size_t i = 0; i < mails.size(); ++i)
      test::WriteFile(dir.File("mail" + std::to_string(i)), mails[i]);
    test::WriteFile(dir.File("maillog"), postfix.Log());
    report += "total " + std::to_string(mails.size()) + "\n";
    postfix.Stop();
    return report;
  });
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome,
            "wrong: status 3\nwrong: fast 1\nrefusals 1\nright: status 0\nmails 3\n"
            "nothing-waits: status 0\ndown: status 3\nback: status 0\nmails 6\nonce: status 0\n"
            "total 6\n")
      << test::ReadFile(dir.File("wrong")) << test::ReadFile(dir.File("down"))
      << test::ReadFile(dir.File("back"));

  // The measured time is printed for the reader; the test does not compare it with a bound here.
  std::printf("three groups, wrong password: %s ms for the whole check\n",
              test::ReadFile(dir.File("took")).c_str());
  std::string wrong = test::ReadFile(dir.File("wrong"));
  // The refused login ends with a single QUIT and a single masked password line.
  EXPECT_EQ(Count(wrong, "] QUIT\n"), 1u) << wrong;
  EXPECT_EQ(Count(wrong, "] ********\n"), 1u) << wrong;
  // B and C are reported together as not sent because the server refused this login.
  EXPECT_NE(wrong.find("] 未寄送 'B'、'C' 郵件群組：127.0.0.1:587 (watcher) 已拒絕"),
            std::string::npos)
      << wrong;
  EXPECT_NE(wrong.find("] 3 個郵件群組未能寄出\n"), std::string::npos) << wrong;
  EXPECT_NE(wrong.find("] IP更新完成"), std::string::npos) << wrong;

  std::string down = test::ReadFile(dir.File("down"));
  // The outage is reported once, not once per group.
  EXPECT_EQ(Count(down, "] 無法連線到遠端伺服器\n"), 1u) << down;
  EXPECT_NE(down.find("] 未寄送 'B'、'C' 郵件群組：127.0.0.1:587 沒有回應"), std::string::npos)
      << down;
  std::string back = test::ReadFile(dir.File("back"));
  // Exactly three resent groups in the check after the outage.
  EXPECT_EQ(Count(back, "] 重新寄送 '"), 3u) << back;
  EXPECT_EQ(Count(test::ReadFile(dir.File("once")), "郵件群組"), 0u);
  EXPECT_EQ(Count(test::ReadFile(dir.File("nothing-waits")), "郵件群組"), 0u);

  // What Postfix saw: an address literal for the machine without a dotted name, the envelope
  // without blanks, and a Message-ID it did not have to add.
  std::string log = test::ReadFile(dir.File("maillog"));
  // The host name "vm" has no dot, so the client greets with an address literal.
  EXPECT_NE(log.find("< localhost[127.0.0.1]: EHLO [127.0.0.1]"), std::string::npos);
  EXPECT_NE(log.find("< localhost[127.0.0.1]: MAIL FROM:<watch@example.net>"), std::string::npos);
  EXPECT_NE(log.find("< localhost[127.0.0.1]: RCPT TO:<A@example.net>"), std::string::npos);
  // Postfix rejected nothing during the whole run.
  EXPECT_EQ(log.find("reject:"), std::string::npos) << log;
  std::string mail = test::ReadFile(dir.File("mail0"));
  // The delivered mail carries the client's own Message-ID, so Postfix did not need to add one.
  EXPECT_TRUE(std::regex_search(
      mail, std::regex(R"(\nMessage-ID: <[0-9a-f]+\.[0-9a-f]{16}@example\.net>\r?\n)")))
      << mail;
}

}  // namespace
}  // namespace tarvelle
